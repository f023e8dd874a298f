#include "web/ui/TWWebViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"
#include "stores/WebFileManager.h"
#include "web/ArchiveDownload.h"
#include "web/WebAddress.h"
#include "web/WebBookMarkManager.h"
#include "web/WebLogging.h"
#include "web/ui/WebBrowserHost.h"

#include <QFileInfo>
#include <QPointer>
#include <QWebEngineView>

namespace tw {

namespace {

const QString kWebPageKey = QStringLiteral("Web Page");
const QString kWebPageURLKey = QStringLiteral("Web Page URL");

constexpr float kBarHeight = 44;
constexpr float kPhoneFieldWidth = 300;
constexpr float kPadFieldWidth = 450;

// A URL whose path ends in ".zip", in small letters: an archive to import.
bool isArchive(const QUrl &url)
{
    return QFileInfo(url.path()).suffix() == QLatin1String("zip");
}

QString text(const char *key)
{
    return localizedString(QString::fromLatin1(key));
}

} // namespace

TWWebViewController::TWWebViewController(UserDefaults &defaults) : m_defaults(defaults)
{
    seedDefaults();
}

TWWebViewController::~TWWebViewController()
{
    if (m_webView) {
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
    }
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

// The first browser of a fresh install seeds the bookmarks and the start page.
void TWWebViewController::seedDefaults()
{
    WebBookMarkManager::seedPreset();
}

void TWWebViewController::loadView()
{
    const bool pad = Device::isPad();
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(Qt::white);
    const float w = root->bounds().size.width;
    const float h = root->bounds().size.height;

    m_webView = new WebView(CGRectMake(0, pad ? kBarHeight : 0, w, h - kBarHeight));
    m_webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_webView->setScalesPageToFit(true);
    m_webView->setDelegate(this);
    root->addSubview(m_webView);

    m_urlField = new TextField(CGRectMake(0, 7, pad ? kPadFieldWidth : kPhoneFieldWidth, 30));
    m_urlField->setBorderStyle(UITextBorderStyle::RoundedRect);
    m_urlField->setKeyboardType(UIKeyboardType::URL);
    m_urlField->setReturnKeyType(UIReturnKeyType::Go);
    m_urlField->setClearButtonMode(UITextFieldViewMode::WhileEditing);
    m_urlField->setAutocorrectionType(UITextAutocorrectionType::No);
    m_urlField->setAutocapitalizationType(UITextAutocapitalizationType::None);
    m_urlField->setFont(UIFont::systemFontOfSize(17));
    m_urlField->setAdjustsFontSizeToFitWidth(true);
    m_urlField->setMinimumFontSize(12);
    m_urlField->setPlaceholder(text("Web Address"));
    m_urlField->setDelegate(this);

    m_toolBar = new Toolbar(CGRectMake(0, pad ? 0 : h - kBarHeight, w, kBarHeight));
    m_toolBar->setBarStyle(pad ? UIBarStyle::Default : UIBarStyle::Black);
    m_toolBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth
                                   | (pad ? UIViewAutoresizingFlexibleBottomMargin : UIViewAutoresizingFlexibleTopMargin));
    root->addSubview(m_toolBar);

    if (!pad) {
        // The address bar slides in over the top of the page.
        m_urlView = new View(CGRectMake(0, 0, w, kBarHeight));
        m_urlView->setBackgroundColor(QColor(200, 204, 210));
        m_urlView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_urlField->setFrame(CGRectMake((w - kPhoneFieldWidth) / 2, 7, kPhoneFieldWidth, 30));
        m_urlField->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        m_urlView->addSubview(m_urlField);
        root->addSubview(m_urlView);
        setMeantToCover(m_urlView);
        m_urlView->setHidden(true);
    }
    makeToolbarItems();
    setToolbarItemsWithLoadButton();
    setView(root);

    const QPointer<TWWebViewController> self(this);
    m_printButton = std::make_shared<BarButtonItem>(text("Print Settings"), UIBarButtonItemStyle::Bordered, [self] {
        if (self)
            self->printAction();
    });
    m_printButton->setEnabled(false);
    navigationItem().setRightBarButtonItem(m_printButton);
    setTitle(m_titleString);

    m_urlEditing = m_isLoading = m_isFile = false;
    if (!m_clipMode)
        applyStartPage();
    WebFileManager::deleteWebFiles();
}

void TWWebViewController::makeToolbarItems()
{
    const QPointer<TWWebViewController> self(this);
    const auto act = [self](void (TWWebViewController::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    m_backButton = std::make_shared<BarButtonItem>(QStringLiteral("\u25C0"), UIBarButtonItemStyle::Plain,
                                                   act(&TWWebViewController::doBackword));
    m_forwardButton = std::make_shared<BarButtonItem>(QStringLiteral("\u25B6"), UIBarButtonItemStyle::Plain,
                                                      act(&TWWebViewController::doForward));
    m_reloadButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Refresh, act(&TWWebViewController::doReload));
    m_stopButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Stop, act(&TWWebViewController::doReload));
    // Bookmarking and saving the page, and the lists, come with the bookmark screens.
    m_addButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Add, nullptr);
    m_bookMarkButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Bookmarks, nullptr);
    m_fileListButton = std::make_shared<BarButtonItem>(QStringLiteral("\u25A4"), UIBarButtonItemStyle::Plain, nullptr);
    m_bookMarkButton->setEnabled(false);
    m_fileListButton->setEnabled(false);
    if (Device::isPad())
        m_urlButton = std::make_shared<BarButtonItem>(m_urlField);
    else
        m_urlButton = std::make_shared<BarButtonItem>(QStringLiteral("URL"), UIBarButtonItemStyle::Plain,
                                                      act(&TWWebViewController::doURL));
    m_fixSpace = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FixedSpace, nullptr);
    m_fixSpace->setWidth(0);
    m_backButton->setEnabled(false);
    m_forwardButton->setEnabled(false);
    m_addButton->setEnabled(false);
}

