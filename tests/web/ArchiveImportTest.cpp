// The archive import into the saved-file tree: folders after the archive's
// own, saved files with their bytes, temporaries removed, and cancel
// leaving the settings file as it was.
#include "platform/core/AppHome.h"
#include "support/FileEvents.h"
#include "support/TestSupport.h"
#include "platform/core/UserDefaults.h"
#include "stores/WebFileManager.h"
#include "web/ArchiveImport.h"
#include "WebBookMarkTestSupport.h"
#include "ZipFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tw {
namespace {

using test::folderMap;
using test::savedFileMap;

// Counts the times the settings file is written: each write puts a new copy in its place.
class SettingsWrites : public test::FileEvents {
public:
    SettingsWrites() : FileEvents(settings().path(), IN_MOVED_TO | IN_CREATE, QFile::encodeName(settings().fileName()))
    {
        EXPECT_TRUE(watching());
    }

private:
    static QFileInfo settings() { return QFileInfo(UserDefaults::standard().path()); }
};

// A copy of the fixture where the archive comes from: tmp/ for a
// download, Documents/ for a saved file.
QString place(const QString &fixture, const QString &folder)
{
    const QString path = folder + u'/' + fixture;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(test::zipFixture(fixture), path));
    return path;
}

// Runs the extraction to its answer.
bool extract(ArchiveImport &importer)
{
    std::optional<bool> answer;
    importer.extract([&](bool hasFiles) { answer = hasFiles; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, tw::test::workWaitMs()));
    return answer.value_or(false);
}

// Adds the files under folder and waits for the answer; the shown path.
QString addAll(ArchiveImport &importer, const WebBookMarkNodePtr &folder)
{
    std::optional<QString> shown;
    importer.addTo(
        folder, [](qint64, qint64) {}, [&](const QString &path) { shown = path; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, tw::test::workWaitMs()));
    return shown.value_or(QString());
}

// The folder the editor makes at the top of "File Lists" and hands to
// the import.
WebBookMarkNodePtr newTopFolder(const QString &name)
{
    const WebBookMarkList list = WebBookMarkManager::folderList(WebBookMarkTree::fileLists().root(), false, 0, nullptr);
    return WebBookMarkManager::addBookMark2(name, WebBookMarkObject::emptyFolder(), *list.at(0).object, kWebBookMarkFolder);
}

