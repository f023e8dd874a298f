/*
 * Runs a browser screen: a web view with a toolbar and an address field, and PDFPages laid over it
 * for local PDFs. Start page, typed addresses, bookmarks and saved files end in load, which draws
 * a local PDF itself or hands the address to the web view. Zip archives are turned aside to a
 * prompt, then downloaded, unpacked and added to the saved files. While a PDF is open the web
 * view's load events are dropped, so showPDF and backToWebPage set the shared title, buttons and
 * address field themselves. Callbacks that may come late hold the browser by QPointer.
 */
#include "web/ui/TWWebViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationNames.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "stores/WebFileManager.h"
#include "web/ArchiveDownload.h"
#include "web/ArchiveImport.h"
#include "web/ui/ArchiveImportPanel.h"
#include "web/WebAddress.h"
#include "web/WebBookMarkManager.h"
#include "web/WebLogging.h"
#include "web/ui/AddBookMarkController.h"
#include "web/ui/WebBookMarkController.h"
#include "web/ui/WebBrowserHost.h"
#include "web/ui/WebPageFrame.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace tw {

namespace {

// The keys under which the choice is stored: with other text here, a start page already saved
// would no longer be found.
const QString kWebPageKey = QStringLiteral("Web Page");
const QString kWebPageURLKey = QStringLiteral("Web Page URL");

constexpr float kBarHeight = kWebToolbarHeight;
constexpr float kPhoneFieldWidth = 300;
constexpr float kPadFieldWidth = 450;
// The gap that stands for the saved-file button under the documents restriction.
constexpr float kFileListGap = 32;
// Where a popover points on the toolbar when the button is not laid out (points from the left).
constexpr float kAddAnchorX = 147;
constexpr float kBookMarkAnchorX = 200;
constexpr float kFileListAnchorX = 250;
constexpr float kAnchorSide = 30;

// A URL whose path ends in ".zip", in small letters: an archive to import.
bool isArchive(const QUrl &url) { return QFileInfo(url.path()).suffix() == QLatin1String("zip"); }

QString text(const char *key) { return localizedString(QString::fromLatin1(key)); }

} // namespace

TWWebViewController::TWWebViewController(UserDefaults &defaults) : m_defaults(defaults) {}

TWWebViewController::~TWWebViewController()
{
    // The delegate goes first, so that whatever stopLoading reports does not reach a browser being
    // destroyed.
    if (m_webView) {
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
    }
    // The indicator belongs to the whole application and would otherwise go on for a load cut
    // short here.
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

// Builds the views first and then what points to them: the web view must exist before
// observeCookies, and the address field before makeToolbarItems, which wraps it in an item on the
// pad. Nothing is loaded here: the start address is only chosen, and viewDidLoad opens it.
void TWWebViewController::loadView()
{
    const bool pad = Device::isPad();
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(Qt::white);
    const float w = root->bounds().size.width;

    const WebPageFrame frame = addWebPageFrame(root, this);
    m_webView = frame.webView;
    m_toolBar = frame.toolBar;
    observeCookies();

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

    if (!pad) {
        // The address bar slides in over the top of the page.
        m_urlView = new View(CGRectMake(0, 0, w, kBarHeight));
        m_urlView->setBackgroundColor(QColor(200, 204, 210));
        m_urlView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // Centred: on a bar 320 wide the field starts at (320 - 300) / 2 = 10, and the flexible
        // margins on both sides keep it in the middle when the width changes.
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

    // The print item and the observer below may be called late: self is then null and they do
    // nothing.
    const QPointer<TWWebViewController> self(this);
    m_printButton = std::make_shared<BarButtonItem>(text("Print Settings"), UIBarButtonItemStyle::Bordered, [self] {
        if (self)
            self->printAction();
    });
    // There is nothing to print yet. viewWillAppear, adjustButton and webViewDocumentDidArrive
    // turn it on.
    m_printButton->setEnabled(false);
    navigationItem().setRightBarButtonItem(m_printButton);
    setTitle(m_titleString);

    // The add editor in the popover asks for it to close (Done or Cancel).
    m_addDoneObserver =
        NotificationCenter::defaultCenter().addObserver(TidewrenWebAddBookMarkDoneNotification, [self](const Notification &) {
            if (self)
                self->bookMarkDone();
        });

    m_urlEditing = m_isLoading = m_isFile = false;
    // In clip mode an address set beforehand must stay: applyStartPage begins by clearing
    // m_urlString.
    if (!m_clipMode)
        applyStartPage();
    WebFileManager::deleteWebFiles();
}

// Makes the items once and keeps them, so that setToolbarItemsWithLoadButton can choose among them
// at each change and anchorOf can find a button by its item. Back and forward are not made here:
// they belong to m_pages.
void TWWebViewController::makeToolbarItems()
{
    const QPointer<TWWebViewController> self(this);
    // Turns a method into a tap action that goes through the QPointer, so an item held longer than
    // the browser does nothing when tapped.
    const auto act = [self](void (TWWebViewController::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    // Reload and stop share one action: doReload tells them apart by m_isLoading.
    m_reloadButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Refresh, act(&TWWebViewController::doReload));
    m_stopButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Stop, act(&TWWebViewController::doReload));
    m_addButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Add, act(&TWWebViewController::doAdd));
    m_bookMarkButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Bookmarks, act(&TWWebViewController::doBookMark));
    m_fileListButton = std::make_shared<BarButtonItem>(QStringLiteral("\u25A4"), UIBarButtonItemStyle::Plain,
                                                       act(&TWWebViewController::doFileList));
    // On the pad the item holds the field itself. Elsewhere it is a button for doURL, which can
    // use m_urlView unchecked because loadView makes that bar in just this case.
    if (Device::isPad())
        m_urlButton = std::make_shared<BarButtonItem>(m_urlField);
    else
        m_urlButton =
            std::make_shared<BarButtonItem>(QStringLiteral("URL"), UIBarButtonItemStyle::Plain, act(&TWWebViewController::doURL));
    m_fixSpace = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FixedSpace, nullptr);
    m_fixSpace->setWidth(0);
    m_addButton->setEnabled(false);
    // Where the arrows lead when the PDF has no page to turn to. On page 1 of 3 over a web page,
    // back is enabled and closes the PDF; on page 3 forward is disabled, as nothing lies beyond a
    // PDF. A plain this is enough: the functions live in m_pages, a member, whose destructor also
    // takes the actions off the items.
    m_pages.setElsewhere({
        .canGoBack = [this] { return m_pages.isOpen() ? !m_webView->url().isEmpty() : m_webView->canGoBack(); },
        .canGoForward = [this] { return !m_pages.isOpen() && m_webView->canGoForward(); },
        .goBack = [this] { doBackword(); },
        .goForward = [this] { doForward(); },
    });
}

