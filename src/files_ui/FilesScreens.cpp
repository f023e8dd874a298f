/*
 * Registers gallery entries that show the file screens with made-up content. Each entry is a
 * factory returning a navigation controller around the screen, with a sample file first written
 * under the temporary folder where one is needed. The text file's entry also passes viewerLoaded,
 * which tells when its page has finished loading.
 */
#include "files_ui/FilesScreens.h"

#include "files_ui/NetworkStrageViewController.h"
#include "web/ui/TWPDFView.h"
#include "files_ui/WebDAVDounloadViewController.h"
#include "platform/core/AppHome.h"
#include "platform/core/Device.h"
#include "platform/graphics/CGContext.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/ui/NavigationController.h"
#include "webdav/QMDownloadControllerBase.h"
#include "webdav/ui/WebDAVScreens.h"

#include <QFile>
#include <QFileInfo>

namespace tw {

namespace {

// The file viewer on gallery files (no network): a text file, a kind it
// cannot show, a download under way, and a PDF page on its own.
QString galleryViewerFile(const QString &name, const QByteArray &bytes)
{
    const QString path = AppHome::tmp() + u'/' + name;
    QFile file(path);
    // WriteOnly empties an existing file, so building a screen again replaces its sample instead
    // of adding to it.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

std::shared_ptr<NavigationController> viewerOn(const QString &path)
{
    auto viewer = std::make_shared<WebDAVDounloadViewController>();
    viewer->setUrlString(path);
    viewer->setTitleString(QFileInfo(path).fileName());
    return std::make_shared<NavigationController>(viewer);
}

// The casts check nothing at run time, so this fits just the screens made by viewerOn: a
// navigation controller with the file viewer on top. An empty URL counts as not loaded, because a
// web view that has not started is not loading either.
bool viewerLoaded(ViewController &navigation)
{
    auto *nav = static_cast<NavigationController *>(&navigation);
    auto *viewer = static_cast<WebDAVDounloadViewController *>(nav->topViewController());
    return viewer->webView() && !viewer->webView()->isLoading() && !viewer->webView()->url().isEmpty();
}

// A download that stays where the gallery shows it: no transfer.
class GalleryDownload : public QMDownloadControllerBase {};

// A one-page PDF drawn for the page view.
const PDFDocument &galleryPDF()
{
    // Drawn once and kept for the life of the program, since the page view is given its address.
    // The context is closed before the file is opened, so the reader meets a finished PDF.
    static const std::unique_ptr<PDFDocument> pdf = [] {
        const QString path = AppHome::tmp() + QStringLiteral("/gallery-page.pdf");
        if (auto ctx = CGContext::createPDF(path, CGRectMake(0, 0, 300, 200))) {
            ctx->beginPage();
            ctx->setFillColor(0.1f, 0.3f, 0.6f, 1);
            ctx->fillRect(CGRectMake(30, 30, 240, 60));
            ctx->setFillColor(0, 1);
            ctx->fillRect(CGRectMake(30, 120, 100, 50));
            ctx->endPage();
            ctx->close();
        }
        return PDFDocument::open(path);
    }();
    return *pdf;
}

} // namespace

void registerFilesScreens(ScreenGallery &gallery)
{
    gallery.add(
        QStringLiteral("file-viewer"),
        [] { return viewerOn(galleryViewerFile(QStringLiteral("Tide tables.txt"), "High water 06:12\nLow water 12:30\n")); },
        viewerLoaded);
    gallery.add(QStringLiteral("file-viewer-cannot-show"), [] {
        return viewerOn(
            galleryViewerFile(QStringLiteral("Budget.ods"),
                              QByteArray("PK\x03\x04", 4) + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"));
    });
    gallery.add(QStringLiteral("file-viewer-download"), [] {
        auto download = std::make_shared<GalleryDownload>();
        auto viewer = std::make_shared<WebDAVDounloadViewController>();
        viewer->setTitleString(QStringLiteral("Harbour map.pdf"));
        viewer->setDounloadController(download);
        download->setDelegate(viewer.get());
        auto nav = std::make_shared<NavigationController>(viewer);
        // The viewer's view is asked for before the bar is looked up, with its result unused. A
        // null bar is passed over; otherwise it is set to 40 percent by hand, as there is no
        // transfer to move it.
        viewer->view();
        if (QMDownloadProgressBar *bar = download->downloadProgress())
            bar->setProgress(0.4f);
        return nav;
    });
    gallery.add(QStringLiteral("pdf-page-view"), [] {
        auto screen = std::make_shared<ViewController>();
        screen->setTitle(QStringLiteral("Page 1"));
        auto *page = new TWPDFView(Device::applicationFrame(), &galleryPDF(), 1);
        screen->setView(page);
        return std::make_shared<NavigationController>(screen);
    });
    gallery.add(QStringLiteral("storage-home"), [] {
        // Called before the controller is made, so what it sets up is in place when loadView reads
        // the account list.
        galleryAccounts();
        return std::make_shared<NavigationController>(std::make_shared<NetworkStrageViewController>());
    });
}

} // namespace tw
