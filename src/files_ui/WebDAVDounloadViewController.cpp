/*
 * Shows one file, downloaded or named by path or address, in whichever way suits it: a PDF pager,
 * the web view, a plain message, or an offer to unpack it. A finished download and a requested
 * file both lead to showFile, while a local archive first passes through the unzip alert, the
 * bookmark editor and the copying step, which hands a resulting file back to showFile. The pager
 * and the web view meet again in fileLoaded, which settles the title, the buttons and the busy
 * panel. Whether printing is offered follows from m_pageLoaded, m_printOff, m_needsPassword and
 * the pager's state, so these must be set before updatePrintButtons runs. Answers that come later
 * hold the viewer by QPointer, and the password and fetch answers also compare m_shownURL, so one
 * meant for an earlier file is dropped.
 */
#include "files_ui/WebDAVDounloadViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/Timer.h"
#include "platform/net/URLFetch.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "stores/WebFileManager.h"
#include "web/ArchiveImport.h"
#include "web/ui/ArchiveImportPanel.h"
#include "web/WebLogging.h"
#include "web/ui/AddBookMarkController.h"
#include "web/ui/TWPDFView.h"
#include "web/ui/WebBrowserHost.h"
#include "webdav/DAVDownloadController.h"
#include "web/ui/WebPageFrame.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QNetworkReply>
#include <QMimeDatabase>
#include <QWebEngineView>

namespace tw {

namespace {

constexpr float kBarHeight = kWebToolbarHeight;
constexpr float kBusyWidth = 150, kBusyHeight = 120;
constexpr float kPadSpace = 30, kPhoneSpace = 20;
// The pause between a cancelled password prompt and popView.
constexpr double kPromptCancelDelay = 1.0;
// A PDF handed over by address is read into memory up to this size.
constexpr qint64 kMaxRemotePDFBytes = 256ll * 1024 * 1024;
constexpr int kRemoteTimeoutMs = 30000;

QString text(const char *key) { return localizedString(QString::fromLatin1(key)); }

// Judges by name alone: suffix() is what follows the last dot, so "a.tar.zip" counts. It therefore
// works on a bare title too, as takeExtractedTitle needs.
bool isArchivePath(const QString &path) { return QFileInfo(path).suffix() == QLatin1String("zip"); }

// The MIME lookup weighs the file's name and its content, so the file must exist locally; a PDF
// saved without a suffix can still be recognised.
bool isPDFPath(const QString &path) { return QMimeDatabase().mimeTypeForFile(path).inherits(QStringLiteral("application/pdf")); }

// Whether the web engine draws a file of this kind itself.
bool engineShows(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    static const QStringList kinds = {
        QStringLiteral("text/plain"),
        QStringLiteral("text/html"),
        QStringLiteral("application/pdf"),
        QStringLiteral("image/png"),
        QStringLiteral("image/jpeg"),
        QStringLiteral("image/gif"),
        QStringLiteral("image/bmp"),
        QStringLiteral("image/webp"),
        QStringLiteral("image/svg+xml"),
        QStringLiteral("application/xml"),
        QStringLiteral("application/xhtml+xml"),
        QStringLiteral("application/json"),
    };
    // inherits() also accepts derived types, so the list need not name them: a C source file is
    // text/x-csrc, which descends from text/plain, and so is shown as text.
    for (const QString &kind : kinds)
        if (type.inherits(kind))
            return true;
    return false;
}

} // namespace

WebDAVDounloadViewController::WebDAVDounloadViewController() = default;

WebDAVDounloadViewController::~WebDAVDounloadViewController()
{
    m_observers.clear();
    if (m_webView) {
        // The delegate goes before the load is stopped, so that ending the load cannot call back
        // into a viewer being destroyed.
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
    }
    closeHeldDocument();
    if (m_import)
        m_import->cancel();
    // The controller is shared and may outlive the viewer; passing null takes this viewer off it
    // as delegate and its bar off as progress target.
    setDounloadController(nullptr);
}

// A new download leaves the shown file held (and printable) until the new one
// is shown; none lets go of the download's file too, and so of printing it.
void WebDAVDounloadViewController::setDounloadController(std::shared_ptr<QMDownloadControllerBase> controller)
{
    // The outgoing controller loses both pointers into this viewer, so its late reports have
    // nowhere to go. Setting the same controller again leaves its connections alone.
    if (m_dounloadController && m_dounloadController != controller) {
        m_dounloadController->setDelegate(nullptr);
        m_dounloadController->setDownloadProgress(nullptr);
        // The comparison spares a shown file that did not come from this download; only the handle
        // the leaving controller also holds is let go.
        if (!controller && m_shownFile && m_shownFile == m_dounloadController->contentFile()) {
            m_shownFile.reset();
            m_pageLoaded = false;
            // The button is made in loadView, and a controller may be set or cleared before that.
            if (m_rightButton)
                updatePrintButtons();
        }
    }
    // Neither the delegate nor the progress bar of the new controller is set here. The bar follows
    // in makeProgress, called from loadView or hidePopover.
    m_dounloadController = std::move(controller);
    if (auto *dav = dynamic_cast<DAVDownloadController *>(m_dounloadController.get()))
        dav->setSignInPrompt(signInPrompt());
}

// The home menu's login alert, found when a server asks (the phone's viewer
// is on a navigation stack only once pushed); none there is a Cancel.
DAVSignInPrompt WebDAVDounloadViewController::signInPrompt()
{
    // The closure stays with the download controller, which may outlive this viewer, so it holds a
    // guarded pointer and checks it when the question comes.
    const QPointer<WebDAVDounloadViewController> self(this);
    return [self](const URLAuthenticationChallenge &challenge, const QString &userName,
                  std::function<void(std::optional<URLCredential>)> answer) {
        WebBrowserHost *host = self ? self->homeMenu() : nullptr;
        if (!host) {
            answer(std::nullopt);
            return;
        }
        host->davSignInPrompt()(challenge, userName, std::move(answer));
    };
}

// Building the screen ------------------------------------------------------------

void WebDAVDounloadViewController::loadView()
{
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(Qt::white);

    const WebPageFrame frame = addWebPageFrame(root, this);
    m_webView = frame.webView;
    m_toolBar = frame.toolBar;

    setView(root);

    const QPointer<WebDAVDounloadViewController> self(this);
    m_rightButton = std::make_shared<BarButtonItem>(text("Print Settings"), UIBarButtonItemStyle::Bordered, [self] {
        if (self)
            self->printAction();
    });
    // Stays off until fileLoaded reaches updatePrintButtons.
    m_rightButton->setEnabled(false);
    navigationItem().setRightBarButtonItem(m_rightButton);
    setTitle(m_titleString);
    WebFileManager::deleteWebFiles();

    // The items must exist before adjustToolbarButtons lays them out and before the stop button is
    // switched on below.
    makeToolbarItems();
    adjustToolbarButtons(Application::sharedApplication().statusBarOrientation());
    // A download set before the view existed could not get its bar, because makeProgress gives up
    // without a toolbar; it gets it now.
    if (m_dounloadController) {
        makeProgress();
        m_stopButton->setEnabled(true);
    }
    observeNotifications();
}

void WebDAVDounloadViewController::makeToolbarItems()
{
    const QPointer<WebDAVDounloadViewController> self(this);
    // Turns a member function into a button action that does nothing once the viewer is gone.
    const auto act = [self](void (WebDAVDounloadViewController::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    m_addButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Add, act(&WebDAVDounloadViewController::doAdd));
    m_folderButton =
        std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Bookmarks, act(&WebDAVDounloadViewController::doFolder));
    m_stopButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Stop, act(&WebDAVDounloadViewController::doStop));
    m_openInButton =
        std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Action, act(&WebDAVDounloadViewController::doInteraction));
    // The folder button needs no disabling: adjustToolbarButtons leaves it out of the bar when
    // there is no list to show.
    m_addButton->setEnabled(false);
    m_stopButton->setEnabled(false);
    m_openInButton->setEnabled(false);
}

