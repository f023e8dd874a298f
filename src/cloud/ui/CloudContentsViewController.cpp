/*
 * Downloads the item chosen by a setter and shows the resulting file in a web view. The setter
 * stores the source together with its kind, viewDidLoad starts the download for that kind, and
 * this screen, as the delegate, hears how it ends: success loads the file, failure raises an
 * alert. Both ends go through setLoading, which keeps the application's network indicator in step
 * with m_loading.
 */
#include "cloud/ui/CloudContentsViewController.h"

#include "cloud/CloudDownloadController.h"
#include "cloud/ui/GoogleDocsContentsTableViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"

#include <QUrl>

namespace tw {

CloudContentsViewController::CloudContentsViewController() = default;

// The indicator belongs to the application and outlives the screen, so a screen closed in
// mid-download has to turn it off here.
CloudContentsViewController::~CloudContentsViewController() { setLoading(false); }

void CloudContentsViewController::setEntryBase(std::shared_ptr<GDataEntryBase> entry)
{
    m_downloadContentsType = GoogleDocsEntry;
    m_entryBase = std::move(entry);
    setTitle(m_entryBase ? GoogleDocsContentsTableViewController::entryTitle(*m_entryBase) : QString());
}

void CloudContentsViewController::setDropBoxMetaData(const DBMetadata &metadata)
{
    m_downloadContentsType = DropboxFile;
    m_dropBoxMetaData = metadata;
    setTitle(metadata.filename());
}

void CloudContentsViewController::setEvernoteNote(std::shared_ptr<EvernoteManager> manager, const QString &noteGuid,
                                                  const QString &noteTitle)
{
    setTitle(noteTitle);
    m_downloadContentsType = EvernoteNote;
    m_evernoteManager = std::move(manager);
    m_noteGuid = noteGuid;
}

void CloudContentsViewController::loadView()
{
    auto *webView = new WebView(Device::screenBounds());
    webView->setJavaScriptEnabled(false);
    m_webView = webView;
    setView(webView);
}

void CloudContentsViewController::viewDidLoad()
{
    if (startDownload())
        setLoading(true);
}

bool CloudContentsViewController::startDownload()
{
    m_downloadController = std::make_shared<CloudDownloadController>();
    switch (m_downloadContentsType) {
    case GoogleDocsEntry:
        m_destPath = CloudDownloadController::downloadPathFor(QStringLiteral("sample.pdf"));
        // The tests run left to right, so an empty path or a missing entry answers false before
        // the controller is asked for anything.
        return !m_destPath.isEmpty() && m_entryBase && m_downloadController->downloadAtPath(m_destPath, this, m_entryBase);
    case DropboxFile:
        m_destPath = CloudDownloadController::downloadPathFor(m_dropBoxMetaData.filename());
        return !m_destPath.isEmpty() && m_downloadController->downloadAtPath(m_destPath, this, m_dropBoxMetaData.path());
    case EvernoteNote:
        m_destPath = CloudDownloadController::downloadPathFor(QStringLiteral("sample.html"));
        return !m_destPath.isEmpty() && m_downloadController->downloadAtPath(m_destPath, this, m_noteGuid, m_evernoteManager);
    default:
        return false;
    }
}

void CloudContentsViewController::setLoading(bool loading)
{
    // Only a change reaches the application, so the destructor of an idle screen does not switch
    // off an indicator that another screen turned on.
    if (loading == m_loading)
        return;
    m_loading = loading;
    Application::sharedApplication().setNetworkActivityIndicatorVisible(loading);
}

void CloudContentsViewController::downloadControllerDonwloadDidFinish(QMDownloadControllerBase &, const QString &path)
{
    setLoading(false);
    // The QPointer turns null when the web view is destroyed, so a late end finds no view and
    // loads nothing.
    if (m_webView)
        m_webView->loadRequest(QUrl::fromLocalFile(path));
}

void CloudContentsViewController::downloadControllerDownloadFaildWithError(QMDownloadControllerBase &, const Error &)
{
    setLoading(false);
    auto *alert = new AlertView(QStringLiteral("Download Error..."), QString(), nullptr, QStringLiteral("OK"));
    alert->show();
}

} // namespace tw