// The toolbar with the reload item, or the stop item while a page loads.
void TWWebViewController::setToolbarItemsWithLoadButton()
{
    const auto flex = [] { return std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr); };
    m_toolBar->setItems({m_backButton, flex(), m_forwardButton, flex(), m_isLoading ? m_stopButton : m_reloadButton,
                         flex(), m_addButton, flex(), m_bookMarkButton, flex(), m_fileListButton, flex(), m_urlButton,
                         m_fixSpace});
}

// The "Web Page" setting: 0 blank, 1 the newest page of the history, 2 "Web Page URL".
void TWWebViewController::applyStartPage()
{
    m_urlString.clear();
    switch (m_defaults.integerForKey(kWebPageKey)) {
    case 1:
        m_urlString = WebBookMarkManager::lastVisitedURL();
        break;
    case 2:
        m_urlString = m_defaults.stringForKey(kWebPageURLKey);
        break;
    default:
        break;
    }
}

void TWWebViewController::viewDidLoad()
{
    if (m_urlString.isEmpty())
        return;
    const QUrl url(m_urlString);
    if (isArchive(url))
        showArchivePrompt(url, QFileInfo(m_titleString.isEmpty() ? url.path() : m_titleString).fileName());
    else
        load(url);
}

void TWWebViewController::viewWillAppear(bool)
{
    // Back from the print dialog: the page comes back and can be printed again.
    if (m_webView)
        m_webView->bringPageBack();
    m_handedToPrint = false;
    if (m_printButton && !m_isLoading)
        m_printButton->setEnabled(true);
}

void TWWebViewController::viewWillDisappear(bool)
{
    // The print dialog captures the page while it covers the browser.
    if (m_handedToPrint && m_webView)
        m_webView->keepPaintingOffScreen();
}

void TWWebViewController::viewDidDisappear(bool)
{
    const QUrl current = m_webView ? m_webView->url() : QUrl();
    if (!current.isEmpty())
        m_urlString = current.toString(QUrl::FullyEncoded);
}

bool TWWebViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// A page the browser opens: saved and local files may reach neither other
// files nor the network.
void TWWebViewController::load(const QUrl &url)
{
    m_isFile = url.isLocalFile();
    m_webView->setLocalContentCanAccessFileUrls(false);
    m_webView->setLocalContentCanAccessRemoteUrls(false);
    m_urlString = url.toString(QUrl::FullyEncoded);
    m_webView->loadRequest(url);
}

// Typed address ----------------------------------------------------------------------

void TWWebViewController::textFieldDidBeginEditing(TextField *) { m_urlEditing = true; }

void TWWebViewController::textFieldDidEndEditing(TextField *)
{
    m_urlEditing = false;
    showUrlView(false);
}