QStringList tmpEntries() { return QDir(AppHome::tmp()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

// Puts a pipe in place of an extracted file: the import waits there, as
// for a slow disk, until released.
void holdAt(const UnzipEntry &entry)
{
    ASSERT_TRUE(QFile::remove(entry.urlName));
    ASSERT_EQ(mkfifo(QFile::encodeName(entry.urlName).constData(), 0600), 0);
}

// Lets a reader of the pipe through (an empty file) until done holds.
bool releaseUntil(const UnzipEntry &entry, const std::function<bool()> &done)
{
    return QTest::qWaitFor(
        [&] {
            const int fd = ::open(QFile::encodeName(entry.urlName).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            return done();
        },
        tw::test::workWaitMs());
}

// The saved files below a folder, however deep.
int savedFilesBelow(const WebBookMarkNode &folder)
{
    int n = 0;
    for (const WebBookMarkNodePtr &child : folder.children())
        n += child->kind == kWebBookMarkSavedFile ? 1 : child->isFolder() ? savedFilesBelow(*child) : 0;
    return n;
}

int savedFileCount() { return int(QDir(WebFileManager::saveDir()).entryList(QDir::Files).size()); }

class ArchiveImportTest : public test::BookMarkStoreTest {};

TEST_F(ArchiveImportTest, BuildsTheArchiveFoldersFindingOnesMadeBefore)
{
    const long long index = UserDefaults::standard().integerForKey(QStringLiteral("Web File Index"));
    const auto saved = [&](int n) { return QStringLiteral("%1.txt").arg(index + n, 8, 10, QChar(u'0')); };

    ArchiveImport import(place(QStringLiteral("import.zip"), AppHome::tmp()));
    ASSERT_TRUE(extract(import));
    const WebBookMarkNodePtr arch = newTopFolder(QStringLiteral("Arch"));
    const QString shown = addAll(import, arch);

    const QVariantList stored = UserDefaults::standard().objectForKey(QStringLiteral("File Lists")).toList();
    ASSERT_EQ(stored.size(), 2); // the placeholder, then Arch
    EXPECT_EQ(stored.at(1),
              QVariant(folderMap("Arch",
                                 {
                                     folderMap("a",
                                               {folderMap("b", {savedFileMap("x.txt", "x.txt", saved(0))}),
                                                savedFileMap("y.txt", "y.txt", saved(1))}),
                                     savedFileMap("z.txt", "z.txt", saved(2)),
                                 })));
    const QByteArray contents[] = {"x\n", "y\n", "z\n"};
    for (int n = 0; n < 3; ++n) {
        QFile file(WebFileManager::saveDir() + u'/' + saved(n));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), contents[n]);
    }
    EXPECT_EQ(shown, WebFileManager::saveDir() + u'/' + saved(2));
    EXPECT_EQ(import.lastFileName(), QStringLiteral("z.txt"));
    EXPECT_EQ(tmpEntries(), QStringList()); // the extracted files and the downloaded archive
    EXPECT_TRUE(import.skippedAlert().message.isEmpty());
}

// The saved-file store takes a file only with an extension.
TEST_F(ArchiveImportTest, AFileTheStoreRefusesIsListedAndGetsNoNode)
{
    ArchiveImport import(place(QStringLiteral("no-extension.zip"), AppHome::documents()));
    ASSERT_TRUE(extract(import));
    const WebBookMarkNodePtr arch = newTopFolder(QStringLiteral("Arch"));
    const QString shown = addAll(import, arch);
    ASSERT_EQ(arch->children().size(), 2u);
    EXPECT_EQ(arch->children().at(0)->name, QStringLiteral("docs"));
    EXPECT_TRUE(arch->children().at(0)->children().empty());
    EXPECT_EQ(arch->children().at(1)->name, QStringLiteral("z.txt"));
    EXPECT_TRUE(shown.endsWith(arch->children().at(1)->savedName()));
    // Refused for its type, which the saved-file store tells by the suffix.
    EXPECT_EQ(import.skippedAlert().message,
              QStringLiteral("docs/README: It has no suffix (such as .pdf) to tell its type.\n"
                             "notes.morethansixteenletters: Its suffix is longer than 16 letters, too long to tell its type."));
}

// An import of thousands.zip into a new top folder (the tree saved, as the
// editor does), waiting at its 1,501st file; what it answers, as it comes.
struct HeldImport {
    ArchiveImport importer{place(QStringLiteral("thousands.zip"), AppHome::documents())};
    QList<UnzipEntry> files;
    WebBookMarkNodePtr folder;
    std::pair<qint64, qint64> progress;
    int progressCalls = 0;
    std::optional<QString> shown;

    void prepare()
    {
        ASSERT_TRUE(extract(importer));
        files = importer.files();
        ASSERT_EQ(files.size(), 3000);
        ASSERT_NO_FATAL_FAILURE(holdAt(files[1500]));
        folder = newTopFolder(QStringLiteral("Thousands"));
        WebBookMarkTree::fileLists().save();
    }
    void start()
    {
        importer.addTo(
            folder,
            [this](qint64 stored, qint64 total) {
                progress = {stored, total};
                ++progressCalls;
            },
            [this](const QString &path) { shown = path; });
    }
    bool releaseUntil(const std::function<bool()> &done) { return tw::releaseUntil(files[1500], done); }
};

// Thousands of files are stored on a worker: the main thread goes on
// answering meanwhile (its timer ticks, the progress comes), and the
// settings are written once, when the files are recorded.
TEST_F(ArchiveImportTest, ThousandsOfFilesAreStoredOffTheMainThreadAndTheSettingsWrittenOnce)
{
    HeldImport held;
    ASSERT_NO_FATAL_FAILURE(held.prepare());
    const int savedBefore = savedFileCount();
    SettingsWrites writes;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    held.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 20 && held.progressCalls > 0; }, tw::test::workWaitMs()));
    EXPECT_FALSE(held.shown.has_value());
    EXPECT_EQ(held.progress.second, 3000);
    EXPECT_EQ(writes.count(), 0);

    ASSERT_TRUE(held.releaseUntil([&] { return held.shown.has_value(); }));
    EXPECT_EQ(held.progress, std::make_pair(qint64(3000), qint64(3000)));
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(savedFilesBelow(*held.folder), 3000);
    EXPECT_EQ(savedFileCount() - savedBefore, 3000);
    EXPECT_EQ(held.importer.lastFileName(), QStringLiteral("2999.txt"));
    EXPECT_TRUE(held.shown->endsWith(QStringLiteral(".txt")));
    EXPECT_TRUE(held.importer.skippedAlert().message.isEmpty());
    EXPECT_EQ(tmpEntries(), QStringList());
}