// The toolbar for an orientation: back and forward only while the viewer
// pages a PDF itself; the folder button on the pad in portrait, when there
// is a list to show.
void WebDAVDounloadViewController::adjustToolbarButtons(UIInterfaceOrientation orientation)
{
    // An orientation change can arrive before loadView has made the toolbar.
    if (!m_toolBar)
        return;
    const bool pad = Device::isPad();
    // Makes a fresh spacer for each gap, 30 wide on the pad and 20 on the phone.
    const auto space = [pad] {
        auto item = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FixedSpace, nullptr);
        item->setWidth(pad ? kPadSpace : kPhoneSpace);
        return item;
    };
    const bool paging = m_pages.isOpen();
    QList<BarButtonItemPtr> items;
    if (pad) {
        const bool portrait =
            orientation == UIInterfaceOrientation::Portrait || orientation == UIInterfaceOrientation::PortraitUpsideDown;
        if (portrait && m_networkController)
            items << m_folderButton << space();
        items << m_stopButton << space() << m_addButton << space() << m_openInButton;
        if (paging)
            items << space() << m_pages.backButton() << space() << m_pages.forwardButton();
        if (m_progressItem)
            items << space() << m_progressItem;
    } else {
        // The flexible spaces share the free width. During a download the order is add, open,
        // space, bar, space, stop, so the bar floats between the two groups; without one, the
        // single space still pushes the stop button to the far end.
        const auto flexible = [] { return std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr); };
        items << m_addButton << space() << m_openInButton;
        if (paging)
            items << space() << m_pages.backButton() << space() << m_pages.forwardButton();
        if (m_progressItem)
            items << flexible() << m_progressItem;
        items << flexible() << m_stopButton;
    }
    m_toolBar->setItems(items);
}

// On the pad the bookmark editor sits in a popover over a viewer that stays in use, so its notices
// are followed here; on the phone doAdd presents it as a screen of its own. The tokens are kept in
// m_observers, which the destructor empties first.
void WebDAVDounloadViewController::observeNotifications()
{
    if (!Device::isPad())
        return;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QPointer<WebDAVDounloadViewController> self(this);
    m_observers.push_back(center.addObserver(TidewrenWebAddBookMarkDoneNotification, [self](const Notification &) {
        if (self && self->m_addPopover)
            self->m_addPopover->dismissPopoverAnimated(true);
    }));
    m_observers.push_back(center.addObserver(TidewrenBookmarkDisableAddButtonNotification, [self](const Notification &) {
        if (self)
            self->m_addButton->setEnabled(false);
    }));
    m_observers.push_back(center.addObserver(TidewrenBookmarkPrintButtonEnabledNotification, [self](const Notification &note) {
        if (!self)
            return;
        // The note's object carries the wanted state as a boolean. Only the button from
        // printButton() follows it; m_rightButton is not touched here.
        if (const BarButtonItemPtr button = self->printButton())
            button->setEnabled(note.object.toBool());
    }));
}

bool WebDAVDounloadViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// The page view was given the web view's frame when the PDF was opened. After a turn it takes that
// frame again, so the web view must already have its new size when this is called. The phone keeps
// to portrait and needs only the toolbar.
void WebDAVDounloadViewController::changeOrientation(UIInterfaceOrientation orientation)
{
    adjustToolbarButtons(orientation);
    if (TWPDFView *page = m_pages.pageView(); Device::isPad() && page) {
        page->setFrame(m_webView->frame());
        page->setNeedsDisplay();
    }
}