bool TWWebViewController::textFieldShouldReturn(TextField *field)
{
    const QString typed = field->text();
    field->resignFirstResponder();
    m_urlEditing = false;
    if (typed.trimmed().isEmpty()) {
        showUrlView(false);
        return true;
    }
    const QUrl url = urlFromTypedAddress(typed);
    if (url.isEmpty()) {
        // After the key that typed it is done, so that the key does not answer the alert too.
        const QPointer<TWWebViewController> self(this);
        QMetaObject::invokeMethod(this, [self, typed] {
            if (self)
                self->showAlert(text("Error"), text("Not a web address") + QLatin1Char('\n') + typed, LoadErrorAlert);
        }, Qt::QueuedConnection);
        return true;
    }
    m_logins.startOver();
    load(url);
    return true;
}

// Page events -------------------------------------------------------------------------

bool TWWebViewController::shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType)
{
    if (!isArchive(url))
        return true;
    showArchivePrompt(url, QFileInfo(url.path()).fileName());
    return false;
}

void TWWebViewController::webViewDidStartLoad(WebView *)
{
    if (!m_isFile)
        Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    m_isLoading = true;
    setToolbarItemsWithLoadButton();
    adjustButton();
}

void TWWebViewController::adjustButton()
{
    m_backButton->setEnabled(m_webView->canGoBack());
    m_forwardButton->setEnabled(m_webView->canGoForward());
    m_addButton->setEnabled(false);
    if (m_printButton)
        m_printButton->setEnabled(!m_isLoading);
}

void TWWebViewController::webViewDidFinishLoad(WebView *)
{
    m_isLoading = false;
    m_logins.pageLoaded();
    setToolbarItemsWithLoadButton();
    const QString address = m_webView->url().toString(QUrl::FullyEncoded);
    if (!address.isEmpty()) {
        m_urlString = address;
        if (m_webView->url().isLocalFile()) {
            m_urlField->setText({});
        } else {
            m_urlField->setText(readableAddress(address));
            if (address.size() > 1) {
                const QString suffix = QFileInfo(m_webView->url().path()).suffix();
                if (suffix == QLatin1String("pdf") || suffix == QLatin1String("PDF"))
                    m_titleString = QFileInfo(m_webView->url().path()).fileName();
                else
                    m_titleString = m_webView->title().isEmpty() ? m_urlString : m_webView->title();
                addHistory(m_urlString, m_titleString);
            } else {
                m_titleString.clear();
            }
        }
    } else if (!m_webView->title().isEmpty()) {
        m_titleString = m_webView->title();
    } else {
        m_titleString.clear();
    }
    setTitle(m_titleString);
    adjustButton();
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    if (!m_urlEditing)
        showUrlView(false);
    m_printButton->setEnabled(true);
}

void TWWebViewController::didFailLoadWithError(WebView *, const WebError &error)
{
    m_isLoading = false;
    setToolbarItemsWithLoadButton();
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    adjustButton();
    if (error.code >= 0 || error.code == WebError::Cancelled)
        return;
    if (error.code == WebError::ServerCertificateUntrusted) {
        showAlert(text("Certificate not trusted"), error.url.host() + QStringLiteral(": ") + error.description,
                  LoadErrorAlert);
        return;
    }
    showAlert(text("Error"), error.description, LoadErrorAlert);
}

void TWWebViewController::addHistory(const QString &url, const QString &title)
{
    WebBookMarkManager::addHistory(url, title);
}

// Logins ------------------------------------------------------------------------------

bool TWWebViewController::answerLogin(WebView *, const WebLoginChallenge &challenge, WebLogin *login)
{
    const WebLogins::Decision decision = m_logins.challenged(challenge.url, challenge.realm);
    if (decision.next == WebLogins::Next::Answer) {
        login->user = decision.login.user;
        login->password = decision.login.password;
        return true;
    }
    if (decision.next == WebLogins::Next::Ask) {
        // Asked once the engine has taken the refusal.
        const QPointer<TWWebViewController> self(this);
        QMetaObject::invokeMethod(this, [self, challenge] {
            if (self)
                self->askForLogin(challenge.url, challenge.realm);
        }, Qt::QueuedConnection);
    }
    return false;
}

void TWWebViewController::askForLogin(const QUrl &url, const QString &realm)
{
    const QString asking = url.host() + QLatin1Char(' ') + realm;
    if (!m_root || m_askingFor == asking)
        return;
    m_askingFor = asking;
    const QPointer<TWWebViewController> self(this);
    m_root->askForWebLogin(url.host(), realm, [self, url, realm](bool logIn, const QString &user, const QString &password) {
        if (!self)
            return;
        self->m_askingFor.clear();
        if (!logIn)
            return;
        self->m_logins.typed(url, realm, {user, password});
        self->load(url);
    });
}