// The toolbar with the reload item, or the stop item while a page loads.
void TWWebViewController::setToolbarItemsWithLoadButton()
{
    const auto flex = [] { return std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr); };
    BarButtonItemPtr fileList = m_fileListButton;
    // The gap takes the slot of the saved-file button, so that the order and spacing of the other
    // items stay the same.
    if (!WebBookMarkManager::isDocumentRestrictionAllow()) {
        fileList = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FixedSpace, nullptr);
        fileList->setWidth(kFileListGap);
    }
    // m_isLoading is read at this moment and not followed, so it must be set before the call, and
    // the call made again when it changes.
    m_toolBar->setItems({m_pages.backButton(), flex(), m_pages.forwardButton(), flex(),
                         m_isLoading ? m_stopButton : m_reloadButton, flex(), m_addButton, flex(), m_bookMarkButton, flex(),
                         fileList, flex(), m_urlButton, m_fixSpace});
}

// The "Web Page" setting: 0 blank, 1 the newest page of the history, 2 "Web Page URL".
void TWWebViewController::applyStartPage()
{
    // Cleared first, so that a setting other than 1 or 2 leaves it empty and viewDidLoad opens
    // nothing.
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
    // load does not look for archives, so they are sorted out before it. The prompt is headed by
    // the title when one was set, else by the last part of the path.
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
    // From here webViewDocumentDidArrive takes addresses and titles again; it leaves them alone
    // while the page is handed to print.
    m_handedToPrint = false;
    // During a load the button is left as it is: the page's arrival or the end of the load enables
    // it.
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
    const QUrl current = m_webView ? shownURL() : QUrl();
    // An empty address, as from a web view that holds no page, does not wipe out the one kept.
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
    // Both are set before anything starts: webViewDidStartLoad looks at m_isFile to leave the
    // network indicator off for local files, and showPDF ends in showUrlView, which fills the
    // field from m_urlString.
    m_isFile = url.isLocalFile();
    m_urlString = url.toString(QUrl::FullyEncoded);
    if (showPDF(url))
        return;
    // Must come before loadRequest: while a PDF is open, shouldStartLoadInFrame refuses every
    // main-frame request, so the new page would not load.
    closePDF();
    m_webView->setLocalContentCanAccessFileUrls(false);
    m_webView->setLocalContentCanAccessRemoteUrls(false);
    m_webView->loadRequest(url);
}