void WebDAVDounloadViewController::viewWillAppear(bool)
{
    // Back from the print dialog: the page comes back and can be printed again.
    if (m_webView)
        m_webView->bringPageBack();
    // From here on, leaving the viewer on the phone cancels the download again.
    m_handedToPrint = false;
}

void WebDAVDounloadViewController::viewWillDisappear(bool)
{
    // The print dialog captures the page while it covers the viewer.
    if (m_handedToPrint && m_webView)
        m_webView->keepPaintingOffScreen();
    // On the phone, leaving the viewer gives the download up, unless it is only the print dialog
    // that covers it. On the pad the download runs on.
    if (!Device::isPad() && !m_handedToPrint)
        cancelDownload();
}

// Opening a file -----------------------------------------------------------------

void WebDAVDounloadViewController::viewDidLoad()
{
    // With a download set there is no file yet; downloadControllerDonwloadDidFinish shows it on
    // arrival. Without one, the path or address set beforehand is opened now.
    if (!m_dounloadController && !m_urlString.isEmpty())
        openShownFile(m_launchOptionMode);
}

// Opens m_urlString, taken as a path, in a viewer that is already built, since the buttons used
// here are made in loadView. Printing comes back through fileLoaded, and so does the add button,
// though that one only while a download controller is set.
void WebDAVDounloadViewController::requestURL()
{
    hidePopoverFromSplit();
    m_addButton->setEnabled(false);
    m_stopButton->setEnabled(false);
    m_rightButton->setEnabled(false);
    if (const BarButtonItemPtr button = printButton())
        button->setEnabled(false);
    m_openInButton->setEnabled(true);
    openShownFile(false);
}

// The file urlString names (URL text when asURLText): an archive is offered
// for import, a kind the engine cannot draw gets a message, anything else
// is loaded and checked for a password.
void WebDAVDounloadViewController::openShownFile(bool asURLText)
{
    // A file named by path or address is not the download's file. If the old handle stayed,
    // fileLoaded would title the new file with the old file's name.
    m_shownFile.reset();
    const QUrl url = asURLText ? QUrl(m_urlString, QUrl::TolerantMode) : QUrl::fromLocalFile(m_urlString);
    if (url.isLocalFile() && isArchivePath(url.toLocalFile())) {
        showUnzipPrompt(url.toLocalFile());
        return;
    }
    showFile(url);
}

// A PDF the viewer draws itself; anything else (a PDF it cannot read too)
// the web view loads, with the busy panel until it has; where the engine
// cannot run, nothing loads and no panel waits for it.
void WebDAVDounloadViewController::showFile(const QUrl &url)
{
    // Also unhides the web view, which an earlier message had covered.
    removeMessage();
    m_pageLoaded = false;
    // Only a local file can have its kind looked up beforehand; an address goes on to the engine
    // whatever it holds.
    if (url.isLocalFile() && !engineShows(url.toLocalFile())) {
        // This path returns before encryptedPDF, which otherwise closes the old document, forgets
        // its password and renews m_shownURL, so that is done here. With a new m_shownURL, a
        // password answer for the previous file is dropped.
        closeHeldDocument();
        m_password.clear();
        m_shownURL = url;
        m_urlString = url.toString(QUrl::FullyEncoded);
        takeExtractedTitle();
        setTitle(m_titleString);
        // Another program may open what the engine cannot draw, so Open In stays available beside
        // the message.
        m_openInButton->setEnabled(true);
        showMessage(text("Viewer_CannotShow"));
        adjustToolbarButtons(Application::sharedApplication().statusBarOrientation());
        return;
    }
    encryptedPDF(url);
    // The pager has the file, or the password prompt stands for it, so the web view gets nothing
    // to load. stopLoading ends what it may still be loading from the previous file, whose finish
    // would otherwise reach fileLoaded.
    if (m_pages.isOpen() || m_needsPassword) {
        m_webView->stopLoading();
        return;
    }
    if (m_webView->engineView())
        setActivityView();
    loadFile(url);
}

void WebDAVDounloadViewController::loadFile(const QUrl &url) { loadFileOnly(m_webView, url); }

void WebDAVDounloadViewController::showMessage(const QString &message)
{
    // Must come before the web view is hidden, because removeMessage shows it again. It also keeps
    // a second message from piling up on the first.
    removeMessage();
    m_webView->setHidden(true);
    const CGRect frame = m_webView->frame();
    m_message = new Label(CGRectMake(frame.origin.x + 20, frame.origin.y + 40, frame.size.width - 40, 120));
    m_message->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_message->setText(message);
    m_message->setTextAlignment(UITextAlignment::Center);
    m_message->setNumberOfLines(0);
    view()->addSubview(m_message);
}

void WebDAVDounloadViewController::removeMessage()
{
    if (m_message)
        delete m_message.data();
    if (m_webView)
        m_webView->setHidden(false);
}

// Busy overlay -------------------------------------------------------------------

void WebDAVDounloadViewController::setActivityView()
{
    // One panel is enough; loads that follow each other share it until resetActivityView.
    if (m_activity)
        return;
    const CGRect web = m_webView->frame();
    // Centres the panel on the web view: in one 320 by 400 its offset is (320 - 150) / 2 = 85
    // across and (400 - 120) / 2 = 140 down. The flexible margins on all four sides keep it
    // centred when the view changes size.
    auto *panel = new View(CGRectMake(web.origin.x + (web.size.width - kBusyWidth) / 2,
                                      web.origin.y + (web.size.height - kBusyHeight) / 2, kBusyWidth, kBusyHeight));
    panel->setBackgroundColor(QColor(0, 0, 0, 160));
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                               UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    auto *indicator = new ActivityIndicatorView(UIActivityIndicatorViewStyle::WhiteLarge);
    indicator->setCenter(CGPointMake(kBusyWidth / 2, kBusyHeight / 2));
    panel->addSubview(indicator);
    indicator->startAnimating();
    setMeantToCover(panel);
    view()->addSubview(panel);
    m_activity = panel;
}