// Address bar and buttons -------------------------------------------------------------

void TWWebViewController::showUrlView(bool show)
{
    m_urlField->setText(m_urlString.isEmpty() || m_urlString.contains(QLatin1String("file://"))
                            ? QString()
                            : readableAddress(m_urlString));
    if (!m_urlView)
        return;   // pad: the field stays in the toolbar
    m_urlView->setHidden(!show);
    if (show)
        m_urlView->raise();
}

void TWWebViewController::doURL()
{
    if (m_urlView->isHidden()) {
        showUrlView(true);
        m_urlField->becomeFirstResponder();
    } else {
        m_urlField->resignFirstResponder();
        showUrlView(false);
    }
}

void TWWebViewController::doBackword()
{
    m_webView->stopLoading();
    m_webView->goBack();
}

void TWWebViewController::doForward()
{
    m_webView->stopLoading();
    m_webView->goForward();
}

void TWWebViewController::doReload()
{
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    const bool wasLoading = m_isLoading;
    m_webView->stopLoading();
    if (!wasLoading)
        m_webView->reload();
}

void TWWebViewController::printAction()
{
    m_printButton->setEnabled(false);
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    m_urlField->resignFirstResponder();
    WebFileManager::deleteWebFiles();
    const QUrl current = m_webView->url();
    m_urlString = current.isEmpty() ? QString() : current.toString(QUrl::FullyEncoded);
    m_handedToPrint = true;
    if (m_root)
        m_root->printActionWeb(m_urlString, m_titleString, m_webView->engineView(), view());
}

// Alerts and archives -----------------------------------------------------------------

void TWWebViewController::showAlert(const QString &title, const QString &message, int tag)
{
    auto *alert = new AlertView(title, message, this, QStringLiteral("OK"));
    alert->setTag(tag);
    alert->show();
}

void TWWebViewController::showArchivePrompt(const QUrl &archive, const QString &title)
{
    m_zipFileUrl = archive;
    m_zipTitle = title;
    auto *alert = new AlertView(title, text("Unzip message"), this, QStringLiteral("Cancel"), {QStringLiteral("OK")});
    alert->setTag(ArchiveAlert);
    alert->show();
}

void TWWebViewController::clickedButtonAtIndex(AlertView *alert, int index)
{
    if (alert->tag() != ArchiveAlert || index != 1 || m_zipFileUrl.isEmpty() || m_archive)
        return;
    startArchiveDownload();
}

// The archive comes into a private file, with a progress bar and Stop in
// the toolbar; the page stays usable meanwhile.
void TWWebViewController::startArchiveDownload()
{
    const QPointer<TWWebViewController> self(this);
    m_archiveProgress = new ProgressView(UIProgressViewStyle::Bar);
    m_archiveProgress->setFrame(CGRectMake(0, 0, 160, 11));
    m_archiveStop = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Stop, [self] {
        if (self && self->m_archive) {
            self->m_archive->cancel();
        }
    });
    const auto flex = [] { return std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr); };
    m_toolBar->setItems({flex(), std::make_shared<BarButtonItem>(m_archiveProgress), flex(), m_archiveStop});
    const QString title = m_zipTitle;
    m_archive = std::make_unique<ArchiveDownload>(
        m_zipFileUrl,
        [self](qint64 received, qint64 expected) {
            if (self && self->m_archiveProgress && expected > 0)
                self->m_archiveProgress->setProgress(float(double(received) / double(expected)));
        },
        [self, title](const ArchiveDownload::Result &result) {
            if (!self)
                return;
            // The download goes after this call returns.
            QMetaObject::invokeMethod(self, [self] {
                if (self)
                    self->endArchiveDownload();
            }, Qt::QueuedConnection);
            if (!result.error.isEmpty())
                self->showAlert(text("Error"), result.error, LoadErrorAlert);
            else if (!result.path.isEmpty() && self->m_archiveHandler)
                self->m_archiveHandler(result.path, title);
        });
}

void TWWebViewController::endArchiveDownload()
{
    m_archive.reset();
    m_archiveStop.reset();
    m_archiveProgress = nullptr;   // the item that holds it goes with the toolbar's items
    setToolbarItemsWithLoadButton();
}

} // namespace tw