// A local PDF that opens without a password is drawn here, its first page at
// once, over the web view and whatever page it holds; it prints from its file.
bool TWWebViewController::showPDF(const QUrl &url)
{
    if (!url.isLocalFile() || !WebFileManager::isPDFFile(url.toLocalFile()))
        return false;
    // Opened and unlocked before anything on screen changes. When either fails, false sends the
    // file on to the web view through the rest of load.
    std::unique_ptr<PDFDocument> pdf = PDFDocument::open(url.toLocalFile());
    if (!pdf || (pdf->isLocked() && !pdf->unlockWithPassword(QString())))
        return false;
    // Stopped and hidden, but not emptied: backToWebPage shows the same page again without a new
    // load.
    m_webView->stopLoading();
    m_webView->setHidden(true);
    m_pdfURL = url;
    m_pages.open(std::move(pdf), view(), m_webView->frame());
    // A title the caller has set, such as the name openSavedFile was given, stays. The file's own
    // name only fills an empty one.
    if (m_titleString.isEmpty())
        m_titleString = QFileInfo(url.toLocalFile()).fileName();
    setTitle(m_titleString);
    // With m_pages open, the events that would end a load are dropped. The flag, toolbar, buttons
    // and indicator are therefore settled here, the flag first because the others are chosen by
    // it.
    m_isLoading = false;
    setToolbarItemsWithLoadButton();
    adjustButton();
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    if (!m_urlEditing)
        showUrlView(false);
    return true;
}

void TWWebViewController::closePDF()
{
    if (!m_pages.isOpen())
        return;
    m_pages.close();
    m_pdfURL.clear();
    m_webView->setHidden(false);
}

// Back from a PDF's first page: the page the web view holds comes back.
void TWWebViewController::backToWebPage()
{
    closePDF();
    // No load event will follow, as the page was there all along, so address, title and m_isFile
    // are read back from the web view.
    const QUrl page = m_webView->url();
    m_isFile = page.isLocalFile();
    m_urlString = page.toString(QUrl::FullyEncoded);
    m_titleString = m_webView->title();
    setTitle(m_titleString);
    if (!m_urlEditing)
        showUrlView(false);
}

// The address of what is on show: the PDF drawn here, or the web view's page.
QUrl TWWebViewController::shownURL() const { return m_pages.isOpen() ? m_pdfURL : m_webView->url(); }

// Typed address ----------------------------------------------------------------------

void TWWebViewController::textFieldDidBeginEditing(TextField *) { m_urlEditing = true; }

// However the field is left, what was typed is dropped: showUrlView writes the address in
// m_urlString back into it.
void TWWebViewController::textFieldDidEndEditing(TextField *)
{
    m_urlEditing = false;
    showUrlView(false);
}

bool TWWebViewController::textFieldShouldReturn(TextField *field)
{
    // Read before the field gives up the focus, because the end of editing replaces its text.
    const QString typed = field->text();
    field->resignFirstResponder();
    m_urlEditing = false;
    // Return on a blank field only puts the current address back; the page on show stays.
    if (typed.trimmed().isEmpty()) {
        showUrlView(false);
        return true;
    }
    const QUrl url = urlFromTypedAddress(typed);
    if (url.isEmpty()) {
        // After the key that typed it is done, so that the key does not answer the alert too.
        const QPointer<TWWebViewController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, typed] {
                if (self)
                    self->showAlert(text("Error"), text("Not a web address") + QLatin1Char('\n') + typed, LoadErrorAlert);
            },
            Qt::QueuedConnection);
        return true;
    }
    // Done here and not in load, because askForLogin also goes through load, right after it has
    // handed m_logins the login just typed.
    m_logins.startOver();
    load(url);
    return true;
}

// Page events -------------------------------------------------------------------------

bool TWWebViewController::shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType)
{
    if (!isArchive(url))
        return true;
    // A link to an archive is refused as a page and offered for import instead. The download
    // starts only from clickedButtonAtIndex, once the prompt is answered.
    showArchivePrompt(url, QFileInfo(url.path()).fileName());
    return false;
}

bool TWWebViewController::shouldStartLoadInFrame(WebView *view, const QUrl &url, UIWebViewNavigationType type, bool mainFrame)
{
    // The page under a PDF on show does not go elsewhere by itself.
    if (mainFrame && m_pages.isOpen())
        return false;
    const bool allowed = shouldStartLoadWithRequest(view, url, type);
    // Only the main frame's request counts as the page. A picture frame's address here would
    // appear in the address field and would make askForLogin load that frame in place of the page.
    if (allowed && mainFrame)
        m_pageRequest = url;
    return allowed;
}

void TWWebViewController::webViewDidStartLoad(WebView *)
{
    // A load under an open PDF must not bring the stop item into the toolbar or disable the add
    // and print buttons.
    if (m_pages.isOpen())
        return;
    if (!m_isFile)
        Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    // Set before the two calls below, which both read it.
    m_isLoading = true;
    setToolbarItemsWithLoadButton();
    adjustButton();
    // The address being loaded stands in the field until its page has come.
    if (!m_urlEditing && !m_pageRequest.isLocalFile() && !m_pageRequest.isEmpty())
        m_urlField->setText(readableAddress(m_pageRequest.toString(QUrl::FullyEncoded)));
}

