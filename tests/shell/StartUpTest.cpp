// Seeded settings, the texts of a job's end, and the move of the old
// Documents stores.
#include "platform/core/PropertyList.h"
#include "platform/core/Values.h"
#include "shell/ShellKeys.h"
#include "shell/StartUp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

// Two settings are stored beforehand and must keep their values, while the absent ones are filled
// in. The preset false matters most: seeding that tested the value instead of the key's presence
// would turn it back to true.
TEST(StartUp, SeedsOnlyAbsentSettings)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("d.plist")));
    defaults.setObject(QStringLiteral("Letter"), kDefaultPaperSizeKey);
    defaults.setBool(false, kRestrictionWebKey);
    setDefault(defaults, false);
    EXPECT_EQ(defaults.stringForKey(kDefaultPaperSizeKey), QStringLiteral("Letter"));
    EXPECT_FALSE(defaults.boolForKey(kRestrictionWebKey));
    // The stored type is checked apart from the value, so a number standing in the boolean's place
    // would fail here.
    EXPECT_TRUE(isBoolean(defaults.objectForKey(kRestrictionMailKey)));
    EXPECT_TRUE(defaults.boolForKey(kRestrictionMailKey));
    EXPECT_EQ(defaults.integerForKey(kAddressFormatKey), 0);
    EXPECT_EQ(defaults.integerForKey(kWebHighResolutionKey), 3);
    // Written through: a fresh store reads the same file.
    UserDefaults again(defaults.path());
    EXPECT_TRUE(again.boolForKey(kRestrictionServerKey));

    // A second file gives an empty store. In the first one the key already holds 3, and since
    // seeding skips present keys, the legacy value 2 could not appear there.
    UserDefaults old(dir.filePath(QStringLiteral("old.plist")));
    setDefault(old, isLegacy(QStringLiteral("iPod2,1")));
    EXPECT_EQ(old.integerForKey(kWebHighResolutionKey), 2);
    EXPECT_FALSE(isLegacy(QStringLiteral("x86_64")));
}

