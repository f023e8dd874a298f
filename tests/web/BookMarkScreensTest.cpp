// The tree screens, the folder picker and the editor in both idioms, driven
// as a person drives them: taps, typing and drags at the views' places.
#include "web/WebBookMarkTestSupport.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "stores/WebFileManager.h"
#include "support/ClickDriver.h"
#include "support/TestSupport.h"
#include "web/ui/AddBookMarkController.h"
#include "web/ui/WebBookMarkController.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>

namespace tw {
namespace {

using test::bookmarkMap;
using test::folderMap;
using test::savedFileMap;

// The sign on a row's delete control while a list is edited; tapping it brings up the row's
// "Delete" button.
const QString kDeleteControl = QStringLiteral("\u2296");

QStringList names(const WebBookMarkArray &array)
{
    QStringList list;
    for (const WebBookMarkNodePtr &node : array)
        list << node->name;
    return list;
}

// Opens a new UserDefaults on the settings path at each call instead of asking standard(), so a
// change counts only once it has reached the file.
QVariantList stored(const char *key)
{
    UserDefaults probe(UserDefaults::standard().path());
    return probe.arrayForKey(key);
}

// A saved copy made through the editor, and what should come of it.
struct SavedCopyCase {
    // A path when localFile is set, otherwise a web address.
    QString source;
    bool localFile;
    QString shownName; // the grey row
    QByteArray body; // empty: the source cannot be read
    // Compared with its case kept, after a dot; not looked at when body is empty.
    QString extension;
};

// Each test runs once for each idiom. Tests of the tree screens go through showTree and then use
// nav; tests of the editor call presentEditor, set it up, and then call showPresentedEditor, which
// shows it over base.
class BookMarkScreens : public test::BookMarkStoreTest, public ::testing::WithParamInterface<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        test::BookMarkStoreTest::SetUp();
        // The idiom and orientation are set before the window is made, so that no view in it is
        // laid out for those of an earlier test.
        Device::setIdiom(GetParam());
        Device::setOrientation(UIInterfaceOrientation::Portrait);
        window = std::make_unique<Window>();
        window->makeKeyWindow();
    }
    void TearDown() override
    {
        // Lets running animations end before the window they draw in is destroyed.
        person.waitForStillScreen();
        window.reset();
        // The idiom belongs to the whole process, so it is put back for tests that do not set one.
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
    }

    // The top level of a tree, as the browser opens it.
    WebBookMarkController &showTree(bool bookmarkMode)
    {
        // A second call in one test builds a new screen and a new navigation, so the person starts
        // from the top level again. Only the first handler is given; it notes the address in
        // opened instead of loading a page.
        WebBookMarkTree &tree = WebBookMarkTree::forMode(bookmarkMode);
        auto top = std::make_shared<WebBookMarkController>(tree, tree.root());
        top->setTitle(bookmarkMode ? "Bookmarks" : "File Lists");
        top->setHandlers({[this](const QString &url) { opened << url; }, nullptr, nullptr});
        nav = std::make_shared<NavigationController>(top);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        person.settle();
        return *top;
    }

    // The editor presented modally in its own navigation, as the browser presents it.
    AddBookMarkController &presentEditor(int mode, bool bookmarkMode)
    {
        // Only builds the editor. The caller sets its title, address or folder through the
        // returned reference, which editorScreen keeps valid, and then shows it.
        base = std::make_shared<ViewController>();
        window->setRootViewController(base);
        window->makeKeyAndVisible();
        auto editor = std::make_shared<AddBookMarkController>(mode, bookmarkMode);
        editorScreen = editor;
        return *editor;
    }
    void showPresentedEditor()
    {
        base->presentViewController(std::make_shared<NavigationController>(editorScreen), false);
        person.settle();
    }

    // Null when the screen on top is not a tree screen. It needs nav, so a test calls it only
    // after showTree or after making nav itself.
    WebBookMarkController *topTreeScreen() const { return qobject_cast<WebBookMarkController *>(nav->topViewController()); }
    // Counts rows as the table shows them: in the bookmark tree row 0 is History, while the
    // saved-file tree leaves its first entry out.
    TableViewCell *cellAt(int row) const
    {
        return topTreeScreen()->myTableView()->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0));
    }

    void saveCopyThroughEditor(const SavedCopyCase &c);

    std::unique_ptr<Window> window;
    std::shared_ptr<NavigationController> nav;
    // An empty screen for the editor to be presented over.
    ViewControllerPtr base;
    std::shared_ptr<AddBookMarkController> editorScreen;
    test::ClickDriver person;
    // The addresses that tree screens asked to open, oldest first.
    QStringList opened;
};