// Brings the arrows, add and print in line with the present state. It is to be called after
// m_isLoading or the page on show has changed. Print may already be on before this runs with
// loading ended, since webViewDocumentDidArrive enables it early.
void TWWebViewController::adjustButton()
{
    m_pages.adjustArrows();
    m_addButton->setEnabled(!m_isLoading);
    if (m_printButton)
        m_printButton->setEnabled(!m_isLoading);
}

// The page shows, though more of it, its pictures or frames may still be
// coming: what is shown can be printed, under its address and title.
void TWWebViewController::webViewDocumentDidArrive(WebView *)
{
    // While the page is handed to print, its address and title stay as printAction passed them on.
    if (m_pages.isOpen() || m_handedToPrint)
        return;
    // Not recorded yet: the history gets the page when webViewDidFinishLoad comes, so a page
    // stopped halfway is left out.
    takePageAddressAndTitle(false);
    if (m_printButton)
        m_printButton->setEnabled(true);
}

void TWWebViewController::webViewDidFinishLoad(WebView *)
{
    if (m_pages.isOpen())
        return;
    m_isLoading = false;
    m_logins.pageLoaded();
    setToolbarItemsWithLoadButton();
    // Comes before showUrlView, which writes the m_urlString taken here into the field.
    takePageAddressAndTitle(true);
    adjustButton();
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    if (!m_urlEditing)
        showUrlView(false);
    m_printButton->setEnabled(true);
}