// Cancel while the files are stored takes the import back: the files stored
// so far go, and so does the folder the editor made, the tree written once.
TEST_F(ArchiveImportTest, CancelWhileStoringTakesBackWhatWasStored)
{
    HeldImport held;
    ASSERT_NO_FATAL_FAILURE(held.prepare());
    const qsizetype treeBefore = WebBookMarkTree::fileLists().root()->size();
    const int savedBefore = savedFileCount();
    held.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.progressCalls > 0; }, tw::test::workWaitMs()));
    SettingsWrites writes;
    held.importer.cancel();
    EXPECT_EQ(writes.count(), 1);
    const WebBookMarkArray &root = *WebBookMarkTree::fileLists().root();
    EXPECT_EQ(std::count(root.begin(), root.end(), held.folder), 0);
    EXPECT_EQ(qsizetype(root.size()), treeBefore - 1);

    ASSERT_TRUE(held.releaseUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return savedFileCount() == savedBefore; }, tw::test::workWaitMs()))
        << savedFileCount() - savedBefore << " stored files left";
    EXPECT_TRUE(QTest::qWaitFor([&] { return tmpEntries().isEmpty(); }, tw::test::workWaitMs()))
        << tmpEntries().join(u' ').toStdString();
    EXPECT_FALSE(held.shown.has_value());
    EXPECT_EQ(writes.count(), 1);
}

TEST_F(ArchiveImportTest, CancelRemovesTheTemporariesAndWritesNoSetting)
{
    const struct {
        QString folder;
        bool archiveKept;
    } cases[] = {{AppHome::tmp(), false}, {AppHome::documents(), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const QString archive = place(QStringLiteral("import.zip"), c.folder);
        const QByteArray settings = test::settingsFileText();
        ArchiveImport import(archive);
        ASSERT_TRUE(extract(import));
        const QList<UnzipEntry> files = import.files();
        ASSERT_EQ(files.size(), 3);
        import.cancel();
        for (const UnzipEntry &entry : files)
            EXPECT_FALSE(QFile::exists(entry.urlName));
        EXPECT_EQ(QFile::exists(archive), c.archiveKept);
        EXPECT_EQ(tmpEntries(), QStringList());
        EXPECT_EQ(test::settingsFileText(), settings);
    }
}

TEST_F(ArchiveImportTest, AnImportDroppedWhileExtractingLeavesNoFiles)
{
    {
        ArchiveImport import(place(QStringLiteral("python.zip"), AppHome::documents()));
        import.extract([](bool) { ADD_FAILURE() << "answered after the import was gone";
    });
}
// The extraction runs to its end, and its answer reaches the main thread.
QThreadPool::globalInstance()->waitForDone();
EXPECT_TRUE(QTest::qWaitFor([&] { return tmpEntries().isEmpty(); }, tw::test::workWaitMs()))
    << tmpEntries().join(u' ').toStdString();
} // namespace

TEST_F(ArchiveImportTest, ListsTheSkippedEntriesWithTheirReasons)
{
    const struct {
        const char *fixture;
        bool hasFiles;
        QString message;
    } cases[] = {
        {"import.zip", true, ""},
        {"bad-crc.zip", true, "bad.txt: Its checksum does not match."},
        // An archive that yields nothing says why.
        {"twenty.zip", false, "The archive is damaged or cut short."},
        {"end-only.zip", false, "The archive holds no files."},
        {"zip64.zip", false, "The archive is in the ZIP64 format, which cannot be read here."},
        {"not-an-archive.zip", false, "The file is not a ZIP archive."},
        {"four-gib.zip", true, "huge.bin: It is larger than 1 GB."},
        {"slip.zip", true,
         "../evil.txt: Its name is not allowed.\n/abs.txt: Its name is not allowed.\n"
         "a\\..\\win.txt: Its name is not allowed.\na/../../up.txt: Its name is not allowed.\n" +
             QString::fromUtf8("nul\0.txt", 8) +
             ": Its name is not allowed.\n"
             "..: Its name is not allowed.\nx/..: Its name is not allowed.\na/.: Its name is not allowed."},
        // Two hundred names over the bytes of one entry: one file, and the
        // alert names ten of the others and counts the rest.
        {"bomb.zip", true,
         "001.txt: It shares its data with another entry (a possible zip bomb).\n"
         "002.txt: It shares its data with another entry (a possible zip bomb).\n"
         "003.txt: It shares its data with another entry (a possible zip bomb).\n"
         "004.txt: It shares its data with another entry (a possible zip bomb).\n"
         "005.txt: It shares its data with another entry (a possible zip bomb).\n"
         "006.txt: It shares its data with another entry (a possible zip bomb).\n"
         "007.txt: It shares its data with another entry (a possible zip bomb).\n"
         "008.txt: It shares its data with another entry (a possible zip bomb).\n"
         "009.txt: It shares its data with another entry (a possible zip bomb).\n"
         "010.txt: It shares its data with another entry (a possible zip bomb).\n"
         "… and 189 more."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        ArchiveImport import(place(QString::fromLatin1(c.fixture), AppHome::documents()));
        EXPECT_EQ(extract(import), c.hasFiles);
        EXPECT_EQ(import.skippedAlert().message, c.message);
        EXPECT_FALSE(import.skippedAlert().title.isEmpty());
    }
}

} // namespace tw
} // namespace tw