// The saved-file tree hides its placeholder; deleting a folder deletes every
// stored copy below it, and deleting row 0 deletes the first saved file.
TEST_P(BookMarkScreens, SavedFilesHideThePlaceholderAndDeleteTheirCopies)
{
    // Real files, so that the test can look for them on disk: 0 to 2 go below Trip, one of them a
    // folder deeper, 3 is Alpha's and 4 is Beta's.
    QStringList copies;
    for (int i = 0; i < 5; ++i)
        copies << WebFileManager::saveFile("bytes", "pdf");
    const auto exists = [](const QString &name) { return QFile::exists(WebFileManager::saveDir() + "/" + name); };
    test::storeTrees(QVariant(),
                     QVariantList{
                         QVariantMap{{"Kind", 0}, {"Name", "History"}, {"Object", QVariantList{}}},
                         folderMap("Trip",
                                   {savedFileMap("Ticket", "t.pdf", copies[0]), savedFileMap("Hotel", "h.pdf", copies[1]),
                                    folderMap("Maps", {savedFileMap("Map", "m.pdf", copies[2])})}),
                         savedFileMap("Alpha", "a.pdf", copies[3]),
                         savedFileMap("Beta", "b.pdf", copies[4]),
                     });
    showTree(false);
    // Four entries are stored and three shown. Row 0 is thus entry 1 of the array, and a deletion
    // that forgot this shift would take the placeholder.
    EXPECT_EQ(topTreeScreen()->myTableView()->numberOfRowsInSection(0), 3);
    EXPECT_FALSE(person.sees("History"));
    ASSERT_TRUE(person.sees("Trip"));

    ASSERT_TRUE(person.tap("Edit"));
    for (const char *gone : {"Trip", "Alpha"}) {
        // The first control belongs to Trip in the first round and to Alpha in the second. That
        // holds only once the deleted row has gone, hence the wait at the end of each round.
        ASSERT_TRUE(person.tapNth(kDeleteControl, 0));
        ASSERT_TRUE(person.tap("Delete"));
        ASSERT_TRUE(person.untilGone(gone)) << gone;
    }
    // Copy 2 lies in Maps, inside Trip, so its absence shows that the deletion went below the
    // first level.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(exists(copies[i])) << i;
    EXPECT_TRUE(exists(copies[4]));
    const QVariantList files = stored("File Lists");
    // The placeholder and Beta are left, the placeholder still first.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].toMap().value("Kind").toInt(), 0);
    EXPECT_EQ(files[1].toMap().value("Name").toString(), "Beta");
}

TEST_P(BookMarkScreens, ADropOnTheHistoryRowLandsBelowIt)
{
    // No History is stored here, yet the tree has one at its top, which puts A, B and C in rows 1
    // to 3.
    test::storeTrees(QVariantList{bookmarkMap("A", "http://a/"), bookmarkMap("B", "http://b/"), bookmarkMap("C", "http://c/")},
                     QVariant());
    showTree(true);
    ASSERT_TRUE(person.tap("Edit"));
    person.settle();
    const float rowHeight = topTreeScreen()->myTableView()->rowHeight();
    // Measured in rows, the middle of row 3 is at 3.5, and 3.2 rows up is 0.3, inside the History
    // row. A drop there must not push History from the top, so C lands in row 1.
    ASSERT_TRUE(person.drag(person.spotOf(cellAt(3)->reorderControl()), QPoint(0, -int(rowHeight * 3.2f))));
    person.settle();
    EXPECT_EQ(names(*WebBookMarkTree::bookmarks().root()), QStringList({"History", "C", "A", "B"}));
    const QVariantList saved = stored("Bookmarks");
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved[1].toMap().value("Name").toString(), "C");
}