// The address and title of the page shown become the browser's (and go into
// the history when recorded).
void TWWebViewController::takePageAddressAndTitle(bool record)
{
    // There are three cases. A local file changes m_urlString and empties the field, but keeps the
    // title openSavedFile or addArchiveFiles gave it and stays out of the history. Another address
    // also sets the field and the title, and is recorded if asked. With no address, only the
    // page's title is taken, or none. The field is left alone while someone types in it.
    const QString address = m_webView->url().toString(QUrl::FullyEncoded);
    if (!address.isEmpty()) {
        m_urlString = address;
        if (m_webView->url().isLocalFile()) {
            if (!m_urlEditing)
                m_urlField->setText({});
        } else {
            if (!m_urlEditing)
                m_urlField->setText(readableAddress(address));
            if (address.size() > 1) {
                // A PDF goes by its file name: a path ending in guide.pdf gives the title
                // guide.pdf. Other pages use their own title, or the address when they have none.
                const QString suffix = QFileInfo(m_webView->url().path()).suffix();
                if (suffix == QLatin1String("pdf") || suffix == QLatin1String("PDF"))
                    m_titleString = QFileInfo(m_webView->url().path()).fileName();
                else
                    m_titleString = m_webView->title().isEmpty() ? m_urlString : m_webView->title();
                if (record)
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
}

void TWWebViewController::didFailLoadWithError(WebView *, const WebError &error)
{
    if (m_pages.isOpen())
        return;
    m_isLoading = false;
    setToolbarItemsWithLoadButton();
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    adjustButton();
    // Stopping a load on purpose cancels it, and that is no error to report; codes from zero up
    // are passed over too. The toolbar and buttons are already reset by then, so these cases also
    // leave them right.
    if (error.code >= 0 || error.code == WebError::Cancelled)
        return;
    if (error.code == WebError::ServerCertificateUntrusted) {
        showAlert(text("Certificate not trusted"), error.url.host() + QStringLiteral(": ") + error.description, LoadErrorAlert);
        return;
    }
    showAlert(text("Error"), error.description, LoadErrorAlert);
}

void TWWebViewController::addHistory(const QString &url, const QString &title) { WebBookMarkManager::addHistory(url, title); }

// Logins ------------------------------------------------------------------------------

bool TWWebViewController::answerLogin(WebView *, const WebLoginChallenge &challenge, WebLogin *login)
{
    // A login m_logins can give is filled in and sent at once. In the other cases the challenge is
    // refused; for Ask the person is asked afterwards and the page fetched again, so the engine
    // does not wait for a dialog.
    const WebLogins::Decision decision = m_logins.challenged(challenge.url, challenge.realm);
    if (decision.next == WebLogins::Next::Answer) {
        login->user = decision.login.user;
        login->password = decision.login.password;
        return true;
    }
    if (decision.next == WebLogins::Next::Ask) {
        // Asked once the engine has taken the refusal.
        const QPointer<TWWebViewController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, challenge] {
                if (self)
                    self->askForLogin(challenge.url, challenge.realm);
            },
            Qt::QueuedConnection);
    }
    return false;
}

void TWWebViewController::askForLogin(const QUrl &url, const QString &realm)
{
    const QString asking = url.host() + QLatin1Char(' ') + realm;
    // A page with five pictures refused by one host and realm raises five challenges but a single
    // dialog: the later ones find their question already being asked.
    if (!m_root || m_askingFor == asking)
        return;
    m_askingFor = asking;
    const QPointer<TWWebViewController> self(this);
    m_root->askForWebLogin(url.host(), realm, {}, [self, url, realm](bool logIn, const QString &user, const QString &password) {
        if (!self)
            return;
        // Cleared whatever the answer. Left standing after a cancel, it would keep the same host
        // and realm from being asked about again.
        self->m_askingFor.clear();
        if (!logIn)
            return;
        self->m_logins.typed(url, realm, {user, password});
        // If the page itself was refused, its address is requested anew, since the web view may
        // still hold the page before it. If it was only a part, such as a picture, reloading the
        // page fetches the part with the login.
        if (url == self->m_pageRequest)
            self->load(url);
        else
            self->m_webView->reload();
    });
}

// The page view's cookies, followed as the engine's store adds and removes
// them; none where the engine cannot start.
void TWWebViewController::observeCookies()
{
    // Made even when there is no engine, because pageSignIn hands the jar on and its function uses
    // it without a check. It then just stays empty.
    m_cookies = std::make_shared<QNetworkCookieJar>();
    if (!m_webView->engineView())
        return;
    QWebEngineCookieStore *store = m_webView->engineView()->page()->profile()->cookieStore();
    // The slots hold the jar weakly: m_cookies and the functions made by pageSignIn decide how
    // long it lives.
    const std::weak_ptr<QNetworkCookieJar> jar = m_cookies;
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [jar](const QNetworkCookie &cookie) {
        if (const auto cookies = jar.lock())
            cookies->insertCookie(cookie);
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [jar](const QNetworkCookie &cookie) {
        if (const auto cookies = jar.lock())
            cookies->deleteCookie(cookie);
    });
    // Asked for after both connections, because the cookies already in the store are reported
    // through cookieAdded too.
    store->loadAllCookies();
}

// What a saved copy's fetch presents: the cookies of the address and the
// logins servers took, taken as they are now.
URLFetchSignIn TWWebViewController::pageSignIn() const
{
    URLFetchSignIn signIn;
    // The function shares the jar, which therefore lasts as long as a fetch needs it, even past
    // the browser. Two matching cookies come out as "a=1; b=2", the form of a Cookie header.
    signIn.cookies = [jar = m_cookies](const QUrl &url) {
        QByteArrayList pairs;
        for (const QNetworkCookie &cookie : jar->cookiesForUrl(url))
            pairs << cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        return pairs.join("; ");
    };
    // Holds a copy of m_logins, so a fetch needs nothing from the browser, and logins typed later
    // are not in it. With no login for the address and realm, no credential is given.
    signIn.login = [logins = m_logins](const URLAuthenticationChallenge &challenge) -> std::optional<URLCredential> {
        const std::optional<SiteLogin> login = logins.login(challenge.url, challenge.realm);
        if (!login)
            return std::nullopt;
        return URLCredential{login->user, login->password, {}, -1};
    };
    return signIn;
}

// Address bar and buttons -------------------------------------------------------------

void TWWebViewController::showUrlView(bool show)
{
    // The text is set when hiding as well as when showing, so a half-typed address gives way to
    // the real one. For a local file the field is left empty instead of showing its path.
    m_urlField->setText(m_urlString.isEmpty() || m_urlString.contains(QLatin1String("file://")) ? QString()
                                                                                                : readableAddress(m_urlString));
    if (!m_urlView)
        return; // pad: the field stays in the toolbar
    m_urlView->setHidden(!show);
    if (show)
        m_urlView->raise();
}

void TWWebViewController::doURL()
{
    // One button opens and closes the bar. The bar is shown before the field takes the focus; on
    // closing, the focus is given up first, so that editing has ended when the bar goes.
    if (m_urlView->isHidden()) {
        showUrlView(true);
        m_urlField->becomeFirstResponder();
    } else {
        m_urlField->resignFirstResponder();
        showUrlView(false);
    }
}

// Back from a PDF's first page shows the web page under it; with no PDF,
// back and forward go through the web view's history.
void TWWebViewController::doBackword()
{
    // With a PDF open, m_pages calls this only when no earlier page is left: it turns back through
    // the others by itself.
    if (m_pages.isOpen()) {
        backToWebPage();
        // Comes after the PDF has closed, so that the arrows are judged by the web view's history
        // again.
        adjustButton();
        return;
    }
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
    if (m_pages.isOpen()) {
        // Passes a copy, because load takes a reference: if the file no longer opens as a PDF,
        // closePDF clears m_pdfURL before load hands the address to the web view.
        load(QUrl(m_pdfURL)); // the file as it is now
        return;
    }
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    // Remembered before stopLoading, since the events it sets off may clear m_isLoading, and a
    // stop would then turn into a reload.
    const bool wasLoading = m_isLoading;
    m_webView->stopLoading();
    if (!wasLoading)
        m_webView->reload();
    else // what had come of the page stays, under its own address and title
        takePageAddressAndTitle(false);
}

// A page still loading is stopped first: what it shows is what prints.
void TWWebViewController::printAction()
{
    // Stays off until viewWillAppear, so that a second tap cannot hand the page over twice.
    m_printButton->setEnabled(false);
    if (m_isLoading) {
        m_webView->stopLoading();
        takePageAddressAndTitle(false);
    }
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    m_urlField->resignFirstResponder();
    WebFileManager::deleteWebFiles();
    // With a PDF on show this is the file's address and not that of the web page hidden under it.
    const QUrl current = shownURL();
    m_urlString = current.isEmpty() ? QString() : current.toString(QUrl::FullyEncoded);
    // Set before the hand-over: when the print dialog covers the browser, viewWillDisappear looks
    // at this flag to keep the page painting.
    m_handedToPrint = true;
    if (m_root)
        m_root->printActionWeb(m_urlString, m_titleString, m_webView->engineView(), view());
}

// Alerts and archives -----------------------------------------------------------------

void TWWebViewController::showAlert(const QString &title, const QString &message, int tag)
{
    // The browser is the delegate of its error alerts as well. The tag lets clickedButtonAtIndex
    // pass over them and act on the archive prompt alone.
    auto *alert = new AlertView(title, message, this, QStringLiteral("OK"));
    alert->setTag(tag);
    alert->show();
}

void TWWebViewController::showArchivePrompt(const QUrl &archive, const QString &title)
{
    // Kept for the answer, which brings only the alert and a button index. A later prompt replaces
    // both.
    m_zipFileUrl = archive;
    m_zipTitle = title;
    auto *alert = new AlertView(title, text("Unzip message"), this, QStringLiteral("Cancel"), {QStringLiteral("OK")});
    alert->setTag(ArchiveAlert);
    alert->show();
}

void TWWebViewController::clickedButtonAtIndex(AlertView *alert, int index)
{
    // Goes on only for button 1 of the archive prompt, which is OK. While m_archive is held a
    // download is running, and a second one is not started beside it.
    if (alert->tag() != ArchiveAlert || index != 1 || m_zipFileUrl.isEmpty() || m_archive)
        return;
    m_import.reset(); // an import still held is dropped with its files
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
    // Copied, because the page stays usable and a tap on another archive would replace m_zipTitle
    // before this download ends.
    const QString title = m_zipTitle;
    m_archive = std::make_unique<ArchiveDownload>(
        m_zipFileUrl,
        [self](qint64 received, qint64 expected) {
            // With 512 of 2048 bytes the bar stands at 0.25. When the size is not known in advance
            // the bar stays where it is, and nothing is divided by zero.
            if (self && self->m_archiveProgress && expected > 0)
                self->m_archiveProgress->setProgress(float(double(received) / double(expected)));
        },
        [self, title](const ArchiveDownload::Result &result) {
            if (!self)
                return;
            // The download goes after this call returns.
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->endArchiveDownload();
                },
                Qt::QueuedConnection);
            // An error is shown. A finished file goes to m_archiveHandler when one is set, and
            // otherwise to importArchive. A result with neither error nor path ends without a
            // word.
            if (!result.error.isEmpty())
                self->showAlert(text("Error"), result.error, LoadErrorAlert);
            else if (!result.path.isEmpty() && self->m_archiveHandler)
                self->m_archiveHandler(result.path, title);
            else if (!result.path.isEmpty())
                self->importArchive(result.path, title);
        });
}

