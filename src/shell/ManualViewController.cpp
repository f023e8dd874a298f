/*
 * Shows a PDF manual from a cached copy and fetches a new copy first when manualDownloadDue asks
 * for one. Once the view has loaded, control goes either straight to showCopy or through
 * startDownload, whose reply ends in downloadArrived; from there showCopy or downloadFailed
 * decides what the user sees. The object in m_download stands for the fetch in flight, and m_pages
 * decides whether the toolbar shows. Both paths draw into view() and read its bounds, so they
 * start only after loadView has run.
 */
#include "shell/ManualViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/ThreadCheck.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/ui/ActivityBGView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MessagePane.h"
#include "platform/ui/NavigationController.h"
#include "shell/ManualCache.h"

#include <QFile>

namespace tw {

ManualViewController::ManualViewController(UserDefaults &defaults, const QString &appVersion)
    : m_defaults(defaults), m_appVersion(appVersion)
{
}

ManualViewController::~ManualViewController() = default;

QString ManualViewController::filePath() const { return QUrl::fromLocalFile(manualFilePath()).toString(); }

void ManualViewController::loadView()
{
    auto *page = new View(Device::applicationFrame());
    page->setBackgroundColor(QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    setView(page);
    // Makes a new spacer at each call, since one item cannot stand in three places; the three
    // spacers spread the two page buttons evenly.
    const auto flexible = [] { return std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr); };
    setToolbarItems({flexible(), m_pages.backButton(), flexible(), m_pages.forwardButton(), flexible()});
}

void ManualViewController::viewDidLoad()
{
    TW_ASSERT_MAIN_THREAD();
    m_loadFile = manualDownloadDue(m_defaults, m_appVersion);
    if (m_loadFile)
        startDownload();
    else
        showCopy();
}

// The toolbar belongs to the navigation controller, which other screens hide and show too, so its
// state is set again at each appearance.
void ManualViewController::viewWillAppear(bool) { adjustToolbar(); }

void ManualViewController::startDownload()
{
    // A Retry starts here as well, so the old failure page goes before anything new is shown.
    removeFailure();
    const QUrl address = manualAddress(m_defaults);
    if (!address.isValid()) {
        downloadFailed(localizedString(QStringLiteral("Manual_NotHTTPS")));
        return;
    }
    const CGRect b = view()->bounds();
    // The panel starts 20 below the top and is 44 shorter than the view: in a view 460 high it
    // spans 20 to 436.
    m_overlay = ActivityBGView::busyPanel(CGRectMake(0, 20, b.size.width, b.size.height - 44));
    view()->addSubview(m_overlay);
    // The callback holds a bare this. Its context is owned by the controller, so it goes no later
    // than the controller does.
    m_download = std::make_unique<QObject>();
    fetchURL(
        address, m_download.get(), [this](const URLFetchResult &reply) { downloadArrived(reply); }, kMaxManualBytes,
        kManualTimeoutMs);
}

// The copy's first page, at once; a copy that does not open (cut, or locked
// by a password) says so and offers to fetch it again.
void ManualViewController::showCopy()
{
    std::unique_ptr<PDFDocument> pdf = PDFDocument::open(manualFilePath());
    // The null test must stay first, as the other two use pdf. Closing m_pages before
    // adjustToolbar hides the page buttons along with any manual shown earlier.
    if (!pdf || pdf->isLocked() || pdf->numberOfPages() < 1) {
        m_pages.close();
        adjustToolbar();
        showFailure(localizedString(QStringLiteral("Manual_NotOpened")));
        return;
    }
    // Ownership of the document passes to m_pages here. The toolbar is adjusted afterwards because
    // it reads m_pages.isOpen().
    m_pages.open(std::move(pdf), view(), view()->bounds());
    adjustToolbar();
    enablePrint();
}

// m_overlay is a QPointer, so it turns null once the panel is deleted, and a further call deletes
// nothing.
void ManualViewController::removeOverlay() { delete m_overlay.data(); }

void ManualViewController::userManualCancel()
{
    // Dropped before the screen closes, so no late reply reaches downloadArrived and no failure is
    // reported.
    m_download.reset();
    dismissViewControllerAnimated(true);
}

void ManualViewController::downloadArrived(const URLFetchResult &reply)
{
    // Cleared first, so isDownloading() already answers false when the copy or the failure page
    // shows. The tests below run from reply to body to storing, so keepManual sees only a body
    // that passed isPDFBody.
    m_download.reset();
    removeOverlay();
    if (!reply.ok())
        downloadFailed(reply.error);
    else if (!isPDFBody(reply.body))
        downloadFailed(localizedString(QStringLiteral("Manual_NotPDF")));
    else if (!keepManual(m_defaults, reply.body, m_appVersion))
        downloadFailed(localizedString(QStringLiteral("Manual_NotKept")));
    else
        showCopy();
}

// An older copy, when there is one, is shown under an alert that tells why
// it was not renewed; without one the page says the manual could not be
// downloaded, why, and offers to try again.
void ManualViewController::downloadFailed(const QString &why)
{
    if (QFile::exists(manualFilePath())) {
        (new AlertView(localizedString(QStringLiteral("Error.")), why, nullptr, QStringLiteral("OK")))->show();
        // This cannot loop: if the older copy does not open either, showCopy puts up the failure
        // page itself and never comes back here.
        showCopy();
        return;
    }
    showFailure(why);
}

void ManualViewController::showFailure(const QString &why)
{
    removeFailure();
    auto *page = new MessagePane(view()->bounds(), localizedString(QStringLiteral("Manual_DownloadFailed")), why);
    page->setButton(localizedString(QStringLiteral("Retry")), [this] { startDownload(); });
    view()->addSubview(page);
    m_failure = page;
}

void ManualViewController::removeFailure()
{
    if (m_failure) { // its own Retry button may be calling
        // Deletion waits for the event loop, so the page is hidden at once; clearing m_failure
        // lets showFailure put up a new page meanwhile.
        m_failure->setHidden(true);
        m_failure->deleteLater();
    }
    m_failure = nullptr;
}

void ManualViewController::webViewDidFinishLoad(WebView *) { enablePrint(); }

void ManualViewController::didFailLoadWithError(WebView *, const WebError &error)
{
    // A cancelled load was stopped on purpose, so it raises no alert.
    if (error.code == WebError::Cancelled)
        return;
    (new AlertView(localizedString(QStringLiteral("Error.")), error.description, nullptr, QStringLiteral("OK")))->show();
}

// The manual on show can be printed.
void ManualViewController::enablePrint()
{
    if (BarButtonItemPtr print = navigationItem().rightBarButtonItem())
        print->setEnabled(true);
}

// The toolbar, with its page-turning items, shows while the manual does.
void ManualViewController::adjustToolbar()
{
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(!m_pages.isOpen());
}

} // namespace tw