// The history level is the top level's history folder only; it offers
// "Delete History" in place of Edit and New Folder.
TEST_P(BookMarkScreens, ADeeperHistoryIsAnOrdinaryFolder)
{
    test::storeTrees(QVariantList{folderMap("Work", {folderMap("History", {bookmarkMap("Plan", "http://plan/")})})}, QVariant());
    // Gives the top level's history an entry of its own. Both folders are called History, so only
    // their contents, "Old page" or "Plan", tell which one is open.
    WebBookMarkManager::addHistory("http://old/", "Old page");
    showTree(true);

    ASSERT_TRUE(person.tap("History"));
    ASSERT_TRUE(person.untilSees("Old page"));
    EXPECT_TRUE(topTreeScreen()->isHistory());
    EXPECT_TRUE(person.sees("Delete History"));
    EXPECT_FALSE(person.sees("New Folder"));
    ASSERT_TRUE(person.tap("Old page"));
    EXPECT_EQ(opened, QStringList({"http://old/"}));

    // Starts again from the top level, as the first visit ended inside the history.
    showTree(true);
    ASSERT_TRUE(person.tap("Work"));
    ASSERT_TRUE(person.untilSees("History"));
    ASSERT_TRUE(person.tap("History"));
    ASSERT_TRUE(person.untilSees("Plan"));
    // The title is the same as before, so the name alone must not make a level the history.
    EXPECT_FALSE(topTreeScreen()->isHistory());
    EXPECT_FALSE(person.sees("Delete History"));
    EXPECT_TRUE(person.sees("New Folder"));
}

// Editing folder F: the picker offers neither F nor its sub-folder G;
// choosing H moves F, with G, to the end of H.
TEST_P(BookMarkScreens, TheFolderEditorsPickerLeavesOutItsOwnSubtree)
{
    test::storeTrees(QVariantList{folderMap("F", {folderMap("G", {})}), folderMap("H", {bookmarkMap("x", "http://x/")})},
                     QVariant());
    showTree(true);
    // While the list is edited, a tap on a folder opens the editor for it instead of the folder's
    // contents.
    ASSERT_TRUE(person.tap("Edit"));
    ASSERT_TRUE(person.tap("F"));
    ASSERT_TRUE(person.untilSees("Add Bookmark"));
    ASSERT_TRUE(person.tap("Bookmarks")); // the destination row: the top level
    ASSERT_TRUE(person.untilSees("Select Folder"));
    // Seeing H shows that the picker's rows are there, without which the two absences below would
    // prove nothing.
    EXPECT_TRUE(person.sees("H"));
    EXPECT_FALSE(person.sees("F"));
    EXPECT_FALSE(person.sees("G"));
    ASSERT_TRUE(person.tap("H"));
    ASSERT_TRUE(person.untilSees("Add Bookmark"));
    ASSERT_TRUE(person.sees("H"));
    // No Done is tapped: leaving the editor with the back button is what carries out the move.
    ASSERT_TRUE(person.tap(static_cast<QWidget *>(nav->navigationBar()->backButton())));
    ASSERT_TRUE(person.untilGone("Add Bookmark"));

    const WebBookMarkArray &root = *WebBookMarkTree::bookmarks().root();
    // F has left the top level, so the folder was moved and not copied. Stopping here on a
    // mismatch also keeps root[1] below within the array.
    ASSERT_EQ(names(root), QStringList({"History", "H"}));
    const WebBookMarkArray &h = root[1]->children();
    ASSERT_EQ(names(h), QStringList({"x", "F"}));
    EXPECT_EQ(names(h[1]->children()), QStringList({"G"}));
    // Only the top level is counted: History and H.
    EXPECT_EQ(stored("Bookmarks").size(), 2);
}

// Renaming an entry in place keeps its position.
TEST_P(BookMarkScreens, RenamingAnEntryKeepsItsPlace)
{
    test::storeTrees(QVariantList{bookmarkMap("A", "http://a/"), bookmarkMap("B", "http://b/")}, QVariant());
    showTree(true);
    ASSERT_TRUE(person.tap("Edit"));
    ASSERT_TRUE(person.tap("A"));
    ASSERT_TRUE(person.untilSees("http://a/"));
    // No field is tapped first, so the title field must have the focus when the editor opens. End
    // puts the cursor behind "A", and "lpha" makes it "Alpha".
    person.key(Qt::Key_End);
    person.type("lpha");
    person.key(Qt::Key_Return);
    // The address is on the editor but not in the list, so its going tells that the editor has
    // closed.
    ASSERT_TRUE(person.untilGone("http://a/"));
    EXPECT_EQ(names(*WebBookMarkTree::bookmarks().root()), QStringList({"History", "Alpha", "B"}));
    EXPECT_EQ(WebBookMarkTree::bookmarks().root()->at(1)->url(), "http://a/");
    // value() gives an empty result for a missing entry, so a list that is too short fails the
    // comparison instead of ending the program.
    EXPECT_EQ(stored("Bookmarks").value(1).toMap().value("Name").toString(), "Alpha");
}