void TWWebViewController::endArchiveDownload()
{
    // Once this is gone, clickedButtonAtIndex accepts the next archive. The toolbar comes back as
    // m_isLoading now asks, since a page may have started or ended meanwhile.
    m_archive.reset();
    m_archiveStop.reset();
    m_archiveProgress = nullptr; // the item that holds it goes with the toolbar's items
    setToolbarItemsWithLoadButton();
}

// The archive's files go into a folder of the saved-file tree that the
// person names; nothing is added when they cancel.
void TWWebViewController::importArchive(const QString &path, const QString &title)
{
    // Kept in m_import from the unpacking until the files are added or the person cancels, because
    // the steps between run in separate callbacks. Each of them checks that it is still there.
    m_import = std::make_unique<ArchiveImport>(path);
    const QPointer<TWWebViewController> self(this);
    m_import->extract([self, title](bool hasFiles) {
        if (!self || !self->m_import)
            return;
        if (hasFiles) {
            self->doUnzipAddPopover(title);
            return;
        }
        // With no file to add, no folder is asked for. The alert comes before the reset because
        // its text is read from m_import.
        self->showSkippedAlert();
        self->m_import.reset();
    });
}

void TWWebViewController::doUnzipAddPopover(const QString &archiveTitle)
{
    auto editor = std::make_shared<AddBookMarkController>(AddBookMarkController::UnzipMode, false);
    // Only the last suffix goes: trip.photos.zip suggests a folder named trip.photos.
    editor->setWebTitle(QFileInfo(archiveTitle).completeBaseName());
    editor->setUrlString(m_zipFileUrl.path());
    const QPointer<TWWebViewController> self(this);
    // The first function runs when a folder has been named and adds the files to it; the second
    // runs on cancel and lets the import go.
    editor->setUnzipHandlers(
        [self](const WebBookMarkNodePtr &folder) {
            if (self && self->m_import)
                self->addArchiveFiles(folder);
        },
        [self] {
            if (self)
                self->m_import.reset();
        });
    auto nav = std::make_shared<NavigationController>(editor);
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    if (Device::isPad()) {
        nav->setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
        nav->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    }
    presentViewController(nav, true);
}

