// The browser's bookmark, saved-file and "+" buttons, and the import of a
// ZIP archive into the saved files, in both idioms, against lighttpd on
// loopback (tests/peers/lighttpd.sh): opened from the home menu and used
// with taps and typing at the views' places.
#include "web/BrowserScreenSupport.h"
#include "web/WebBookMarkTestSupport.h"

#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/ActivityBGView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "shell/ShellTestSupport.h"
#include "stores/WebFileManager.h"
#include "support/ClickDriver.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "web/ui/AddBookMarkController.h"
#include "web/ui/TWWebViewController.h"
#include "web/ui/WebBookMarkController.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

const QString kBookmarksButton = QStringLiteral("\u2630");
const QString kSavedFilesButton = QStringLiteral("\u25A4");
const QString kAddButton = QStringLiteral("+");
const QString kBackButton = QStringLiteral("\u25C0");
const QString kForwardButton = QStringLiteral("\u25B6");
const QColor kLinkColour(0xcc, 0xdd, 0xee); // the archive link's background, #cde

QByteArray page(const char *title, const char *body = "")
{
    return QByteArray("<html><head><title>") + title +
        "</title><meta name=viewport content='width=device-width'>"
        "</head><body style='margin:0'>" +
        body + "</body></html>";
}

// The archive's files, in the order zip stores them.
const struct {
    const char *path;
    QByteArray bytes;
} kArchiveFiles[] = {
    {"a/b/x.txt", "x in b\n"},
    {"a/y.txt", "y in a\n"},
    {"z.txt", "z at the top\n"},
};

// Pages, a picture and archive.zip (made by Info-ZIP zip) under the server's root.
void makeDocroot(const QString &root)
{
    writeFile(root + "/index.html", page("Hello", "<p>A page.</p>"));
    writeFile(root + "/second.html", page("Second"));
    for (const QByteArray name : {"archive", "thousands"})
        writeFile(
            root + "/" + name + "-link.html",
            page("Archive",
                 ("<a href='" + name + ".zip' style='display:block;height:90vh;background:#cde'>" + name + "</a>").constData()));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    picture.save(root + "/picture.png");
    // Shown only to a login (lighttpd's /basic/) or to the session cookie (/cgi/private.sh/).
    QDir().mkpath(root + "/basic");
    picture.save(root + "/basic/members.png");
    QDir().mkpath(root + "/forbidden");
    picture.fill(Qt::darkGreen);
    picture.save(root + "/forbidden/session.png");
    const QString source = root + "/archive-source";
    for (const auto &file : kArchiveFiles)
        writeFile(source + "/" + file.path, file.bytes);
    QByteArray log;
    const int made =
        run(QStringLiteral("sh"), {"-c", "cd \"$1\" && zip -q ../archive.zip a/b/x.txt a/y.txt z.txt", "sh", source}, &log);
    EXPECT_EQ(made, 0) << log.toStdString();
    // Thousands of small files in folders of a hundred.
    const int many = run(QStringLiteral("python3"),
                         {"-c",
                          "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    for i in range(3000): z.writestr('f%02d/%04d.txt' % (i // 100, i), 'file %d\\n' % i)\n",
                          root + "/thousands.zip"},
                         &log);
    EXPECT_EQ(many, 0) << log.toStdString();
}

// An extracted file of the private tmp/ folder by its name.
QString extracted(const QString &name)
{
    QDirIterator it(AppHome::tmp(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(u'/' + name))
            return file;
    }
    return {};
}