// Choosing the start page stores it and opens nothing; on phone the list
// goes back to the screen that opened it.
TEST_P(BookMarkScreens, AStartPageIsStoredNotOpened)
{
    test::storeTrees(QVariantList{folderMap("News", {bookmarkMap("Paper", "http://paper/")})}, QVariant());
    QVariant announced;
    const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        TidewrenWebTopPageNotification, [&](const Notification &n) { announced = n.object; });
    // The list needs a screen below it to go back to, so this test builds its own navigation
    // instead of calling showTree.
    auto settings = std::make_shared<ViewController>();
    settings->setTitle("Settings");
    nav = std::make_shared<NavigationController>(settings);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto top = std::make_shared<WebBookMarkController>(WebBookMarkTree::bookmarks(), WebBookMarkTree::bookmarks().root());
    top->setTitle("Bookmarks");
    // Set before the list is pushed, so that it first appears without its Edit button.
    top->setPreferenceMode(true);
    top->setHandlers({[this](const QString &url) { opened << url; }, nullptr, nullptr});
    nav->pushViewController(top, false);
    person.settle();
    EXPECT_FALSE(person.sees("Edit"));

    ASSERT_TRUE(person.tap("News"));
    ASSERT_TRUE(person.untilSees("Paper"));
    ASSERT_TRUE(person.tap("Paper"));
    person.settle();
    EXPECT_EQ(UserDefaults::standard().stringForKey("Web Page URL"), "http://paper/");
    EXPECT_EQ(announced.toString(), "http://paper/");
    // The handler is set as in showTree, so an empty list means that it was not called.
    EXPECT_TRUE(opened.isEmpty());
    // Compares two truths, so both idioms are checked: on phone Settings must be on top again,
    // from two levels down, and on pad it must not be.
    EXPECT_EQ(nav->topViewController() == settings.get(), GetParam() == UIUserInterfaceIdiom::Phone);
}

// Under the restrictions lock the destination stays where the editor opened.
TEST_P(BookMarkScreens, RestrictedDocumentsKeepTheDestination)
{
    test::storeTrees(QVariant(), QVariantList{folderMap("Trip", {})});
    // A stored passcode is what turns the lock on.
    UserDefaults::standard().setObject("1234", "Passcode");
    AddBookMarkController &editor = presentEditor(AddBookMarkController::NewFolderMode, false);
    // Entry 0 is the placeholder, so entry 1 is Trip, and the editor opens with Trip as its
    // destination.
    editor.setCurrentBookmarkArray(WebBookMarkTree::fileLists().root()->at(1)->object.children);
    showPresentedEditor();
    ASSERT_TRUE(person.tap("Trip"));
    // Nothing is expected to appear, so there is no text to wait for; the screen is given time to
    // settle before the picker's absence counts.
    person.settle();
    EXPECT_FALSE(person.sees("Select Folder"));
    EXPECT_EQ(editor.listNum(), 1);
}