void WebDAVDounloadViewController::resetActivityView()
{
    // The guarded pointer turns null with the delete, which lets setActivityView build the next
    // panel.
    if (m_activity)
        delete m_activity.data();
}

// Loads --------------------------------------------------------------------------

bool WebDAVDounloadViewController::shouldStartLoadWithRequest(WebView *, const QUrl &, UIWebViewNavigationType type)
{
    // The file itself loads; links inside it lead nowhere.
    return type != UIWebViewNavigationType::LinkClicked && type != UIWebViewNavigationType::FormSubmitted;
}

void WebDAVDounloadViewController::webViewDidFinishLoad(WebView *) { fileLoaded(m_webView->url()); }

// The file on show at shown has loaded (the web view's page, or the first
// page of a PDF): titled, printable, offered to other programs.
void WebDAVDounloadViewController::fileLoaded(const QUrl &shown)
{
    // A download's title comes from its file's name. Without a held file, the title set from
    // outside stays.
    if (m_shownFile)
        m_titleString = QFileInfo(m_shownFile->path()).fileName();
    // Has to follow the line above, so that it judges the final title.
    takeExtractedTitle();
    m_urlString = shown.toString(QUrl::FullyEncoded);
    setTitle(m_titleString);
    m_pageLoaded = true;
    updatePrintButtons();
    if (m_dounloadController) {
        // Saving a copy is offered only for a download, and only where documents are allowed.
        m_addButton->setEnabled(WebBookMarkManager::isDocumentRestrictionAllow());
        m_stopButton->setEnabled(false);
    }
    m_openInButton->setEnabled(true);
    resetActivityView();
}

// After an import the archive's title gives way to the last file added.
void WebDAVDounloadViewController::takeExtractedTitle()
{
    // For example, "photos.zip" became the title when the download finished, and the import noted
    // "b.jpg" as its last file; the title turns into "b.jpg". The noted name is then cleared so
    // that it serves once.
    if (isArchivePath(m_titleString) && !m_lastExtractedName.isEmpty()) {
        m_titleString = m_lastExtractedName;
        m_lastExtractedName.clear();
    }
}

void WebDAVDounloadViewController::didFailLoadWithError(WebView *, const WebError &error)
{
    resetActivityView();
    // A load that was stopped on purpose raises no alert, and the stop button is left as it is.
    // The busy panel has gone by now in either case.
    if (error.code == WebError::Cancelled)
        return;
    m_stopButton->setEnabled(false);
    showAlert(text("Error."), error.description, ErrorAlert);
}

void WebDAVDounloadViewController::showAlert(const QString &title, const QString &message, int tag)
{
    auto *alert = new AlertView(title, message, this, QStringLiteral("OK"));
    // This viewer is the alert's delegate, so the answer arrives in clickedButtonAtIndex, which
    // tells the alerts apart by this tag.
    alert->setTag(tag);
    alert->show();
}

// Encrypted PDF files ------------------------------------------------------------

std::unique_ptr<PDFDocument> WebDAVDounloadViewController::openPDF(const QUrl &url, const QString &ownerPassword,
                                                                   const QString &userPassword) const
{
    // Opens a fresh document on each call, apart from the one the pager holds. Null means there is
    // no PDF to work with here: another kind of file, or an address whose bytes have not arrived.
    // A locked document does come back, so callers must test isLocked().
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!isPDFPath(path))
            return nullptr;
        return PDFDocument::open(path, ownerPassword, userPassword);
    }
    // The bytes belong to m_remoteURL alone; for another address they would open the wrong file.
    if (url == m_remoteURL && !m_remoteBytes.isEmpty())
        return PDFDocument::openData(m_remoteBytes, ownerPassword, userPassword);
    return nullptr;
}

// After a load begins (for a local PDF, instead of one): a PDF is shown by
// the viewer itself from its first page, and one locked against the empty
// password is hidden and its opening password asked for. Answers whether
// the prompt came up; a PDF handed over by address is read first and
// answers later.
bool WebDAVDounloadViewController::encryptedPDF(const QUrl &url)
{
    // What belonged to the previous file is cleared first. m_printOff goes too, so a cancelled
    // prompt turns printing off only for the file it was asked about.
    m_password.clear();
    closeHeldDocument();
    m_shownURL = url;
    m_printOff = false;
    m_needsPassword = false;
    // An address comes through here twice. The first time it differs from m_remoteURL, so the
    // fetch starts and the web view goes on loading meanwhile. When the bytes are in,
    // readRemotePDF calls again with the same address, which now matches and falls through to
    // openPDF.
    if (!url.isLocalFile() && url != m_remoteURL) {
        readRemotePDF(url);
        adjustToolbarButtons(Application::sharedApplication().statusBarOrientation());
        return false;
    }
    bool prompted = false;
    std::unique_ptr<PDFDocument> pdf = openPDF(url);
    // The hidden flag belongs to showMessage and removeMessage; alpha is a separate switch. It
    // clears the way for the pager or the prompt and returns to 1 when openPDF finds no PDF.
    m_webView->setAlpha(pdf ? 0 : 1);
    if (pdf && !pdf->isLocked()) {
        m_pages.open(std::move(pdf), view(), m_webView->frame());
        fileLoaded(url);
    } else if (pdf) {
        takeExtractedTitle();
        setTitle(m_titleString);
        // Set before updatePrintButtons reads it: until the pager opens, a needed password keeps
        // printing off.
        m_needsPassword = true;
        updatePrintButtons();
        askForPassword(OpeningPassword);
        prompted = true;
    }
    adjustToolbarButtons(Application::sharedApplication().statusBarOrientation());
    return prompted;
}