// The private tmp/ folder's entries (what an import must leave as it found).
QStringList tmpEntries() { return QDir(AppHome::tmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

class BrowserLists : public BookMarkStoreTest, public ::testing::WithParamInterface<UIUserInterfaceIdiom>, public BrowserScreen {
protected:
    void SetUp() override
    {
        BookMarkStoreTest::SetUp();
        makeDocroot(docroot());
        ASSERT_TRUE(startServer());
    }
    void TearDown() override { closeScreens(); }

    void openBrowser() { BrowserScreen::openBrowser(GetParam(), QStringLiteral("browser-lists.plist")); }

    // Taps a toolbar button once the screen is at rest and the button can be tapped.
    ::testing::AssertionResult tapButton(const QString &button)
    {
        if (auto tappable = person->untilTappable(button); !tappable)
            return tappable;
        return person->tap(button);
    }

    // The screen a list or editor is on: the popover (pad), or the one presented.
    ViewController *shownOver() const
    {
        if (browser->popover() && browser->popover()->isPopoverVisible())
            return browser->popover()->contentViewController().get();
        return browser->presentedViewController();
    }
    template <class Screen> Screen *shownScreen() const
    {
        auto *nav = qobject_cast<NavigationController *>(shownOver());
        return nav ? qobject_cast<Screen *>(nav->topViewController()) : nullptr;
    }
    bool listGone() const { return !shownScreen<WebBookMarkController>(); }

    // The tap on the archive link, the prompt answered OK, and the editor up.
    void downloadArchive(const QString &name = QStringLiteral("archive"))
    {
        browse(http("/" + name + "-link.html"), QStringLiteral("Archive"));
        QWidget *view = browser->webView()->engineView();
        const Spot link{view, QRect(0, view->height() / 4, view->width(), view->height() / 2), {}};
        ASSERT_TRUE(untilPainted(link, kLinkColour));
        ASSERT_TRUE(person->tap(link));
        ASSERT_TRUE(person->untilSees(text("Unzip message")));
        ASSERT_TRUE(person->tap(QStringLiteral("OK")));
        ASSERT_TRUE(person->until([&] { return shownScreen<AddBookMarkController>() != nullptr; }))
            << person->visibleTexts().join(" | ").toStdString();
        ASSERT_EQ(shownScreen<AddBookMarkController>()->mode(), AddBookMarkController::UnzipMode);
        person->waitForStillScreen();
    }
};

QVariantMap historyMap(const QVariantList &pages) { return {{"Kind", 0}, {"Name", "History"}, {"Object", pages}}; }

const WebBookMarkNodePtr *child(const WebBookMarkArray &array, const QString &name)
{
    for (const WebBookMarkNodePtr &node : array) {
        if (node->name == name)
            return &node;
    }
    return nullptr;
}

} // namespace

// The bookmark button opens the bookmark tree at its root; a chosen bookmark
// loads and the list goes.
TEST_P(BrowserLists, ABookmarkChosenInTheListLoads)
{
    storeTrees(QVariantList{historyMap({}), bookmarkMap("The second page", http("/second.html"))}, {});
    openBrowser();
    ASSERT_TRUE(tapButton(kBookmarksButton));
    ASSERT_TRUE(person->untilSees(QStringLiteral("The second page")));
    EXPECT_TRUE(person->sees(text("Bookmarks")));
    EXPECT_TRUE(person->sees(QStringLiteral("History")));
    ASSERT_TRUE(person->tap(QStringLiteral("The second page")));
    ASSERT_TRUE(loaded(QStringLiteral("Second")));
    EXPECT_EQ(browser->urlString(), http("/second.html"));
    ASSERT_TRUE(person->until([&] { return listGone(); }));
}

// The saved-file button opens the saved files; a chosen file opens titled
// with its name, with no access to other files or to the network.
TEST_P(BrowserLists, ASavedFileChosenInTheListOpensWithoutFileOrNetworkAccess)
{
    const QString saved = WebFileManager::saveFile(page("Kept", "<p>Saved earlier.</p>"), "html");
    storeTrees({}, QVariantList{historyMap({}), savedFileMap("Kept page.html", "Kept page.html", saved)});
    openBrowser();
    ASSERT_TRUE(tapButton(kSavedFilesButton));
    ASSERT_TRUE(person->untilSees(QStringLiteral("Kept page.html")));
    EXPECT_TRUE(person->sees(text("File Lists")));
    ASSERT_TRUE(person->tap(QStringLiteral("Kept page.html")));
    ASSERT_TRUE(loaded(QStringLiteral("Kept page.html")));
    EXPECT_EQ(browser->webView()->url(), QUrl::fromLocalFile(WebFileManager::saveDir() + "/" + saved));
    QWebEngineSettings *settings = browser->webView()->engineView()->page()->settings();
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    ASSERT_TRUE(person->until([&] { return listGone(); }));
    // A saved file is no visited page.
    EXPECT_TRUE(WebBookMarkTree::bookmarks().root()->at(0)->children().empty());
}

// A saved PDF is drawn by the browser itself, a page at a time: forward and
// back turn its pages, back from the first shows the page it was opened
// over, and Print hands over the file.
TEST_P(BrowserLists, ASavedPdfIsDrawnPageByPageOverThePageItWasOpenedFrom)
{
    const QColor colours[] = {QColor(30, 150, 200), QColor(200, 120, 30)};
    const QString saved = WebFileManager::saveFile(
        pdfDocument(2, [&](QPainter &p, QRect area, int index) { p.fillRect(area, colours[index]); }), "pdf");
    const QString name = QStringLiteral("Tide table.pdf");
    storeTrees({}, QVariantList{historyMap({}), savedFileMap(name, name, saved)});
    openBrowser();
    browse(http("/second.html"), QStringLiteral("Second"));
    const auto openPdf = [&] {
        ASSERT_TRUE(tapButton(kSavedFilesButton));
        ASSERT_TRUE(person->untilSees(name));
        ASSERT_TRUE(person->tap(name));
        ASSERT_TRUE(person->until([&] { return listGone(); }));
        person->waitForStillScreen();
    };
    // The page's middle, where the page view shows it.
    const auto shows = [&](const QColor &colour) {
        TWPDFView *page = browser->pageView();
        if (!page || !person->spotOf(page))
            return false;
        const QImage drawn = page->grab().toImage();
        return drawn.pixelColor(drawn.width() / 2, drawn.height() / 2) == colour;
    };
    ASSERT_NO_FATAL_FAILURE(openPdf());
    EXPECT_TRUE(shows(colours[0])) << "the first page is not drawn as the list goes";
    EXPECT_EQ(browser->titleString(), name);
    ASSERT_TRUE(tapButton(kForwardButton));
    EXPECT_TRUE(person->until([&] { return shows(colours[1]); }));
    ASSERT_TRUE(tapButton(kBackButton));
    EXPECT_TRUE(person->until([&] { return shows(colours[0]); }));
    ASSERT_TRUE(tapButton(kBackButton));
    ASSERT_TRUE(person->until([&] { return browser->pageView() == nullptr; }));
    EXPECT_EQ(browser->titleString(), QStringLiteral("Second"));
    EXPECT_EQ(browser->urlString(), http("/second.html"));

    ASSERT_NO_FATAL_FAILURE(openPdf());
    ASSERT_TRUE(tapButton(text("Print Settings")));
    ASSERT_TRUE(person->until([&] { return home->nav->topViewController() == home->dialog.get(); }));
    EXPECT_EQ(QUrl(home->dialog->renderer().url()), QUrl::fromLocalFile(WebFileManager::saveDir() + "/" + saved));
    EXPECT_EQ(home->dialog->renderer().titleString(), name);
}

// Under the documents restriction the saved-file button is not there.
TEST_P(BrowserLists, TheDocumentsRestrictionHidesTheSavedFileButton)
{
    const struct {
        const char *passcode;
        bool documentsOn;
        bool shown;
    } cases[] = {{"", false, true}, {"1234", false, false}, {"1234", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.passcode) + (c.documentsOn ? " documents on" : " documents off"));
        UserDefaults::standard().setObject(QString::fromLatin1(c.passcode), "Passcode");
        UserDefaults::standard().setBool(c.documentsOn, "Restriction Documents");
        openBrowser();
        EXPECT_TRUE(person->sees(kBookmarksButton));
        EXPECT_EQ(person->sees(kSavedFilesButton), c.shown);
        person.reset();
        home.reset();
    }
}