// Naming the folder of an import: Done follows the title; the importer fills
// the new folder before the tree is saved.
TEST_P(BookMarkScreens, TheImportFoldersDoneFollowsItsTitle)
{
    test::storeTrees(QVariant(), QVariant());
    AddBookMarkController &editor = presentEditor(AddBookMarkController::UnzipMode, false);
    editor.setWebTitle("ab");
    editor.setUrlString("ab.zip");
    WebBookMarkNodePtr filled;
    editor.setUnzipHandlers(
        [&](const WebBookMarkNodePtr &folder) {
            // Keeps the folder for the checks after Done. The entry added next must turn up in the
            // settings file, which it does only if the tree is saved after this handler has run.
            filled = folder;
            WebBookMarkManager::saveFile("inside", "inside.txt", "00000009.txt", *folder);
        },
        [] { FAIL() << "not cancelled"; });
    showPresentedEditor();

    // Asks the driver why a person could not click Done; no reason means that it can be clicked.
    const auto doneEnabled = [&] { return person.whyNotClickable(person.find("Done")).isEmpty(); };
    ASSERT_TRUE(person.tap(editor.titleField()));
    EXPECT_TRUE(doneEnabled());
    // The title goes from "ab" to "a", then to nothing, then to "z"; Done is off only while it is
    // empty.
    person.key(Qt::Key_End);
    person.key(Qt::Key_Backspace);
    EXPECT_TRUE(doneEnabled());
    person.key(Qt::Key_Backspace);
    EXPECT_FALSE(doneEnabled());
    person.type("z");
    EXPECT_TRUE(doneEnabled());
    ASSERT_TRUE(person.tap("Done"));
    person.settle();

    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->name, "z");
    const QVariantList files = stored("File Lists");
    ASSERT_EQ(files.size(), 2);
    const QVariantMap folder = files[1].toMap();
    EXPECT_EQ(folder.value("Name").toString(), "z");
    // The entry made by the handler was written together with its folder.
    EXPECT_EQ(folder.value("Object").toList().value(0).toMap().value("Name").toString(), "inside");
}

// Adding a bookmark: Done puts it last on the top level; Cancel leaves the
// settings file as it was.
TEST_P(BookMarkScreens, AddingABookmarkCommitsOnDoneAndWritesNothingOnCancel)
{
    // Each round stores the trees anew, so the second does not depend on what the first left.
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "Cancel" : "Done");
        test::storeTrees(QVariantList{bookmarkMap("first", "http://first/")}, QVariant());
        // Taken after the trees are stored and before the editor exists, so a write made by merely
        // opening the editor would show as well.
        const QByteArray before = test::settingsFileText();
        AddBookMarkController &editor = presentEditor(AddBookMarkController::AddMode, true);
        editor.setWebTitle("Page");
        editor.setUrlString("http://page.example/a?b=1");
        showPresentedEditor();
        ASSERT_TRUE(person.sees("http://page.example/a?b=1"));
        ASSERT_TRUE(person.tap(editor.titleField()));
        // Typed in both rounds, so that Cancel has a change to throw away.
        person.type(" two");
        ASSERT_TRUE(person.tap(cancelled ? "Cancel" : "Done"));
        ASSERT_TRUE(person.untilGone("Add Bookmark"));
        const WebBookMarkArray &root = *WebBookMarkTree::bookmarks().root();
        if (cancelled) {
            EXPECT_EQ(test::settingsFileText(), before);
            EXPECT_EQ(names(root), QStringList({"History", "first"}));
        } else {
            EXPECT_EQ(names(root), QStringList({"History", "first", "Page two"}));
            EXPECT_EQ(root.back()->url(), "http://page.example/a?b=1");
            EXPECT_EQ(stored("Bookmarks").size(), 3);
        }
        // Takes the screens of this round out of the window before the next round puts in its own.
        window->setRootViewController(nullptr);
    }
}

// One saved copy made through the editor (mode 0, saved-file tree): an
// unreadable source records nothing, advances no counter and says so; a
// readable one is recorded once its bytes are stored.
void BookMarkScreens::saveCopyThroughEditor(const SavedCopyCase &c)
{
    // A failed ASSERT leaves only this function, so the caller's loop goes on to its next case;
    // the trace tells which source failed.
    SCOPED_TRACE(c.source.toStdString());
    test::storeTrees(QVariant(), QVariant());
    // The counter behind the stored names, read first so that a failed copy can be shown not to
    // have used up a number.
    const long long index = UserDefaults::standard().integerForKey("Web File Index");
    AddBookMarkController &editor = presentEditor(AddBookMarkController::AddMode, false);
    editor.setWebTitle("Copy");
    editor.setUrlString(c.source);
    editor.setTmpFileMode(c.localFile);
    showPresentedEditor();
    ASSERT_TRUE(person.sees(c.shownName));
    ASSERT_TRUE(person.tap("Done"));
    // An empty body marks the case whose source cannot be read.
    if (c.body.isEmpty()) {
        ASSERT_TRUE(person.untilSees("The file could not be saved."));
        ASSERT_TRUE(person.tap("OK"));
        EXPECT_EQ(UserDefaults::standard().integerForKey("Web File Index"), index);
        // Only the placeholder is there.
        EXPECT_EQ(WebBookMarkTree::fileLists().root()->size(), 1u);
    } else {
        // The copy is made after the tap, so the test waits for the second entry. As an entry
        // comes only after its bytes are stored, the file can be read at once.
        ASSERT_TRUE(person.until([] { return WebBookMarkTree::fileLists().root()->size() == 2; }));
        const WebBookMarkNode &entry = *WebBookMarkTree::fileLists().root()->back();
        EXPECT_EQ(entry.name, "Copy");
        // The entry keeps the source's own file name for show, while the copy on disk has a name
        // of its own with the same extension.
        EXPECT_EQ(entry.fileName(), c.shownName);
        EXPECT_TRUE(entry.savedName().endsWith("." + c.extension)) << entry.savedName().toStdString();
        QFile copy(WebFileManager::saveDir() + "/" + entry.savedName());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.body);
        EXPECT_EQ(stored("File Lists").size(), 2);
    }
    window->setRootViewController(nullptr);
}