TEST(StartUp, ResultMessagesNeverCallAFailureCompleted)
{
    // The last two rows lie outside the run from 0 to -6: an unlisted negative such as -100 falls
    // back to the failed text, and a positive 3 counts as completed.
    const struct {
        int result;
        const char *key;
    } cases[] = {
        {0, "Print job completed."},  {-1, "Print job cancel."},   {-2, "Open error."},
        {-3, "Communication error."}, {-4, "Memory error."},       {-5, "Open error2."},
        {-6, "Print job failed."},    {-100, "Print job failed."}, {3, "Print job completed."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(printResultMessageKey(c.result), QString::fromLatin1(c.key)) << c.result;
}

namespace {

// root must stay the first member, because the initializers of documents and preferences call it.
// The temporary folder and all in it go with the object.
struct Folders {
    QTemporaryDir root;
    QString documents = root.filePath(QStringLiteral("Documents"));
    QString preferences = root.filePath(QStringLiteral("Library/Preferences"));
    Folders()
    {
        QDir().mkpath(documents);
        QDir().mkpath(preferences);
    }
    // The parent folders are made first, since QFile does not create them when it opens a file. A
    // failed ASSERT_TRUE returns from this helper only, so the calling test goes on.
    void write(const QString &path, const QByteArray &data = "x") const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void writeIndex(const QString &folder, const QStringList &names) const
    {
        QVariantList list;
        // The folder flag comes from the first letter: D0000000 is listed as a folder, while
        // F0000000.txt and ../outside are listed as files.
        for (const QString &n : names)
            list << QVariantMap{{"Title", n}, {"File Name", n}, {"isDir", n.startsWith('D')}};
        ASSERT_TRUE(writePropertyListFile(folder + "/index.xml",
                                          QVariantMap{{"File List", list}, {"Next File Name", 2}, {"Next Dir Name", 1}}));
    }
};

} // namespace

TEST(StartUp, CleanDocumentsMovesOnlyTheStoresOwnNames)
{
    Folders f;
    // F0000001.txt stands after the two bad names on purpose: it is moved only if those are
    // skipped rather than ending the work.
    f.writeIndex(f.documents, {"F0000000.txt", "D0000000", "../outside", "..", "F0000001.txt"});
    f.write(f.documents + "/F0000000.txt", "note");
    f.write(f.documents + "/D0000000/F0000000.txt");
    f.write(f.documents + "/F0000001.txt");
    // From Documents, ../outside leads to this file. Followed on the target side as well, it would
    // land in Library/outside, which is checked below.
    f.write(f.root.filePath("outside"), "keep");
    f.write(f.documents + "/Images/00000000.jpg");
    f.write(f.documents + "/WebFiles/00000001.png");
    f.write(f.documents + "/WebSavedFiles/00000000.pdf");
    // The index does not list this file, so it has to stay in Documents.
    f.write(f.documents + "/Letter.odt", "the user's");

    EXPECT_TRUE(cleanDocumentsFolder(f.documents, f.preferences));
    EXPECT_TRUE(QFile::exists(f.preferences + "/index.xml"));
    EXPECT_TRUE(QFile::exists(f.preferences + "/F0000000.txt"));
    EXPECT_TRUE(QFile::exists(f.preferences + "/D0000000/F0000000.txt"));
    EXPECT_TRUE(QFile::exists(f.preferences + "/F0000001.txt"));
    EXPECT_TRUE(QFile::exists(f.root.filePath("outside"))); // "../outside" was not followed
    EXPECT_FALSE(QFile::exists(f.root.filePath("Library/outside")));
    // Images and WebFiles are dropped with their contents, whereas WebSavedFiles is carried over
    // to the preferences.
    EXPECT_FALSE(QFile::exists(f.documents + "/Images"));
    EXPECT_FALSE(QFile::exists(f.documents + "/WebFiles"));
    EXPECT_TRUE(QFile::exists(f.preferences + "/WebSavedFiles/00000000.pdf"));
    EXPECT_TRUE(QFile::exists(f.documents + "/Letter.odt"));
}

TEST(StartUp, CleanDocumentsLeavesNotesBesideAnExistingIndex)
{
    Folders f;
    f.writeIndex(f.documents, {"F0000000.txt"});
    f.write(f.documents + "/F0000000.txt", "old note");
    // Even an empty index in the preferences blocks the move, and the answer is then false.
    f.writeIndex(f.preferences, {});
    // No Documents index: the temporary stores still go.
    f.write(f.documents + "/Images/00000000.jpg");

    EXPECT_FALSE(cleanDocumentsFolder(f.documents, f.preferences));
    EXPECT_TRUE(QFile::exists(f.documents + "/F0000000.txt")); // not moved where no index lists it
    EXPECT_TRUE(QFile::exists(f.documents + "/index.xml"));
    EXPECT_FALSE(QFile::exists(f.preferences + "/F0000000.txt"));
    EXPECT_FALSE(QFile::exists(f.documents + "/Images"));
}

TEST(StartUp, CleanDocumentsUndoesAMoveThatFailsHalfWay)
{
    Folders f;
    f.writeIndex(f.documents, {"F0000000.txt", "F0000001.txt"});
    f.write(f.documents + "/F0000000.txt", "first");
    f.write(f.documents + "/F0000001.txt", "second");
    // The clash sits on the second listed note, so the first can already have been moved when it
    // is met. Both notes and the index must then be found in Documents again.
    f.write(f.preferences + "/F0000001.txt", "in the way");

    EXPECT_FALSE(cleanDocumentsFolder(f.documents, f.preferences));
    EXPECT_TRUE(QFile::exists(f.documents + "/index.xml"));
    EXPECT_TRUE(QFile::exists(f.documents + "/F0000000.txt"));
    EXPECT_TRUE(QFile::exists(f.documents + "/F0000001.txt"));
    EXPECT_FALSE(QFile::exists(f.preferences + "/index.xml"));
    EXPECT_FALSE(QFile::exists(f.preferences + "/F0000000.txt"));
}