// "+" on a page opens the editor with the page's title; Done adds the
// bookmark last at the top level, Cancel adds nothing and writes nothing.
TEST_P(BrowserLists, TheAddButtonBookmarksThePageUnlessCancelled)
{
    for (const bool done : {false, true}) {
        SCOPED_TRACE(done ? "Done" : "Cancel");
        storeTrees(QVariantList{historyMap({}), bookmarkMap("Older", "http://older.example/")}, {});
        openBrowser();
        ASSERT_NO_FATAL_FAILURE(browse(http("/index.html"), QStringLiteral("Hello")));
        ASSERT_TRUE(tapButton(kAddButton));
        ASSERT_TRUE(person->until([&] { return shownScreen<AddBookMarkController>() != nullptr; }));
        AddBookMarkController *editor = shownScreen<AddBookMarkController>();
        EXPECT_TRUE(editor->bookMarkMode());
        EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Hello"));
        EXPECT_TRUE(person->sees(http("/index.html")));
        UserDefaults::standard().synchronize();
        const QByteArray before = settingsFileText();
        person->waitForStillScreen();
        ASSERT_TRUE(person->tap(text(done ? "Done" : "Cancel")));
        ASSERT_TRUE(person->until([&] { return !shownScreen<AddBookMarkController>(); }));
        person->settle();
        const WebBookMarkArray &top = *WebBookMarkTree::bookmarks().root();
        if (done) {
            ASSERT_EQ(top.size(), 3u);
            EXPECT_EQ(top[2]->name, QStringLiteral("Hello"));
            EXPECT_EQ(top[2]->url(), http("/index.html"));
            EXPECT_TRUE(settingsFileText().contains(http("/index.html").toUtf8()));
        } else {
            EXPECT_EQ(top.size(), 2u);
            EXPECT_EQ(settingsFileText(), before);
        }
        person.reset();
        home.reset();
    }
}