TEST_P(BookMarkScreens, ALocalFilesCopyIsRecordedOnlyWithItsBytes)
{
    // Two dots and capitals: only the part after the last dot is the extension, and its case is
    // kept, so the copy ends in ".PDF".
    const QString present = test::tidewrenHome() + "/report.final.PDF";
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 report");
    file.close();
    // The missing file comes first, so the second case also shows that a failed copy does not
    // hinder the next one.
    const SavedCopyCase cases[] = {
        {test::tidewrenHome() + "/missing.pdf", true, "missing.pdf", {}, {}},
        {present, true, "report.final.PDF", "%PDF-1.4 report", "PDF"},
    };
    for (const SavedCopyCase &c : cases)
        saveCopyThroughEditor(c);
}

// A page's copy comes by GET from a real server; an error page records nothing.
TEST_P(BookMarkScreens, ASavedPageCopyComesOverHTTP)
{
    // Declared before the server, so that the server is stopped before the folder it serves is
    // removed.
    QTemporaryDir root;
    QFile page(root.path() + "/page.php");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>menu</body></html>");
    page.close();
    test::Peer server("http-files.sh", {root.path()});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // This script prints the bare port as its first line after the process id.
    const QString base = "http://127.0.0.1:" + server.lines().value(0) + "/";
    // The query of the second address ends in ".exe" but is no part of the file's name: the row
    // shows "page.php" and the copy ends in ".php".
    const SavedCopyCase cases[] = {
        {base + "missing.html", false, "missing.html", {}, {}},
        {base + "page.php?id=1.exe", false, "page.php", "<html><body>menu</body></html>", "php"},
    };
    for (const SavedCopyCase &c : cases)
        saveCopyThroughEditor(c);
}

// Needs no window or idiom, so it is a plain test and runs once.
TEST(SavedFileExtension, ComesFromThePathsLastComponent)
{
    struct Case {
        const char *address;
        bool localFile;
        const char *extension;
    };
    // The query and the fragment are cut off first, so "a.tar.gz#x.y" gives "gz". A web address
    // falls back to "html" when its last part is empty, ends in a dot, or has an ending that is
    // too long, such as the eleven letters here, or holds an escaped slash. A local file without
    // an extension gets "dat" instead. Capitals stay as they are.
    const Case cases[] = {
        {"http://h/page.php?id=1.exe", false, "php"},
        {"http://h/a.tar.gz#x.y", false, "gz"},
        {"http://h/dir/", false, "html"},
        {"http://h/", false, "html"},
        {"http://h/file.abcdefghijk", false, "html"},
        {"http://h/file.p%2Fdf", false, "html"},
        {"http://h/file.", false, "html"},
        {"saved/notes", true, "dat"},
        {"saved/Scan.JPEG", true, "JPEG"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(savedFileExtension(c.address, c.localFile), c.extension) << c.address;
}

// The prefix is left empty, so the idiom's name is what tells the two runs of a test apart.
// GoogleTest needs these names to differ and to hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(, BookMarkScreens, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return Device::nameOfIdiom(info.param).toStdString(); });

} // namespace
} // namespace tw