void TWWebViewController::addArchiveFiles(const std::shared_ptr<WebBookMarkNode> &folder)
{
    const QPointer<TWWebViewController> self(this);
    View *host = navigationController() ? navigationController()->view() : view();
    // The tw:: is needed: inside this method the plain name finds the member of the same name, not
    // the free function.
    tw::addArchiveFiles(
        *m_import, host, folder,
        [self](const QString &shown) {
            if (!self || !self->m_import)
                return;
            if (!shown.isEmpty()) {
                // Read while the import still exists, and set before load, which keeps the title a
                // local file already has. With nothing to show, the page and its title stay as
                // they were.
                self->m_titleString = self->m_import->lastFileName();
                self->setTitle(self->m_titleString);
                self->load(QUrl::fromLocalFile(shown));
            }
            self->showSkippedAlert();
            self->m_import.reset();
        },
        [self] {
            if (self)
                self->m_import.reset();
        });
}

void TWWebViewController::showSkippedAlert()
{
    if (!m_import)
        return;
    const ArchiveSkippedAlert skipped = m_import->skippedAlert();
    if (!skipped.message.isEmpty())
        showAlert(skipped.title, skipped.message, LoadErrorAlert);
}

// Lists and the editor ----------------------------------------------------------------

void TWWebViewController::doBookMark()
{
    // This flag chooses the tree, the title and the button the popover points from in
    // showBookmarkList. It stays set afterwards, so doAdd gives it a value of its own.
    m_bookMarkMode = true;
    showBookmarkList();
}

void TWWebViewController::doFileList()
{
    if (!WebBookMarkManager::isDocumentRestrictionAllow())
        return;
    m_bookMarkMode = false;
    showBookmarkList();
}

// The top level of the live tree; a choice comes back to the browser.
void TWWebViewController::showBookmarkList()
{
    WebBookMarkTree &tree = WebBookMarkTree::forMode(m_bookMarkMode);
    auto list = std::make_shared<WebBookMarkController>(tree, tree.root());
    list->setTitle(text(m_bookMarkMode ? "Bookmarks" : "File Lists"));
    const QPointer<TWWebViewController> self(this);
    // The three answers in order: a bookmark's address, a saved file by its shown and its stored
    // name, and a request to close.
    list->setHandlers({
        [self](const QString &url) {
            if (self)
                self->urlRequest(url);
        },
        [self](const QString &name, const QString &savedName) {
            if (self)
                self->openSavedFile(name, savedName);
        },
        [self] {
            if (self)
                self->bookMarkDone();
        },
    });
    auto nav = std::make_shared<NavigationController>(list);
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    if (Device::isPad())
        presentInPopover(nav, m_bookMarkMode ? m_bookMarkButton : m_fileListButton, nullptr);
    else
        presentViewController(nav, true);
}

void TWWebViewController::bookMarkDone()
{
    // The popover is made only in presentInPopover, which is called only on the pad, so elsewhere
    // this does nothing.
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
}

// A bookmark chosen in the list.
void TWWebViewController::urlRequest(const QString &address)
{
    bookMarkDone();
    m_isFile = false;
    m_webView->stopLoading();
    // A bookmark must be a full address: one without a scheme, such as a bare host name, is
    // reported. Typed text is treated differently and goes through urlFromTypedAddress.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        showAlert(text("Error"), text("Not a web address") + QLatin1Char('\n') + address, LoadErrorAlert);
        return;
    }
    if (isArchive(url)) {
        showArchivePrompt(url, QFileInfo(url.path()).fileName());
        return;
    }
    // A chosen bookmark begins anew with logins, just as a typed address does.
    m_logins.startOver();
    load(url);
}