void WebDAVDounloadViewController::readRemotePDF(const QUrl &url)
{
    // Noted before the fetch answers, because the second call of encryptedPDF relies on the match
    // to go on instead of fetching again.
    m_remoteURL = url;
    // Bytes of the earlier address must not be taken for this one while the fetch runs.
    m_remoteBytes.clear();
    const QPointer<WebDAVDounloadViewController> self(this);
    fetchURL(
        url, this,
        [self, url](const URLFetchResult &read) {
            // When the read fails or another file is on show, nothing changes here, and whatever
            // the web view made of the address stays.
            if (!self || self->m_shownURL != url || !read.ok())
                return;
            self->m_remoteBytes = read.body;
            self->encryptedPDF(url);
        },
        kMaxRemotePDFBytes, kRemoteTimeoutMs);
}

void WebDAVDounloadViewController::askForPassword(PasswordPrompt prompt)
{
    WebBrowserHost *host = homeMenu();
    if (!host)
        return;
    const QPointer<WebDAVDounloadViewController> self(this);
    // Remembers which file the question is about, to compare when the answer comes.
    const QUrl url = m_shownURL;
    host->askForPassword(text("Encrypted PDF"), text(prompt == OpeningPassword ? "Enter password" : "Enter printing password"),
                         [self, url, prompt](bool ok, const QString &typed) {
                             // An answer for a file no longer on show is dropped.
                             if (!self || self->m_shownURL != url)
                                 return;
                             // An empty password counts as Cancel. After either prompt, popView
                             // then leaves the viewer on the phone or switches printing off on the
                             // pad.
                             if (!ok || typed.isEmpty())
                                 performAfterDelay(kPromptCancelDelay, [self] {
                                     // The viewer may have gone during the delay.
                                     if (self)
                                         self->popView();
                                 });
                             else if (prompt == OpeningPassword)
                                 self->openWithPassword(typed);
                             else
                                 self->printWithPassword(typed);
                         });
}

void WebDAVDounloadViewController::openWithPassword(const QString &typed)
{
    closeHeldDocument();
    // Opens the file anew without a password; the document encryptedPDF tested was not kept.
    std::unique_ptr<PDFDocument> pdf = openPDF(m_shownURL);
    if (pdf && pdf->isLocked()) {
        if (pdf->unlockWithPassword(typed)) {
            // Kept only once it has proved right, since printAction and printWithPassword later
            // open the document with it.
            m_password = typed;
            m_pages.open(std::move(pdf), view(), m_webView->frame());
            fileLoaded(m_shownURL);
        } else {
            // The tag makes clickedButtonAtIndex ask again when this alert is dismissed, so the
            // person can go on trying until the PDF opens or the prompt is cancelled.
            showAlert(text("Error."), text("Wrong password enterd"), WrongOpeningPasswordAlert);
        }
    }
    updatePrintButtons();
    adjustToolbarButtons(Application::sharedApplication().statusBarOrientation());
}

// Printing goes ahead only when the typed password, as the owner password,
// lets the document print (printAction asks only once the document is open,
// so the job opens it with the held opening password).
void WebDAVDounloadViewController::printWithPassword(const QString &typed)
{
    // The typed text serves as owner password and the held one as user password, on a document
    // opened just for this check. The typed one is not stored.
    const std::unique_ptr<PDFDocument> pdf = openPDF(m_shownURL, typed, m_password);
    if (!pdf)
        return;
    // A wrong printing password gets the plain error tag, so no new prompt follows by itself;
    // pressing the print button starts over.
    if (!pdf->isLocked() && pdf->allowsPrinting())
        printActionSub();
    else
        showAlert(text("Error."), text("Wrong password enterd"), ErrorAlert);
    adjustToolbarButtons(Application::sharedApplication().statusBarOrientation());
}