// "+" on a picture offers a bookmark or a saved copy; the copy holds the
// picture's bytes and appears in the saved-file list.
TEST_P(BrowserLists, TheAddButtonSavesACopyOfAPicture)
{
    openBrowser();
    browse(http("/picture.png"), {});
    ASSERT_TRUE(tapButton(kAddButton));
    ASSERT_TRUE(person->untilSees(text("Save File")));
    EXPECT_TRUE(person->sees(text("Add Bookmark")));
    ASSERT_TRUE(person->tap(text("Save File")));
    ASSERT_TRUE(person->until([&] { return shownScreen<AddBookMarkController>() != nullptr; }));
    EXPECT_FALSE(shownScreen<AddBookMarkController>()->bookMarkMode());
    person->waitForStillScreen();
    ASSERT_TRUE(person->tap(text("Done")));
    const WebBookMarkArray &top = *WebBookMarkTree::fileLists().root();
    ASSERT_TRUE(person->until([&] { return top.size() == 2; }));
    EXPECT_EQ(top[1]->fileName(), QStringLiteral("picture.png"));
    EXPECT_EQ(readFile(WebFileManager::saveDir() + "/" + top[1]->savedName()), readFile(docroot() + "/picture.png"));

    ASSERT_TRUE(person->until([&] { return !shownScreen<AddBookMarkController>(); }));
    ASSERT_TRUE(tapButton(kSavedFilesButton));
    ASSERT_TRUE(person->untilSees(top[1]->name));
}

