/*
 * Builds the cloud lists and the preview in fixed states and registers them by name with the
 * gallery. Each maker creates a screen, sets its source or title, calls view() so that the view
 * loads, and then, where the state has content, feeds it made-up data directly. The order matters,
 * because the Dropbox list and the preview read their source while loading. The finished screen is
 * wrapped in a navigation controller.
 */
#include "cloud/ui/CloudScreens.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/CloudDownloadController.h"
#include "cloud/ui/CloudContentsViewController.h"
#include "cloud/ui/DropboxContentsTableViewController.h"
#include "cloud/ui/GoogleDocsContentsTableViewController.h"
#include "gdata/GDataFeedBase.h"
#include "platform/json/DBJson.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

#include <QFile>

namespace tw {

namespace {

ViewControllerPtr inNavigation(ViewControllerPtr screen) { return std::make_shared<NavigationController>(std::move(screen)); }

// A Dropbox folder as the service lists it: folders and files mixed.
DBMetadata dropboxFolder(bool empty)
{
    const QByteArray contents = empty ? QByteArray() : R"({"path": "/Harbour/Tides.pdf", "is_dir": false, "size": "2.4 MB"},
        {"path": "/Harbour/Charts", "is_dir": true, "size": "0 bytes"},
        {"path": "/Harbour/Moorings.xls", "is_dir": false, "size": "48.2 KB"},
        {"path": "/Harbour/Photos 2026", "is_dir": true, "size": "0 bytes"},
        {"path": "/Harbour/Berth.JPG", "is_dir": false, "size": "912.0 KB"},
        {"path": "/Harbour/notes.txt", "is_dir": false, "size": "912 bytes"})";
    // With empty set, the text ends in "contents": [], which is a listed folder without entries
    // rather than one that has no contents field.
    const auto value = JSONValue(QByteArray(R"({"path": "/Harbour", "is_dir": true, "contents": [)") + contents + "]}");
    return DBMetadata(value ? value->toObject() : JsonObject());
}

ViewControllerPtr dropboxScreen(const QString &path, std::optional<DBMetadata> listing)
{
    auto screen = std::make_shared<DropboxContentsTableViewController>();
    screen->setDataPath(path);
    screen->view();
    // Without a listing nothing is delivered and the rows stay as loading left them. The client
    // may be null because the screen does not use that argument.
    if (listing)
        screen->restClientLoadedMetadata(nullptr, *listing);
    return inNavigation(screen);
}

QString docsEntry(const char *kind, const char *title)
{
    // %2 fills term and label alike: "pdf" gives a term ending in #pdf and the label pdf. The
    // values go in without XML escaping, so a title here must not contain & or <.
    return QStringLiteral("<entry><title>%1</title><category scheme=\"http://schemas.google.com/g/2005#kind\" "
                          "term=\"http://schemas.google.com/docs/2007#%2\" label=\"%2\"/></entry>")
        .arg(QLatin1String(title), QLatin1String(kind));
}

// A document list folder: folders, documents of each kind, and a table that stays hidden.
std::shared_ptr<GDataFeedBase> docsFeed()
{
    QString entries;
    const struct {
        const char *kind, *title;
    } rows[] = {{"folder", "Harbour"},       {"document", "Tide notes"}, {"table", "Hidden table"},
                {"spreadsheet", "Moorings"}, {"folder", "Charts"},       {"presentation", "Season briefing"},
                {"pdf", "Berth plan.pdf"},   {"drawing", "Slipway"}};
    for (const auto &row : rows)
        entries += docsEntry(row.kind, row.title);
    const QString xml =
        QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Documents</title>%1</feed>").arg(entries);
    return GDataFeedBase::feedWithXMLData(xml.toUtf8());
}

ViewControllerPtr docsScreen(bool listed)
{
    auto screen = std::make_shared<GoogleDocsContentsTableViewController>();
    if (listed) {
        screen->setResourceID(QStringLiteral("folder:harbour"));
        screen->setNavbarTitle(QStringLiteral("Harbour"));
    } else {
        screen->setNavbarTitle(CloudContentsUtillity::titleAtStrageIndex(kCloudStrageGoogleDocs));
    }
    screen->view();
    if (listed)
        screen->showFeed(docsFeed());
    return inNavigation(screen);
}

// The preview with a downloaded page shown.
ViewControllerPtr previewScreen()
{
    auto screen = std::make_shared<CloudContentsViewController>();
    const auto value = JSONValue(QByteArray(R"({"path": "/Harbour/Tide notes.html", "is_dir": false})"));
    screen->setDropBoxMetaData(DBMetadata(value ? value->toObject() : JsonObject()));
    screen->view();
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("Tide notes.html"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("<html><body><h1>Tide notes</h1><p>High water 12:40, low water 18:55.</p></body></html>");
    // Closed before the callback below, so that the buffered text is in the file when the web view
    // reads it.
    file.close();
    CloudDownloadController shown;
    // The callback ignores its controller, so a local one serves as the argument and may end with
    // this function; only the path matters.
    screen->downloadControllerDonwloadDidFinish(shown, path);
    return inNavigation(screen);
}

bool previewLoaded(ViewController &screen)
{
    auto *navigation = qobject_cast<NavigationController *>(&screen);
    auto *preview = navigation ? qobject_cast<CloudContentsViewController *>(navigation->topViewController()) : nullptr;
    // A view that has yet to begin is not loading either, so its address must be set as well
    // before the page counts as loaded.
    return preview && preview->webView() && !preview->webView()->isLoading() && !preview->webView()->url().isEmpty();
}

} // namespace

void registerCloudScreens(ScreenGallery &gallery)
{
    gallery.add("dropbox-signed-out", [] { return dropboxScreen(QStringLiteral("/"), std::nullopt); });
    gallery.add("dropbox-folder", [] { return dropboxScreen(QStringLiteral("/Harbour"), dropboxFolder(false)); });
    gallery.add("dropbox-empty-folder", [] { return dropboxScreen(QStringLiteral("/Harbour"), dropboxFolder(true)); });
    gallery.add("google-docs-signed-out", [] { return docsScreen(false); });
    gallery.add("google-docs-folder", [] { return docsScreen(true); });
    // Only the preview passes a readiness test, since its web view may still be loading when the
    // maker returns.
    gallery.add("cloud-preview", previewScreen, previewLoaded);
}

} // namespace tw
