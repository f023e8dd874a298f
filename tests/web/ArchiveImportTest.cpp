// The archive import into the saved-file tree: folders after the archive's
// own, saved files with their bytes, temporaries removed, and cancel
// leaving the settings file as it was.
#include "platform/core/AppHome.h"
#include "support/TestSupport.h"
#include "platform/core/UserDefaults.h"
#include "stores/WebFileManager.h"
#include "web/ArchiveImport.h"
#include "WebBookMarkTestSupport.h"
#include "ZipFixtures.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace tw {
namespace {

using test::folderMap;
using test::savedFileMap;

class ArchiveImportTest : public test::BookMarkStoreTest {
protected:
    // A copy of the fixture where the archive comes from: tmp/ for a
    // download, Documents/ for a saved file.
    static QString place(const QString &fixture, const QString &folder)
    {
        const QString path = folder + u'/' + fixture;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(test::zipFixture(fixture), path));
        return path;
    }

    // Runs the extraction to its answer.
    static bool extract(ArchiveImport &import)
    {
        std::optional<bool> answer;
        import.extract([&](bool hasFiles) { answer = hasFiles;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, tw::test::workWaitMs()));
    return answer.value_or(false);
}

// The folder the editor makes at the top of "File Lists" and hands to
// the import.
static WebBookMarkNodePtr
newTopFolder(const QString &name)
{
    const WebBookMarkList list = WebBookMarkManager::folderList(WebBookMarkTree::fileLists().root(), false, 0, nullptr);
    return WebBookMarkManager::addBookMark2(name, WebBookMarkObject::emptyFolder(), *list.at(0).object, kWebBookMarkFolder);
}

static QStringList tmpEntries() { return QDir(AppHome::tmp()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }
}; // namespace

TEST_F(ArchiveImportTest, BuildsTheArchiveFoldersFindingOnesMadeBefore)
{
    const long long index = UserDefaults::standard().integerForKey(QStringLiteral("Web File Index"));
    const auto saved = [&](int n) { return QStringLiteral("%1.txt").arg(index + n, 8, 10, QChar(u'0')); };

    ArchiveImport import(place(QStringLiteral("import.zip"), AppHome::tmp()));
    ASSERT_TRUE(extract(import));
    const WebBookMarkNodePtr arch = newTopFolder(QStringLiteral("Arch"));
    const QString shown = import.addTo(*arch);
    WebBookMarkTree::fileLists().save();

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
    const QString shown = import.addTo(*arch);
    ASSERT_EQ(arch->children().size(), 2u);
    EXPECT_EQ(arch->children().at(0)->name, QStringLiteral("docs"));
    EXPECT_TRUE(arch->children().at(0)->children().empty());
    EXPECT_EQ(arch->children().at(1)->name, QStringLiteral("z.txt"));
    EXPECT_TRUE(shown.endsWith(arch->children().at(1)->savedName()));
    EXPECT_EQ(import.skippedAlert().message, QStringLiteral("docs/README: It could not be saved."));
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
} // namespace tw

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

} // namespace
} // namespace tw
