// The bookmark store: history, folder lists, saved-file deletion, the
// restriction rule, the first-run preset, and the stored form as python's
// plistlib reads and writes it.
#include "web/WebBookMarkTestSupport.h"

#include "platform/core/UserDefaults.h"
#include "stores/WebFileManager.h"
#include "support/TestSupport.h"
#include "web/WebBookMarkManager.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tw {
namespace {

using test::BookMarkStoreTest;

QStringList historyURLs()
{
    QStringList urls;
    for (const WebBookMarkNodePtr &entry : WebBookMarkTree::bookmarks().root()->front()->children())
        urls << entry->url();
    return urls;
}

TEST_F(BookMarkStoreTest, InitBookmarkPutsOneHistoryFolderInFront)
{
    struct Case {
        const char *what;
        QVariantList stored;
        int expectedSize;
    };
    const QVariantList folder{test::folderMap("History", {})}; // a kind 1 folder named like the history
    const QVariantList history{QVariantMap{{"Kind", 0}, {"Name", "History"}, {"Object", QVariantList{}}}};
    const Case cases[] = {
        {"empty", {}, 1},
        {"kind 1 first", folder, 2},
        {"history first", history, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WebBookMarkArrayPtr root = WebBookMarkManager::fromPropertyList(c.stored);
        WebBookMarkManager::initBookmark(*root);
        WebBookMarkManager::initBookmark(*root);
        ASSERT_EQ(int(root->size()), c.expectedSize);
        EXPECT_EQ(root->front()->kind, kWebBookMarkHistory);
        EXPECT_EQ(root->front()->name, "History");
        EXPECT_TRUE(root->front()->isFolder());
        if (c.expectedSize == 2) {
            EXPECT_EQ(root->at(1)->kind, kWebBookMarkFolder);
        }
    }
}

TEST_F(BookMarkStoreTest, FolderKindsAreZeroOneAndThree)
{
    const std::pair<long long, bool> kinds[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, false}, {-1, false}, {5, false}};
    for (const auto &[kind, folder] : kinds)
        EXPECT_EQ(WebBookMarkNode::isFolderKind(kind), folder) << kind;
}

TEST_F(BookMarkStoreTest, HistoryKeepsTheHundredNewestOncePerAddress)
{
    for (int i = 0; i < 100; ++i)
        WebBookMarkManager::addHistory(QStringLiteral("http://h/%1").arg(i), QStringLiteral("page %1").arg(i));
    ASSERT_EQ(historyURLs().size(), 100);
    EXPECT_EQ(historyURLs().front(), "http://h/99");
    EXPECT_EQ(historyURLs().back(), "http://h/0");

    WebBookMarkManager::addHistory("http://h/100", "page 100");
    ASSERT_EQ(historyURLs().size(), 100);
    EXPECT_EQ(historyURLs().back(), "http://h/1");

    WebBookMarkManager::addHistory("http://h/1", "again");
    ASSERT_EQ(historyURLs().size(), 100);
    EXPECT_EQ(historyURLs().front(), "http://h/1");
    EXPECT_EQ(WebBookMarkTree::bookmarks().root()->front()->children().front()->name, "again");
    EXPECT_EQ(historyURLs().back(), "http://h/2");
    EXPECT_EQ(historyURLs().count("http://h/1"), 1);

    WebBookMarkManager::addHistory("http://h/1/", "slash");
    EXPECT_EQ(historyURLs().mid(0, 2), QStringList({"http://h/1/", "http://h/1"}));

    // What was saved is what the store reads back.
    WebBookMarkTree::bookmarks().reload();
    EXPECT_EQ(historyURLs().size(), 100);
    EXPECT_EQ(WebBookMarkManager::lastVisitedURL(), "http://h/1/");
}

TEST_F(BookMarkStoreTest, HistoryDropsTheUserInformation)
{
    const std::pair<const char *, const char *> cases[] = {
        {"https://user:secret@example.com/a?b=c", "https://example.com/a?b=c"},
        {"http://user@example.com:8080/", "http://example.com:8080/"},
        {"http://a:b@c@example.com", "http://example.com"},
        {"http://example.com/mail@me?x=@#@", "http://example.com/mail@me?x=@#@"},
        {"http://example.com", "http://example.com"},
        {"about:blank", "about:blank"},
    };
    for (const auto &[given, recorded] : cases) {
        WebBookMarkManager::addHistory(given, "t");
        EXPECT_EQ(WebBookMarkManager::lastVisitedURL(), recorded) << given;
    }
    const QByteArray stored = test::settingsFileText();
    EXPECT_FALSE(stored.contains("secret"));
    EXPECT_FALSE(stored.contains("user"));
}

TEST_F(BookMarkStoreTest, FolderListLeavesOutTheExcludedSubtree)
{
    // History, F{G{}}, H{}, a bookmark.
    WebBookMarkArrayPtr root = WebBookMarkManager::fromPropertyList(
        {test::folderMap("F", {test::folderMap("G", {})}), test::folderMap("H", {}), test::bookmarkMap("b", "http://b")});
    WebBookMarkManager::initBookmark(*root);
    const WebBookMarkNode *f = root->at(1).get();

    struct Case {
        const WebBookMarkNode *excluded;
        int startDepth;
        QStringList names;
        QList<int> depths;
    };
    const Case cases[] = {
        {nullptr, 1, {"Bookmarks", "F", "G", "H"}, {0, 1, 2, 1}},
        {nullptr, 0, {"Bookmarks", "F", "G", "H"}, {0, 0, 1, 0}},
        {f, 1, {"Bookmarks", "H"}, {0, 1}},
    };
    for (const Case &c : cases) {
        const WebBookMarkList list = WebBookMarkManager::folderList(root, true, c.startDepth, c.excluded);
        QStringList names;
        QList<int> depths;
        for (const WebBookMarkListEntry &entry : list) {
            names << entry.object->name;
            depths << entry.hierarchy;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(depths, c.depths);
        EXPECT_EQ(list.front().object->kind, kWebBookMarkListRoot);
        EXPECT_EQ(list.front().object->object.children, root);
    }

    // A level is found by identity: an equal copy of G's array is not G's.
    const WebBookMarkList list = WebBookMarkManager::folderList(root, false, 1, nullptr);
    EXPECT_EQ(list.front().object->name, "Documents");
    const WebBookMarkArray &g = f->children().front()->children();
    const WebBookMarkArray copy = g;
    EXPECT_EQ(WebBookMarkManager::searchObject(list, &g), 2);
    EXPECT_EQ(WebBookMarkManager::searchObject(list, &copy), 0);
    EXPECT_EQ(WebBookMarkManager::searchObject(list, root.get()), 0);
}

TEST_F(BookMarkStoreTest, FolderListOfHistoryOnlyIsTheListRoot)
{
    WebBookMarkArrayPtr root = std::make_shared<WebBookMarkArray>();
    WebBookMarkManager::initBookmark(*root);
    const WebBookMarkList list = WebBookMarkManager::folderList(root, true, 1, nullptr);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().object->kind, kWebBookMarkListRoot);
}

TEST_F(BookMarkStoreTest, DeleteArrayRemovesEveryStoredCopyBelow)
{
    QStringList saved;
    for (int i = 0; i < 4; ++i)
        saved << WebFileManager::saveFile(QByteArray("copy ") + QByteArray::number(i), "txt");
    ASSERT_EQ(saved.count(QString()), 0);
    WebBookMarkArrayPtr folder = WebBookMarkManager::fromPropertyList({
        test::savedFileMap("one", "one.txt", saved[0]),
        test::savedFileMap("two", "two.txt", saved[1]),
        test::folderMap("sub", {test::savedFileMap("three", "three.txt", saved[2])}),
    });
    WebBookMarkManager::deleteArray(*folder);
    EXPECT_TRUE(folder->empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(QFile::exists(WebFileManager::saveDir() + "/" + saved[i])) << i;
    EXPECT_TRUE(QFile::exists(WebFileManager::saveDir() + "/" + saved[3]));
}

TEST_F(BookMarkStoreTest, DocumentRestrictionFollowsThePasscode)
{
    struct Case {
        QVariant passcode, restriction;
        bool allowed;
    };
    const Case cases[] = {
        {{}, {}, true}, {"", false, true}, {"", true, true}, {"1234", false, false}, {"1234", {}, false}, {"1234", true, true},
    };
    UserDefaults &defaults = UserDefaults::standard();
    for (const Case &c : cases) {
        defaults.setObject(c.passcode, "Passcode");
        defaults.setObject(c.restriction, "Restriction Documents");
        EXPECT_EQ(WebBookMarkManager::isDocumentRestrictionAllow(), c.allowed)
            << c.passcode.toString().toStdString() << " " << c.restriction.toString().toStdString();
    }
}

// The first read of the bookmark tree seeds an absent one from the preset;
// a start page or resolution chosen before stays.
TEST_F(BookMarkStoreTest, PresetSeedsOnlyAnAbsentTree)
{
    UserDefaults &defaults = UserDefaults::standard();
    struct Case {
        const char *what;
        QVariant bookmarks, resolution, page;
        bool seeded;
        long long expectedResolution, expectedPage;
    };
    const Case cases[] = {
        {"first run", {}, {}, {}, true, 2, 0},
        {"resolution chosen", {}, 3, {}, true, 3, 0},
        {"start page chosen", {}, {}, 1, true, 2, 1},
        {"bookmarks kept", QVariantList{test::bookmarkMap("mine", "http://mine")}, {}, 5, false, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        defaults.setObject(c.bookmarks, "Bookmarks");
        defaults.setObject(c.resolution, "Web High Resolution");
        defaults.setObject(c.page, "Web Page");
        WebBookMarkTree::bookmarks().reload();
        const WebBookMarkArray &root = *WebBookMarkTree::bookmarks().root();
        EXPECT_EQ(defaults.integerForKey("Web High Resolution"), c.expectedResolution);
        EXPECT_EQ(defaults.integerForKey("Web Page"), c.expectedPage);
        ASSERT_GE(root.size(), 2u);
        EXPECT_EQ(root.front()->kind, kWebBookMarkHistory);
        if (c.seeded) {
            EXPECT_EQ(root.size(), 3u);
            EXPECT_EQ(root[1]->kind, kWebBookMarkBookmark);
            EXPECT_TRUE(root[1]->url().startsWith("https://"));
        } else {
            EXPECT_EQ(root[1]->name, "mine");
        }
    }
}

// Python writes both trees into the settings file; the store edits them
// through its calls and saves; python reads the file back and compares with
// the trees it expects.
TEST_F(BookMarkStoreTest, PlistlibRoundTrip)
{
    const QString path = UserDefaults::standard().path();
    const QString writer = QStringLiteral(R"(
import plistlib, sys
def f(n, kids): return {"Kind": 1, "Name": n, "Object": kids}
def b(n, u): return {"Kind": 2, "Name": n, "Object": u}
def s(n, fn, sn): return {"Kind": 4, "Name": n, "Object": {"File Name": fn, "Saved Name": sn}}
h = {"Kind": 0, "Name": "History", "Object": [b("old", "http://old/")]}
tree = {
  "Bookmarks": [h, f("Top", [b("a", "http://a/"), f("Deep", [b("d", "http://d/?q=1&r=<2>")])]), b("z", "http://z/")],
  "File Lists": [{"Kind": 0, "Name": "History", "Object": []}, f("Docs", [s("Report", "r.pdf", "00000001.pdf")])],
  "Other": 7,
}
with open(sys.argv[1], "wb") as out: plistlib.dump(tree, out)
)");
    ASSERT_EQ(test::run("python3", {"-c", writer, path}), 0);
    UserDefaults::standard().reload();
    WebBookMarkTree::bookmarks().reload();
    WebBookMarkTree::fileLists().reload();

    // Bookmarks: a new folder inside Deep, "z" renamed, "a" moved to the top level.
    WebBookMarkTree &bookmarks = WebBookMarkTree::bookmarks();
    WebBookMarkArray &top = *bookmarks.root();
    const WebBookMarkNodePtr topFolder = top[1];
    const WebBookMarkNodePtr deep = topFolder->children()[1];
    WebBookMarkManager::addBookMark2("New", WebBookMarkObject::emptyFolder(), *deep, kWebBookMarkFolder);
    const WebBookMarkNode rootEntry{kWebBookMarkListRoot, "Bookmarks", {bookmarks.root(), {}}};
    WebBookMarkManager::changeObject("zed", top[2]->object, rootEntry, 2, kWebBookMarkBookmark);
    const WebBookMarkNodePtr a = topFolder->children()[0];
    WebBookMarkManager::addBookMark2(a->name, a->object, rootEntry, a->kind);
    topFolder->children().erase(topFolder->children().begin());
    bookmarks.save();
    WebBookMarkManager::addHistory("http://new/", "new");

    // File Lists: a saved file added to Docs.
    WebBookMarkTree &files = WebBookMarkTree::fileLists();
    WebBookMarkManager::saveFile("Notes", "n.txt", "00000002.txt", *files.root()->at(1));
    files.save();

    const QString checker = QStringLiteral(R"(
import plistlib, sys
def f(n, kids): return {"Kind": 1, "Name": n, "Object": kids}
def b(n, u): return {"Kind": 2, "Name": n, "Object": u}
def s(n, fn, sn): return {"Kind": 4, "Name": n, "Object": {"File Name": fn, "Saved Name": sn}}
h = {"Kind": 0, "Name": "History", "Object": [b("new", "http://new/"), b("old", "http://old/")]}
want = {
  "Bookmarks": [h, f("Top", [f("Deep", [b("d", "http://d/?q=1&r=<2>"), f("New", [])])]), b("zed", "http://z/"), b("a", "http://a/")],
  "File Lists": [{"Kind": 0, "Name": "History", "Object": []},
                 f("Docs", [s("Report", "r.pdf", "00000001.pdf"), s("Notes", "n.txt", "00000002.txt")])],
  "Other": 7,
}
with open(sys.argv[1], "rb") as src: got = plistlib.load(src)
got = {k: got[k] for k in want}
if got != want:
    print(got)
    sys.exit(1)
)");
    QByteArray output;
    EXPECT_EQ(test::run("python3", {"-c", checker, path}, &output), 0) << output.toStdString();
}

} // namespace
} // namespace tw