void WebDAVDounloadViewController::popView()
{
    // The pad's viewer stays where it is, so giving up means no printing until encryptedPDF clears
    // m_printOff for another file.
    if (Device::isPad()) {
        m_printOff = true;
        updatePrintButtons();
        return;
    }
    // This runs after a delay, so another screen may lie on top by now; without the check, that
    // one would be popped instead.
    if (NavigationController *nav = navigationController(); nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(true);
}

// Closes the pager only; m_password and m_needsPassword are left for the callers to deal with.
void WebDAVDounloadViewController::closeHeldDocument() { m_pages.close(); }

// Paging: the page view's own items turn its pages.
void WebDAVDounloadViewController::doForward() { m_pages.doForward(); }
void WebDAVDounloadViewController::doBackword() { m_pages.doBackword(); }
void WebDAVDounloadViewController::adjustArrowButton() { m_pages.adjustArrows(); }

// Printing -----------------------------------------------------------------------

void WebDAVDounloadViewController::updatePrintButtons()
{
    // For a locked PDF, m_needsPassword is true and the pager closed, so this is false. The right
    // password opens the pager and fileLoaded sets m_pageLoaded, which makes it true. Cancelling
    // on the pad sets m_printOff and makes it false.
    const bool printable = m_pageLoaded && !m_printOff && (!m_needsPassword || m_pages.isOpen());
    m_rightButton->setEnabled(printable);
    if (const BarButtonItemPtr button = printButton())
        button->setEnabled(printable);
}

// The printing check: a PDF that, opened as far as the held password opens
// it, refuses printing asks for the password that allows it. A PDF that
// needs a password prints only once it is open.
void WebDAVDounloadViewController::printAction()
{
    if (m_needsPassword && !m_pages.isOpen())
        return;
    // Tests a fresh copy, not the pager's document. If no URL has been noted, the web view's own
    // address stands in.
    const std::unique_ptr<PDFDocument> pdf = openPDF(m_shownURL.isEmpty() ? m_webView->url() : m_shownURL);
    // What is not a PDF carries no printing permission to check, so it goes straight to the
    // printer.
    if (!pdf) {
        printActionSub();
        return;
    }
    // The empty password may already do; otherwise the held one is tried. A PDF that opens but
    // forbids printing, or that stays locked, leads to the prompt for the printing password.
    const bool unlocked = !pdf->isLocked() || (!m_password.isEmpty() && pdf->unlockWithPassword(m_password));
    if (unlocked && pdf->allowsPrinting())
        printActionSub();
    else
        askForPassword(PrintingPassword);
}

void WebDAVDounloadViewController::printActionSub()
{
    WebBrowserHost *host = homeMenu();
    if (!host)
        return;
    // Off while the host is being called, so that a second press cannot start another job; it
    // comes back on below.
    m_rightButton->setEnabled(false);
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    WebFileManager::deleteWebFiles();
    // Must be set before the host is called: when the print dialog covers the viewer,
    // viewWillDisappear reads it to keep the page painting and, on the phone, to spare the
    // download.
    m_handedToPrint = true;
    host->printActionWebDAV(m_urlString, m_titleString, m_webView ? m_webView->engineView() : nullptr, m_password, m_shownFile);
    m_rightButton->setEnabled(true);
}

// The home menu: the one set (pad), else the first screen of the stack.
WebBrowserHost *WebDAVDounloadViewController::homeMenu() const
{
    if (m_root)
        return m_root;
    // Null is an ordinary answer here: the viewer is on no stack, or the stack's first screen is
    // no WebBrowserHost. Callers must check for it.
    NavigationController *nav = navigationController();
    if (!nav || nav->viewControllers().isEmpty())
        return nullptr;
    return dynamic_cast<WebBrowserHost *>(nav->viewControllers().first().get());
}

// Open In and saving a copy --------------------------------------------------------

void WebDAVDounloadViewController::doInteraction()
{
    closeInteractionOpenMenu();
    QUrl url(m_urlString, QUrl::TolerantMode);
    if (url.isRelative())
        url = QUrl::fromLocalFile(m_urlString);
    // Nothing took the file, so the button goes off until another file is shown or requested.
    if (!Application::sharedApplication().openURL(url))
        m_openInButton->setEnabled(false);
}

// Clears the way before another popover opens or the file is handed on. The popover objects are
// kept, and doFolder uses its one again.
void WebDAVDounloadViewController::closeInteractionOpenMenu()
{
    if (m_addPopover && m_addPopover->isPopoverVisible())
        m_addPopover->dismissPopoverAnimated(true);
    if (m_folderPopover && m_folderPopover->isPopoverVisible())
        m_folderPopover->dismissPopoverAnimated(true);
}

// The local path of what is shown (urlString is a path or file URL text).
QString WebDAVDounloadViewController::shownPath() const
{
    const QUrl url(m_urlString, QUrl::TolerantMode);
    return url.isLocalFile() ? url.toLocalFile() : m_urlString;
}

void WebDAVDounloadViewController::doAdd()
{
    auto editor = std::make_shared<AddBookMarkController>(AddBookMarkController::AddMode, false);
    editor->setWebTitle(m_titleString);
    editor->setUrlString(shownPath());
    editor->setTmpFileMode(true);
    auto nav = std::make_shared<NavigationController>(editor);
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    if (!Device::isPad()) {
        presentViewController(nav, true);
        return;
    }
    closeInteractionOpenMenu();
    m_addPopover = std::make_unique<PopoverController>(nav);
    m_addPopover->setDelegate(editor.get());
    m_addPopover->presentPopoverFromRect(itemRect(m_addButton), view(), UIPopoverArrowDirectionUp, true);
}

// Where a toolbar item shows, in the root view.
CGRect WebDAVDounloadViewController::itemRect(const BarButtonItemPtr &item)
{
    const QAbstractButton *button = m_toolBar->buttonForItem(item.get());
    // An item without a button in the bar gets a stand-by spot near the bar's left end, so the
    // popover still has something to point at.
    if (!button)
        return CGRectMake(10, m_toolBar->frame().origin.y, 30, kBarHeight);
    // mapTo needs view() to be an ancestor of the button, which holds because the toolbar lies
    // inside the root view.
    const QPoint at = button->mapTo(view(), QPoint(0, 0));
    return CGRectMake(at.x(), at.y(), button->width(), button->height());
}

// The pad's list column --------------------------------------------------------------

void WebDAVDounloadViewController::doFolder()
{
    if (!Device::isPad() || presentedViewController() || !m_networkController)
        return;
    closeInteractionOpenMenu();
    NavigationController *listNav = m_networkController->navigationController();
    // Prefers the list's whole navigation stack, so that the popover brings its bar and the
    // folders already entered; a list without a stack is shown alone.
    ViewControllerPtr content = listNav ? listNav->shared_from_this() : m_networkController;
    if (!m_folderPopover)
        m_folderPopover = std::make_unique<PopoverController>(content);
    else
        m_folderPopover->setContentViewController(content);
    // A fixed spot is enough, as the folder button comes first in the pad's portrait toolbar.
    m_folderPopover->presentPopoverFromRect(CGRectMake(10, m_toolBar->frame().origin.y, 30, kBarHeight), view(),
                                            UIPopoverArrowDirectionUp, true);
}

void WebDAVDounloadViewController::hidePopover()
{
    // Besides closing the list, this readies the toolbar for the download that was set: the bar
    // goes in and stop is live, while add, Open In and print wait for the file.
    if (m_dounloadController) {
        makeProgress();
        m_addButton->setEnabled(false);
        m_stopButton->setEnabled(true);
        if (const BarButtonItemPtr button = printButton())
            button->setEnabled(false);
        m_openInButton->setEnabled(false);
    }
    if (m_folderPopover)
        m_folderPopover->dismissPopoverAnimated(true);
    m_rightButton->setEnabled(false);
}

void WebDAVDounloadViewController::hidePopoverFromSplit()
{
    if (m_folderPopover)
        m_folderPopover->dismissPopoverAnimated(false);
    m_folderPopover.reset();
}

// Downloads ----------------------------------------------------------------------

namespace {

// The error domain of a download the server answered with an error status.
const QString kServerResponseErrorDomain = QStringLiteral("com.vorlendix.serverResponse.error");
constexpr float kPadProgressWidth = 280, kPhoneProgressWidth = 140;

// The toolbar's bar for a download: it fills as bytes arrive, or, when the
// server gives no length, shows that bytes arrive.
class DownloadProgressView : public ProgressView, public QMDownloadProgressBar {
public:
    DownloadProgressView() : ProgressView(UIProgressViewStyle::Bar) {}
    // Takes the download's reports and passes them on to the drawn bar, without animating each
    // step.
    void setProgress(float progress) override { ProgressView::setProgress(progress, false); }
    void setBusy() override
    {
        // May be reported repeatedly while bytes arrive; one indicator is enough.
        if (m_busy)
            return;
        m_busy = new ActivityIndicatorView(UIActivityIndicatorViewStyle::White);
        m_busy->setCenter(CGPointMake(frame().size.width / 2, frame().size.height / 2));
        addSubview(m_busy);
        m_busy->startAnimating();
    }

private:
    ActivityIndicatorView *m_busy = nullptr;
};

// The words for an HTTP status a server answered with.
QString httpStatusText(long long code)
{
    switch (code) {
    case 400:
        return QStringLiteral("bad request");
    case 401:
        return QStringLiteral("unauthorized");
    case 403:
        return QStringLiteral("forbidden");
    case 404:
        return QStringLiteral("not found");
    case 405:
        return QStringLiteral("method not allowed");
    case 408:
        return QStringLiteral("request timed out");
    case 410:
        return QStringLiteral("no longer exists");
    case 500:
        return QStringLiteral("internal server error");
    case 502:
        return QStringLiteral("bad gateway");
    case 503:
        return QStringLiteral("service unavailable");
    case 504:
        return QStringLiteral("gateway timed out");
    default:
        break;
    }
    // Expects an error status, 400 or above. Codes not listed fall into two groups: 418 reads
    // "client error" and 507 "server error".
    return code < 500 ? QStringLiteral("client error") : QStringLiteral("server error");
}

} // namespace

// The bar the download moves, in the toolbar.
void WebDAVDounloadViewController::makeProgress()
{
    if (!m_dounloadController || !m_toolBar)
        return;
    // Takes out the bar of an earlier call first, so that the toolbar holds one at most.
    removeProgress();
    auto *bar = new DownloadProgressView;
    bar->setFrame(CGRectMake(0, 0, Device::isPad() ? kPadProgressWidth : kPhoneProgressWidth, bar->frame().size.height));
    m_progress = bar;
    m_progressItem = std::make_shared<BarButtonItem>(bar);
    m_dounloadController->setDownloadProgress(bar);
    adjustToolbarButtons(Application::sharedApplication().statusBarOrientation());
}

void WebDAVDounloadViewController::removeProgress()
{
    // The order matters: the controller lets go of the bar before it is deleted, so that it cannot
    // report into freed memory. Then the toolbar is laid out without the item, and the bar is
    // deleted if it has not already gone along with it.
    if (m_dounloadController)
        m_dounloadController->setDownloadProgress(nullptr);
    if (!m_progressItem)
        return;
    m_progressItem.reset();
    adjustToolbarButtons(Application::sharedApplication().statusBarOrientation());
    if (m_progress)
        delete m_progress.data();
}

void WebDAVDounloadViewController::cancelDownload()
{
    if (m_dounloadController)
        m_dounloadController->cancel();
    removeProgress();
}

void WebDAVDounloadViewController::downloadControllerDonwloadDidFinish(QMDownloadControllerBase &controller, const QString &)
{
    // Held from here on: fileLoaded takes the title from it, printing hands it to the host, and
    // setDounloadController compares it with the controller's file.
    m_shownFile = controller.contentFile();
    const QString path = controller.contentPath();
    if (isArchivePath(path)) {
        // The archive's name has to be the title at this point, since takeExtractedTitle looks for
        // it after the import and doUnzipAddPopover derives the folder name from it.
        m_titleString = QFileInfo(path).fileName();
        removeProgress();
        showUnzipPrompt(path);
        return;
    }
    removeProgress();
    if (const BarButtonItemPtr button = printButton(); button && Device::isPad())
        button->setEnabled(false);
    showFile(QUrl::fromLocalFile(path));
}

// A server's error status is told in its words; any other failure (a server
// that stopped mid-download, a network or file failure) with what failed.
// A sign-in the person cancelled says nothing more.
void WebDAVDounloadViewController::downloadControllerDownloadFaildWithError(QMDownloadControllerBase &, const Error &error)
{
    removeProgress();
    resetActivityView();
    m_stopButton->setEnabled(false);
    // A code has meaning only within its domain, so both are compared; the same number elsewhere
    // may be a real failure.
    if (error.domain == URLConnection::errorDomain() && error.code == QNetworkReply::OperationCanceledError)
        return;
    const bool status = error.domain == kServerResponseErrorDomain;
    // A 404 from the server reads "not found". Otherwise the localized text is preferred, and the
    // general description fills in when that is empty. The alert has no delegate, so dismissing it
    // does not run clickedButtonAtIndex and its clean-up.
    const QString message = status              ? httpStatusText(error.code)
        : !error.localizedDescription.isEmpty() ? error.localizedDescription
                                                : error.description();
    (new AlertView(text(status ? "WebDAV_Invalid_Server_Title" : "Viewer_DownloadFailed_Title"), message, nullptr,
                   QStringLiteral("OK")))
        ->show();
}

void WebDAVDounloadViewController::doStop()
{
    cancelDownload();
    resetActivityView();
}

// Archives -----------------------------------------------------------------------

void WebDAVDounloadViewController::showUnzipPrompt(const QString &archivePath)
{
    // Kept because the answer comes later, and the bookmark editor needs the path after that.
    m_archivePath = archivePath;
    // Cancel is button 0 and OK button 1, the index clickedButtonAtIndex tests for.
    auto *alert = new AlertView(QFileInfo(archivePath).fileName(), text("Unzip message"), this, QStringLiteral("Cancel"),
                                {QStringLiteral("OK")});
    alert->setTag(UnzipAlert);
    alert->show();
}

void WebDAVDounloadViewController::clickedButtonAtIndex(AlertView *alert, int index)
{
    // An answer to an alert that has this viewer as delegate ends the import in hand. An alert
    // that should leave the import alone must therefore be given no delegate, as showSkippedAlert
    // does.
    if (m_import) {
        m_import->cancel();
        m_import.reset();
    }
    if (alert->tag() == UnzipAlert && index == 1 && !m_archivePath.isEmpty())
        extractArchive(m_archivePath);
    // The wrong-password alert leads back to the prompt, provided the file on show still needs its
    // password and has not been opened.
    if (alert->tag() == WrongOpeningPasswordAlert && m_needsPassword && !m_pages.isOpen())
        askForPassword(OpeningPassword);
    m_stopButton->setEnabled(false);
    removeProgress();
}

void WebDAVDounloadViewController::extractArchive(const QString &archivePath)
{
    m_import = std::make_unique<ArchiveImport>(archivePath);
    const QPointer<WebDAVDounloadViewController> self(this);
    // When there are files, m_import stays alive while the editor is up, until
    // bookMarkZipTerminate or bookMarkZipCancel releases it.
    m_import->extract([self](bool hasFiles) {
        if (!self)
            return;
        if (hasFiles) {
            self->doUnzipAddPopover();
            return;
        }
        // Reads m_import, so it must come before the reset.
        self->showSkippedAlert();
        self->m_import.reset();
    });
}

void WebDAVDounloadViewController::showSkippedAlert()
{
    // The caller must still hold m_import. An empty message means there is nothing to tell.
    const ArchiveSkippedAlert skipped = m_import->skippedAlert();
    if (skipped.message.isEmpty())
        return;
    (new AlertView(skipped.title, skipped.message, nullptr, QStringLiteral("OK")))->show();
}

// The bookmark editor names the folder the archive goes into; it calls back
// to fill it (before it saves the tree) or to drop the extraction.
void WebDAVDounloadViewController::doUnzipAddPopover()
{
    auto editor = std::make_shared<AddBookMarkController>(AddBookMarkController::UnzipMode, false);
    if (m_bookmarkArray)
        editor->setCurrentBookmarkArray(m_bookmarkArray);
    // Suggests the archive's name without its last suffix: "photos.zip" gives "photos", and
    // "a.tar.zip" gives "a.tar".
    editor->setWebTitle(QFileInfo(m_titleString).completeBaseName());
    editor->setUrlString(m_archivePath);
    editor->setTmpFileMode(false);
    const QPointer<WebDAVDounloadViewController> self(this);
    editor->setUnzipHandlers(
        [self](const WebBookMarkNodePtr &folder) {
            if (self)
                self->bookMarkZipTerminate(folder);
        },
        [self] {
            if (self)
                self->bookMarkZipCancel();
        });
    auto nav = std::make_shared<NavigationController>(editor);
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    if (Device::isPad()) {
        // The list's popover goes away before the sheet is presented over the viewer.
        hidePopoverFromSplit();
        nav->setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
        nav->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    }
    presentViewController(nav, true);
}

void WebDAVDounloadViewController::bookMarkZipTerminate(const WebBookMarkNodePtr &folder)
{
    // The import may have been dropped while the editor was open; then there is nothing to add.
    if (!m_import)
        return;
    const QPointer<WebDAVDounloadViewController> self(this);
    // The import is passed by reference, so m_import has to stay until one of the two callbacks
    // below releases it.
    addArchiveFiles(
        *m_import, navigationController() ? navigationController()->view() : view(), folder,
        [self](const QString &shown) {
            if (!self || !self->m_import)
                return;
            // The last name and the skipped files are read from the import, so both come before
            // the reset. showFile needs the name afterwards for the title.
            self->m_lastExtractedName = self->m_import->lastFileName();
            self->showSkippedAlert();
            self->m_import.reset();
            // No path means there is no file to show, so the viewer keeps what it has.
            if (shown.isEmpty())
                return;
            // Lets go of the downloaded archive. If it were still held, fileLoaded would keep the
            // archive's own name instead of leaving room for the extracted file's.
            self->m_shownFile.reset();
            self->m_urlString = shown;
            self->showFile(QUrl::fromLocalFile(shown));
        },
        [self] {
            if (self)
                self->m_import.reset();
        });
}

void WebDAVDounloadViewController::bookMarkZipCancel()
{
    // The editor was cancelled, so the extraction is called off before the import is released.
    if (m_import)
        m_import->cancel();
    m_import.reset();
}

} // namespace tw
