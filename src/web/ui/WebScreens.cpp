/*
 * Registers named gallery entries for the browser, the bookmark and saved-file trees, their editor
 * and the document lists. Each entry has a builder that returns a screen inside a navigation
 * controller, and the browser entries add a function that tells when the screen is ready. Builders
 * for the trees and the editor call galleryTrees first, which replaces the stored trees and
 * reloads the live ones, and only then read nodes from them. Those fixtures are shared, and
 * several functions pick nodes by position, so the order of the fixture lists matters.
 */
#include "web/ui/WebScreens.h"

#include "platform/core/AppHome.h"
#include "platform/core/Device.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "web/WebBookMarkManager.h"
#include "web/ui/DocumentsMainTableViewController.h"
#include "web/ui/DocumentsTableViewController.h"
#include "web/ui/AddBookMarkController.h"
#include "web/ui/TWWebViewController.h"
#include "web/ui/WebBookMarkController.h"
#include "web/ui/WebBookMarkListController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tw {

namespace {

// A page of the browser's gallery, drawn from a file: no network.
const char *kGalleryPage = "<html><head><title>Tidewren</title><meta name=viewport content='width=device-width'></head>"
                           "<body style='font-family: sans-serif; margin: 24px'>"
                           "<h2>Printing from the browser</h2><p>Any page shown here prints with the Print button.</p>"
                           "<p><a href='#'>A link</a></p></body></html>";

// The casts are unchecked: navigation must be a NavigationController with a TWWebViewController on
// top. The address test is needed because a view that has not begun its first load is not loading
// either.
bool browserPageLoaded(ViewController &navigation)
{
    auto *nav = static_cast<NavigationController *>(&navigation);
    auto *browser = static_cast<TWWebViewController *>(nav->topViewController());
    return browser->webView() && !browser->isLoading() && !browser->webView()->url().isEmpty();
}

// The browser opening a file of the private tmp/ folder (the gallery page, written first).
ViewControllerPtr galleryBrowser(const QString &fileName)
{
    const QString path = AppHome::tmp() + u'/' + fileName;
    // The same HTML is written whatever the file is called, so "photos-2026.zip" is an archive in
    // name only. An existing file is overwritten.
    QFile page(path);
    if (page.open(QIODevice::WriteOnly))
        page.write(kGalleryPage);
    // Closing flushes the page to disk before the browser is given its address.
    page.close();
    auto browser = std::make_shared<TWWebViewController>();
    browser->setClipMode(true);
    browser->setUrlString(QUrl::fromLocalFile(path).toString());
    browser->setTitleString(QStringLiteral("Tidewren"));
    return std::make_shared<NavigationController>(browser);
}

void registerBrowser(ScreenGallery &gallery)
{
    gallery.add(
        QStringLiteral("browser"), [] { return galleryBrowser(QStringLiteral("gallery-page.html")); }, browserPageLoaded);
}

// Builds one entry in the stored form. As used below, kind 0 is the history folder, 1 a folder, 2
// a bookmark and 4 a saved file. The object is a list of children for 0 and 1, an address for 2,
// and a map of two file names for 4.
QVariantMap node(int kind, const QString &name, const QVariant &object)
{
    return {{"Kind", kind}, {"Name", name}, {"Object", object}};
}

// Makes the tree entry alone. No stored copy is written under savedName.
QVariantMap savedFile(const QString &name, const QString &savedName)
{
    return node(4, name, QVariantMap{{"File Name", name}, {"Saved Name", savedName}});
}

// A bookmark's page: on loopback where nothing listens, so that a bookmark
// opened from the gallery fails at once and nothing leaves the machine.
QString galleryAddress(const char *path) { return QStringLiteral("http://127.0.0.1:9/") + QLatin1String(path); }

// Both trees with a few levels, as the gallery's fixture state.
void galleryTrees()
{
    // Positions count in both lists. treeScreen opens the first element as the history, and editor
    // takes element 1 as its folder, so a new entry must not be put before "Travel" or "Invoices".
    const QVariantMap history = node(
        0, "History", QVariantList{node(2, "Weather", galleryAddress("weather")), node(2, "News", galleryAddress("news/today"))});
    const QVariantList bookmarks{
        history,
        node(1, "Travel",
             QVariantList{node(2, "Timetables", galleryAddress("rail")),
                          node(1, "Maps", QVariantList{node(2, "City map", galleryAddress("maps"))})}),
        node(1, "Recipes", QVariantList{}),
        node(2, "Library catalogue", galleryAddress("library/search")),
    };
    const QVariantList files{
        node(0, "History", QVariantList{}),
        node(1, "Invoices", QVariantList{savedFile("March.pdf", "00000002.pdf")}),
        savedFile("Boarding pass.pdf", "00000001.pdf"),
        savedFile("Menu.html", "00000003.html"),
    };
    UserDefaults &defaults = UserDefaults::standard();
    // Whatever the standard defaults held under these two keys is replaced.
    defaults.setObject(bookmarks, "Bookmarks");
    defaults.setObject(files, "File Lists");
    // The live trees do not follow the defaults by themselves here, so both are reloaded. Callers
    // take root() after this, not before.
    WebBookMarkTree::bookmarks().reload();
    WebBookMarkTree::fileLists().reload();
}

QString galleryFile(const QString &name)
{
    const QString path = AppHome::tmp() + u'/' + name;
    QFile file(path);
    // A file already there is left as it is. A new one holds just a PDF header line, so it has the
    // signature of a PDF but no pages.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("%PDF-1.4\n");
    return path;
}

ViewControllerPtr inNavigation(ViewControllerPtr screen) { return std::make_shared<NavigationController>(std::move(screen)); }

// Opens a tree at its top level or, with history set, one level down with the top level beneath
// it, so that Back has somewhere to go.
ViewControllerPtr treeScreen(bool bookmarkMode, bool history)
{
    galleryTrees();
    WebBookMarkTree &tree = WebBookMarkTree::forMode(bookmarkMode);
    auto top = std::make_shared<WebBookMarkController>(tree, tree.root());
    top->setTitle(bookmarkMode ? "Bookmarks" : "File Lists");
    if (!history)
        return inNavigation(top);
    // The history is the first element in both fixture trees, and its children form the level
    // shown.
    auto level = std::make_shared<WebBookMarkController>(tree, tree.root()->front()->object.children);
    level->setTitle("History");
    level->setIsHistory(true);
    auto nav = std::make_shared<NavigationController>(top);
    // Pushed without animation, so the stack is already complete when the builder returns.
    nav->pushViewController(level, false);
    return nav;
}

// Fills the editor's fields to suit the mode before the screen goes into its navigation
// controller. Only the modes that work inside an existing folder are given an array.
ViewControllerPtr editor(int mode, bool bookmarkMode)
{
    galleryTrees();
    WebBookMarkTree &tree = WebBookMarkTree::forMode(bookmarkMode);
    auto screen = std::make_shared<AddBookMarkController>(mode, bookmarkMode);
    // Element 1 is "Travel" in the bookmark tree but "Invoices" in the saved-file tree.
    const WebBookMarkArrayPtr travel = tree.root()->at(1)->object.children;
    switch (mode) {
    case AddBookMarkController::AddMode:
        if (bookmarkMode) {
            screen->setWebTitle("Timetables and fares");
            screen->setUrlString("https://rail.example/fares?from=north");
        } else {
            // A local file: the copy the editor saves when it closes needs no network.
            screen->setWebTitle("Boarding pass");
            screen->setUrlString(galleryFile("Boarding pass.pdf"));
            screen->setTmpFileMode(true);
        }
        break;
    case AddBookMarkController::EditEntryMode:
    case AddBookMarkController::EditFolderMode: {
        // "Travel" holds the bookmark "Timetables" at 0 and the folder "Maps" at 1. "Invoices" has
        // a single child, so EditFolderMode works with the bookmark tree alone.
        const int index = mode == AddBookMarkController::EditEntryMode ? 0 : 1;
        screen->setCurrentBookmarkArray(travel);
        screen->setIndex(index);
        screen->setWebTitle(travel->at(size_t(index))->name);
        screen->setObject(travel->at(size_t(index))->object);
        break;
    }
    case AddBookMarkController::UnzipMode:
        // The title is the archive's name without its extension. No such file is created for this
        // entry.
        screen->setWebTitle("photos-2026");
        screen->setUrlString("photos-2026.zip");
        break;
    default:
        screen->setCurrentBookmarkArray(travel);
        break;
    }
    return inNavigation(screen);
}

// The browser on the gallery page, with what a tap on one of its toolbar
// buttons opens once the page is shown: the bookmark list, the saved-file
// list, or the add editor (pad: in the popover; phone: presented).
void registerBrowserLists(ScreenGallery &gallery)
{
    using Action = void (TWWebViewController::*)();
    const struct {
        const char *name;
        Action action;
    } states[] = {
        {"browser-bookmarks", &TWWebViewController::doBookMark},
        {"browser-saved-files", &TWWebViewController::doFileList},
        {"browser-add-bookmark", &TWWebViewController::doAdd},
    };
    for (const auto &state : states) {
        // Copied into a local so that the lambda below holds the pointer by value. The gallery may
        // call it after this loop and its array are gone, when a reference to state would dangle.
        const Action action = state.action;
        gallery.add(
            QString::fromLatin1(state.name),
            [] {
                galleryTrees();
                return galleryBrowser(QStringLiteral("gallery-page.html"));
            },
            [action](ViewController &navigation) {
                // The button is not pressed until the page is there. Until then the answer is "not
                // ready".
                if (!browserPageLoaded(navigation))
                    return false;
                auto *browser =
                    static_cast<TWWebViewController *>(static_cast<NavigationController *>(&navigation)->topViewController());
                // This function can be called many times for one screen, and the mark makes the
                // action run once. It sits on the navigation object, not in the lambda, so a newly
                // built screen starts unmarked.
                if (!navigation.property("opened").toBool()) {
                    navigation.setProperty("opened", true);
                    (browser->*action)();
                }
                // Ready means that whatever the action opened has also finished moving.
                return !View::isAnyViewAnimating();
            });
    }
    // A start address that is an archive: the browser asks before importing it.
    gallery.add(
        QStringLiteral("browser-zip-prompt"), [] { return galleryBrowser(QStringLiteral("photos-2026.zip")); },
        [](ViewController &) { return !AlertView::visibleAlerts().isEmpty() && !View::isAnyViewAnimating(); });
}

void registerBookmarkScreens(ScreenGallery &gallery)
{
    gallery.add("bookmarks", [] { return treeScreen(true, false); });
    gallery.add("bookmarks-history", [] { return treeScreen(true, true); });
    gallery.add("saved-files", [] { return treeScreen(false, false); });
    // Row 2 starts with the check mark. The first null leaves no folder out of the list, and the
    // second means there is no callback, which the picker tests for when it closes.
    gallery.add("bookmark-folder-picker", [] {
        galleryTrees();
        return inNavigation(
            std::make_shared<WebBookMarkListController>(WebBookMarkTree::bookmarks().root(), true, 2, nullptr, nullptr));
    });
    gallery.add("bookmark-editor-add", [] { return editor(AddBookMarkController::AddMode, true); });
    gallery.add("bookmark-editor-save-file", [] { return editor(AddBookMarkController::AddMode, false); });
    gallery.add("bookmark-editor-new-folder", [] { return editor(AddBookMarkController::NewFolderMode, true); });
    gallery.add("bookmark-editor-entry", [] { return editor(AddBookMarkController::EditEntryMode, true); });
    gallery.add("bookmark-editor-folder", [] { return editor(AddBookMarkController::EditFolderMode, true); });
    gallery.add("bookmark-editor-unzip", [] { return editor(AddBookMarkController::UnzipMode, false); });
}

// A Documents folder as a person fills it: files, a sub-folder and the Inbox.
QString galleryDocuments()
{
    // cleanPath removes a trailing slash, so the joined paths below have exactly one separator.
    const QString root = QDir::cleanPath(AppHome::documents());
    for (const char *name :
         {"Inbox/Handed over.pdf", "Trip/Boarding pass.pdf", "Minutes.txt", "Budget.xls", "Brochure.pdf", "Photo.jpg"}) {
        const QString path = root + u'/' + QLatin1String(name);
        // Creates "Inbox" and "Trip" when needed, since opening a file for writing does not create
        // its folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Files already present keep their contents. New ones all get the same short text,
        // whatever their extension.
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("gallery");
    }
    return root;
}

void registerDocumentsLists(ScreenGallery &gallery)
{
    // Writes no files of its own, unlike "documents-folder", which fills the folder before showing
    // it.
    gallery.add("documents", [] { return inNavigation(std::make_shared<DocumentsMainTableViewController>()); });
    gallery.add("documents-folder", [] {
        auto folder = std::make_shared<DocumentsTableViewController>();
        folder->setRoot(galleryDocuments());
        return inNavigation(folder);
    });
}

} // namespace

// Registering writes no fixtures itself: that work sits inside the builders passed to the gallery.
void registerWebScreens(ScreenGallery &gallery)
{
    registerBrowser(gallery);
    registerBookmarkScreens(gallery);
    registerBrowserLists(gallery);
    registerDocumentsLists(gallery);
}

} // namespace tw