// "Save File" of a picture shown behind a login, or behind a session
// cookie: the copy is fetched with what the browser holds for that host and
// keeps the picture's bytes.
TEST_P(BrowserLists, SaveFileFetchesWithTheBrowsersLoginAndCookies)
{
    openBrowser();
    const WebBookMarkArray &top = *WebBookMarkTree::fileLists().root();
    const struct {
        const char *address;
        const char *file; // in the served folder
    } cases[] = {{"/basic/members.png", "/basic/members.png"}, {"/cgi/private.sh/session.png", "/forbidden/session.png"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        if (QByteArray(c.address).startsWith("/basic/")) {
            typeAddress(http(c.address));
            ASSERT_TRUE(person->untilSees(QStringLiteral("127.0.0.1 Tidewren Basic")));
            ASSERT_TRUE(person->typeInto(text("user name"), QStringLiteral("alice")));
            ASSERT_TRUE(person->typeInto(text("password"), peer->value("PASSWORD")));
            ASSERT_TRUE(person->tap(text("Log In")));
            // The refused page ends first; the page loads once the server has taken the login.
            ASSERT_TRUE(person->until([&] { return accessLog().contains(QStringLiteral("GET %1 200").arg(c.address)); }));
        } else {
            browse(http("/cgi/session.sh"), QStringLiteral("Session"));
            typeAddress(http(c.address));
        }
        ASSERT_TRUE(person->until([&] { return !browser->isLoading() && browser->urlString() == http(c.address); }))
            << browser->urlString().toStdString();
        const size_t before = top.size();
        ASSERT_TRUE(tapButton(kAddButton));
        ASSERT_TRUE(person->untilSees(text("Save File")));
        ASSERT_TRUE(person->tap(text("Save File")));
        ASSERT_TRUE(person->until([&] { return shownScreen<AddBookMarkController>() != nullptr; }));
        person->waitForStillScreen();
        ASSERT_TRUE(person->tap(text("Done")));
        ASSERT_TRUE(person->until([&] { return top.size() == before + 1 || !AlertView::visibleAlerts().isEmpty(); }))
            << person->visibleTexts().join(" | ").toStdString();
        ASSERT_EQ(top.size(), before + 1) << person->visibleTexts().join(" | ").toStdString();
        EXPECT_EQ(readFile(WebFileManager::saveDir() + "/" + top[before]->savedName()), readFile(docroot() + c.file));
        ASSERT_TRUE(person->until([&] { return !shownScreen<AddBookMarkController>(); }));
    }
}

// A ZIP link is fetched, extracted and, once the folder is named, its files
// become saved files under folders that follow the archive's; the last one
// is shown and the folder is in the saved-file list. Nothing is left in tmp/.
TEST_P(BrowserLists, AZipLinkIsImportedIntoTheSavedFiles)
{
    openBrowser();
    const QStringList tmpBefore = tmpEntries();
    ASSERT_NO_FATAL_FAILURE(downloadArchive());
    EXPECT_EQ(shownScreen<AddBookMarkController>()->titleField()->text(), QStringLiteral("archive"));
    ASSERT_TRUE(person->tap(text("Done")));
    // The import ends off the screen's thread, and then the last file loads.
    ASSERT_TRUE(person->until([&] { return browser->webView()->url().isLocalFile(); })) << browser->urlString().toStdString();
    ASSERT_TRUE(loaded(QStringLiteral("z.txt")));
    EXPECT_EQ(tmpEntries(), tmpBefore);

    const WebBookMarkArray &top = *WebBookMarkTree::fileLists().root();
    const WebBookMarkNodePtr *archive = child(top, QStringLiteral("archive"));
    ASSERT_NE(archive, nullptr);
    const WebBookMarkNodePtr *a = child((*archive)->children(), QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    const WebBookMarkNodePtr *b = child((*a)->children(), QStringLiteral("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((*archive)->children().size(), 2u); // a, z.txt: a is found again, not made twice
    const WebBookMarkNodePtr *files[] = {child((*b)->children(), "x.txt"), child((*a)->children(), "y.txt"),
                                         child((*archive)->children(), "z.txt")};
    for (size_t i = 0; i < std::size(files); ++i) {
        ASSERT_NE(files[i], nullptr) << kArchiveFiles[i].path;
        EXPECT_EQ(readFile(WebFileManager::saveDir() + "/" + (*files[i])->savedName()), kArchiveFiles[i].bytes)
            << kArchiveFiles[i].path;
    }

    ASSERT_TRUE(tapButton(kSavedFilesButton));
    ASSERT_TRUE(person->untilSees(QStringLiteral("archive")));
    ASSERT_TRUE(person->tap(QStringLiteral("archive")));
    ASSERT_TRUE(person->untilSees(QStringLiteral("z.txt")));
    EXPECT_TRUE(person->sees(QStringLiteral("a")));
}

// Cancel in the editor imports nothing, writes no setting and leaves tmp/ as it was.
TEST_P(BrowserLists, CancelInTheArchiveEditorImportsNothing)
{
    openBrowser();
    const QStringList tmpBefore = tmpEntries();
    ASSERT_NO_FATAL_FAILURE(downloadArchive());
    UserDefaults::standard().synchronize();
    const QByteArray settings = settingsFileText();
    const QVariantList files = WebBookMarkManager::toPropertyList(*WebBookMarkTree::fileLists().root());
    const int savedBefore = int(QDir(WebFileManager::saveDir()).entryList(QDir::Files).size());
    ASSERT_TRUE(person->tap(text("Cancel")));
    ASSERT_TRUE(person->until([&] { return !shownScreen<AddBookMarkController>(); }));
    person->settle();
    EXPECT_EQ(settingsFileText(), settings);
    EXPECT_EQ(WebBookMarkManager::toPropertyList(*WebBookMarkTree::fileLists().root()), files);
    EXPECT_EQ(int(QDir(WebFileManager::saveDir()).entryList(QDir::Files).size()), savedBefore);
    EXPECT_TRUE(person->until([&] { return tmpEntries() == tmpBefore; })) << tmpEntries().join(' ').toStdString();
    EXPECT_EQ(browser->titleString(), QStringLiteral("Archive"));
}

// An archive of thousands of files is imported behind a panel that counts
// them; the screen answers meanwhile, and a tap on the panel's Cancel takes
// the import back: no folder, no stored file, nothing left in tmp/. (The
// import waits at one file, which comes through a pipe as from a slow disk.)
TEST_P(BrowserLists, ALargeArchiveImportsBehindAPanelWhoseCancelTakesItBack)
{
    openBrowser();
    const QStringList tmpBefore = tmpEntries();
    ASSERT_NO_FATAL_FAILURE(downloadArchive(QStringLiteral("thousands")));
    const QString held = extracted(QStringLiteral("1500.txt"));
    ASSERT_FALSE(held.isEmpty());
    ASSERT_TRUE(QFile::remove(held));
    ASSERT_EQ(mkfifo(QFile::encodeName(held).constData(), 0600), 0);
    const int savedBefore = int(QDir(WebFileManager::saveDir()).entryList(QDir::Files).size());

    ASSERT_TRUE(person->tap(text("Done")));
    ASSERT_TRUE(person->untilSees(text("Archive_Importing")));
    ProgressPanel *panel = nullptr;
    ASSERT_TRUE(person->until([&] {
        panel = browser->navigationController()->view()->findChild<ProgressPanel *>();
        return panel && panel->countText().endsWith(" of " + QLocale().toString(3000));
    }));
    ASSERT_TRUE(person->untilTappable(text("Cancel")));
    ASSERT_TRUE(person->tap(text("Cancel")));
    ASSERT_TRUE(person->untilGone(text("Archive_Importing")));
    EXPECT_EQ(child(*WebBookMarkTree::fileLists().root(), QStringLiteral("thousands")), nullptr);

    // The held file comes; what was stored goes.
    const auto release = [&] {
        const int fd = ::open(QFile::encodeName(held).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    };
    EXPECT_TRUE(person->until([&] {
        release();
        return int(QDir(WebFileManager::saveDir()).entryList(QDir::Files).size()) == savedBefore && tmpEntries() == tmpBefore;
    })) << tmpEntries().join(' ').toStdString();
    EXPECT_EQ(child(*WebBookMarkTree::fileLists().root(), QStringLiteral("thousands")), nullptr);
    EXPECT_EQ(browser->titleString(), QStringLiteral("Archive"));
}

// A saved ".zip" asks before it is imported (the saved file stays); a ".ZIP" opens as a page.
TEST_P(BrowserLists, ASavedZipAsksAndASavedCapitalZipOpens)
{
    const QByteArray zip = readFile(docroot() + "/archive.zip");
    const QString small = WebFileManager::saveFile(zip, "zip");
    const QString capital = WebFileManager::saveFile(zip, "ZIP");
    storeTrees(
        {},
        QVariantList{historyMap({}), savedFileMap("pack.zip", "pack.zip", small), savedFileMap("PACK.ZIP", "PACK.ZIP", capital)});
    openBrowser();

    ASSERT_TRUE(tapButton(kSavedFilesButton));
    ASSERT_TRUE(person->untilSees(QStringLiteral("PACK.ZIP")));
    ASSERT_TRUE(person->tap(QStringLiteral("PACK.ZIP")));
    // The engine may take it as a download rather than a page; the browser opens it all the same.
    ASSERT_TRUE(person->until([&] { return QUrl(browser->urlString()).fileName() == capital; }));
    EXPECT_EQ(browser->titleString(), QStringLiteral("PACK.ZIP"));
    person->pause(500);
    EXPECT_FALSE(person->sees(text("Unzip message")));

    ASSERT_TRUE(person->until([&] { return listGone(); }));
    ASSERT_TRUE(tapButton(kSavedFilesButton));
    ASSERT_TRUE(person->untilSees(QStringLiteral("pack.zip")));
    ASSERT_TRUE(person->tap(QStringLiteral("pack.zip")));
    ASSERT_TRUE(person->untilSees(text("Unzip message")));
    EXPECT_TRUE(person->sees(QStringLiteral("pack.zip")));
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    ASSERT_TRUE(person->until([&] { return shownScreen<AddBookMarkController>() != nullptr; }));
    EXPECT_EQ(shownScreen<AddBookMarkController>()->titleField()->text(), QStringLiteral("pack"));
    person->waitForStillScreen();
    ASSERT_TRUE(person->tap(text("Done")));
    ASSERT_TRUE(person->until([&] { return browser->webView()->url().isLocalFile(); })) << browser->urlString().toStdString();
    ASSERT_TRUE(loaded(QStringLiteral("z.txt")));
    EXPECT_NE(child(*WebBookMarkTree::fileLists().root(), QStringLiteral("pack")), nullptr);
    EXPECT_EQ(readFile(WebFileManager::saveDir() + "/" + small), zip);
}

// The 101st page visited pushes the oldest out of the history, as the history screen shows.
TEST_P(BrowserLists, TheHundredAndFirstPageDropsTheOldestFromTheHistory)
{
    QVariantList history;
    for (int i = 0; i < 100; ++i)
        history << bookmarkMap(QStringLiteral("Old %1").arg(i), QStringLiteral("http://old.example/%1").arg(i));
    storeTrees(QVariantList{historyMap(history), bookmarkMap("Kept", "http://kept.example/")}, {});
    openBrowser();
    ASSERT_NO_FATAL_FAILURE(browse(http("/index.html"), QStringLiteral("Hello")));

    ASSERT_TRUE(tapButton(kBookmarksButton));
    ASSERT_TRUE(person->untilSees(QStringLiteral("History")));
    ASSERT_TRUE(person->tap(QStringLiteral("History")));
    ASSERT_TRUE(person->until([&] {
        WebBookMarkController *level = shownScreen<WebBookMarkController>();
        return level && level->isHistory();
    }));
    person->waitForStillScreen();
    WebBookMarkController *level = shownScreen<WebBookMarkController>();
    TableView *table = level->myTableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 100);
    EXPECT_TRUE(person->sees(QStringLiteral("Hello")));
    TableViewCell *first = table->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textLabel()->text(), QStringLiteral("Hello"));
    const WebBookMarkArray &shown = *level->bookmarkArray();
    EXPECT_EQ(shown.back()->name, QStringLiteral("Old 98"));
    EXPECT_EQ(child(shown, QStringLiteral("Old 99")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, BrowserLists, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