// A saved file chosen in the list: shown titled with its name, or, for an
// archive, offered for import.
void TWWebViewController::openSavedFile(const QString &name, const QString &savedName)
{
    bookMarkDone();
    m_webView->stopLoading();
    const QUrl url = QUrl::fromLocalFile(WebFileManager::saveDir() + u'/' + savedName);
    // Set before load, because showPDF uses the file's own name only when there is no title.
    m_titleString = name;
    // The shown name tells whether it is an archive; savedName serves only to find the file in the
    // folder.
    if (QFileInfo(name).suffix() == QLatin1String("zip")) {
        showArchivePrompt(url, name);
        return;
    }
    setTitle(m_titleString);
    load(url);
}

// The add button: a bookmark for a page; for an image or PDF, a bookmark or
// a saved copy (only a copy for a file handed in by another application).
void TWWebViewController::doAdd()
{
    // Starts as a bookmark, since the lists may have left the flag the other way. It stays so for
    // an ordinary page, and also for an image or PDF when the restriction forbids saved copies.
    m_bookMarkMode = true;
    if (WebFileManager::isFile(m_urlString)) {
        if (m_launchOptionMode) {
            m_bookMarkMode = false;
        } else if (WebBookMarkManager::isDocumentRestrictionAllow()) {
            // The choice arrives later in the action sheet's clickedButtonAtIndex, which goes on
            // to addBookmark, so this method returns without adding anything.
            auto *sheet = new ActionSheet(QString(), this, text("Cancel"), QString(), {text("Add Bookmark"), text("Save File")});
            if (Device::isPad())
                sheet->showFromRect(anchorOf(m_addButton, kAddAnchorX), m_toolBar, true);
            else
                sheet->showInView(view());
            return;
        }
    }
    addBookmark();
}

void TWWebViewController::clickedButtonAtIndex(ActionSheet *, int index)
{
    // An index that is neither choice, such as that of Cancel, adds nothing.
    if (index != AddBookmarkChoice && index != SaveFileChoice)
        return;
    m_bookMarkMode = index == AddBookmarkChoice;
    addBookmark();
}

void TWWebViewController::addBookmark()
{
    auto editor = std::make_shared<AddBookMarkController>(AddBookMarkController::AddMode, m_bookMarkMode);
    editor->setWebTitle(m_titleString);
    const QUrl url(m_urlString);
    // A copy of a local file is given to the editor as a path. A copy from the web has to be
    // fetched, so the editor also gets the page's cookies and logins; a bookmark fetches nothing
    // and goes without them.
    if (!m_bookMarkMode && url.isLocalFile()) {
        editor->setUrlString(url.toLocalFile());
        editor->setTmpFileMode(true);
    } else {
        editor->setUrlString(m_urlString);
        if (!m_bookMarkMode)
            editor->setPageSignIn(pageSignIn());
    }
    presentEditor(editor);
}

void TWWebViewController::presentEditor(const std::shared_ptr<AddBookMarkController> &editor)
{
    auto nav = std::make_shared<NavigationController>(editor);
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    // On the pad the editor is also the popover's delegate. It is passed as a plain pointer and
    // lives on through the navigation controller, which is the popover's content.
    if (Device::isPad())
        presentInPopover(nav, m_addButton, editor.get());
    else
        presentViewController(nav, true);
}

// The one popover, pointing up at the button.
void TWWebViewController::presentInPopover(ViewControllerPtr content, const BarButtonItemPtr &from,
                                           PopoverControllerDelegate *delegate)
{
    // The popover is used again and again: one still showing is dismissed, without animation,
    // before its content is changed.
    if (m_popover) {
        m_popover->dismissPopoverAnimated(false);
        m_popover->setContentViewController(std::move(content));
    } else {
        m_popover = std::make_unique<PopoverController>(std::move(content));
    }
    // Set at every showing because the popover outlives its content: a list passes null, so the
    // editor shown before it is not called any more.
    m_popover->setDelegate(delegate);
    const float x = from == m_addButton ? kAddAnchorX : from == m_bookMarkButton ? kBookMarkAnchorX : kFileListAnchorX;
    m_popover->presentPopoverFromRect(anchorOf(from, x), m_toolBar, UIPopoverArrowDirectionUp, true);
}

// A square at the button's place on the toolbar.
CGRect TWWebViewController::anchorOf(const BarButtonItemPtr &item, float fallbackX) const
{
    if (const QWidget *button = m_toolBar->buttonForItem(item.get())) {
        const QRect r = button->geometry();
        // The square is centred on the button: with its centre at 160 it runs from 160 - 15 = 145
        // to 175.
        return CGRectMake(float(r.center().x()) - kAnchorSide / 2, 7, kAnchorSide, kAnchorSide);
    }
    // Here the x given is the left edge of the square, not its centre.
    return CGRectMake(fallbackX, 7, kAnchorSide, kAnchorSide);
}

} // namespace tw
