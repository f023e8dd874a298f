// The memo editor's note on the real memo store: one note however often it
// is saved, only its own file rewritten after rows before it were deleted or
// moved (through this list or another list of the same folder), a vanished
// note stored anew, and the save rule's cases that write nothing.
#include "shell/MemoNote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace tw;

namespace {

// Checks how an open note finds and rewrites its own file in a folder of notes. Each test has a
// temporary folder with a store on it, and takes a note through the same order: opened as new or
// at a row, loaded with the strings on show, then saved with new ones. Results are read back in
// two ways, as the raw bytes of the note files and as the titles a newly made store reads from the
// folder, so they do not rest on what the saving store remembers.
class MemoNoteTest : public testing::Test {
protected:
    void SetUp() override { store = storeAt(dir.path()); }
    // Every call makes a separate store, so a second one on the same path acts as another list of
    // that folder, whose changes the first store is not told of.
    std::shared_ptr<TWFileManager> storeAt(const QString &path)
    {
        auto s = std::make_shared<TWFileManager>();
        s->setPath(path);
        return s;
    }
    // Each note file's bytes, by name.
    std::map<QString, QByteArray> files(QString folder = {}) const
    {
        if (folder.isEmpty())
            folder = dir.path();
        std::map<QString, QByteArray> out;
        for (const QString &name : QDir(folder).entryList({QStringLiteral("F*.txt")}, QDir::Files)) {
            QFile f(QDir(folder).filePath(name));
            // EXPECT and not ASSERT, because gtest's fatal assertions can be used only in
            // functions that return void.
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            out[name] = f.readAll();
        }
        return out;
    }
    QStringList titles(QString folder = {}) const
    {
        QStringList out;
        auto fresh = std::make_shared<TWFileManager>();
        fresh->setPath(folder.isEmpty() ? dir.path() : folder);
        for (unsigned i = 0; i < fresh->count(); ++i)
            out << fresh->title(i);
        return out;
    }

    // Declared before store, so the folder is removed after the fixture lets go of its store.
    QTemporaryDir dir;
    std::shared_ptr<TWFileManager> store;
};

} // namespace

TEST_F(MemoNoteTest, SavingANewNoteTwiceKeepsOneNote)
{
    MemoNote note;
    note.openNew(store);
    note.load(QStringLiteral(""), QStringLiteral(""));
    EXPECT_TRUE(note.save(QStringLiteral("Groceries"), QStringLiteral("eggs")));
    // The first save turns the new note into a stored one at row 0, which is why the second
    // rewrites that entry and does not add another.
    EXPECT_FALSE(note.newMemo());
    EXPECT_EQ(note.index(), 0u);
    EXPECT_TRUE(note.save(QStringLiteral("Groceries"), QStringLiteral("eggs, milk")));
    EXPECT_EQ(titles(), QStringList({"Groceries"}));
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(store->body(0), QStringLiteral("eggs, milk"));
}

TEST_F(MemoNoteTest, TheSaveRuleWritesNothingUntitledOrUnchanged)
{
    ASSERT_TRUE(store->saveFile(QStringLiteral("Kept"), QStringLiteral("text")));
    // Holds the bytes of every note file, to show after both cases that nothing was rewritten.
    const auto before = files();
    const struct {
        const char *what;
        QString title, memo;
    } cases[] = {
        {"unchanged", QStringLiteral("Kept"), QStringLiteral("text")},
        {"untitled", QStringLiteral(""), QStringLiteral("other text")},
    };
    for (const auto &c : cases) {
        MemoNote note;
        note.openStored(store, 0);
        note.load(QStringLiteral("Kept"), QStringLiteral("text"));
        // The first case repeats the loaded strings. The second has a changed text but an empty
        // title, so the missing title alone is enough to refuse it.
        EXPECT_FALSE(note.save(c.title, c.memo)) << c.what;
        // What is shown becomes the strings the print hand-off reads, stored or not.
        EXPECT_EQ(note.titleString(), c.title) << c.what;
        EXPECT_EQ(note.memoString(), c.memo) << c.what;
    }
    EXPECT_EQ(files(), before);
    EXPECT_EQ(titles(), QStringList({"Kept"}));
}

TEST_F(MemoNoteTest, AChangedTitleIsStoredInTheSameFile)
{
    ASSERT_TRUE(store->saveFile(QStringLiteral("Old"), QStringLiteral("body")));
    const QString name = store->fileName(0);
    MemoNote note;
    note.openStored(store, 0);
    note.load(QStringLiteral("Old"), QStringLiteral("body"));
    // The text stays the same, so a new title by itself counts as a change worth storing.
    EXPECT_TRUE(note.save(QStringLiteral("New"), QStringLiteral("body")));
    EXPECT_EQ(titles(), QStringList({"New"}));
    EXPECT_EQ(store->fileName(0), name);
    EXPECT_EQ(files().size(), 1u);
}

// Rows before the open note change under it; a save touches its file only.
TEST_F(MemoNoteTest, AfterEarlierRowsChangeASaveRewritesOnlyTheOpenNote)
{
    // The open note is c, row 2 of a, b, c, d. The changes leave a different row there: deleting
    // row 0 gives b, c, d and moving it to the end gives b, c, d, a; deleting row 1 gives a, c, d;
    // moving d to the front gives d, a, b, c. A save that trusted the old row would overwrite d in
    // the first three cases and b in the last.
    const struct {
        const char *what;
        std::function<bool(TWFileManager &)> change;
        bool otherList; // through another list's store of the folder
    } cases[] = {
        {"delete an earlier row", [](TWFileManager &s) { return s.deleteFile(0); }, false},
        {"move an earlier row after it", [](TWFileManager &s) { return s.moveFrom(0, 3); }, false},
        {"delete through another list", [](TWFileManager &s) { return s.deleteFile(1); }, true},
        {"move a later row before it through another list", [](TWFileManager &s) { return s.moveFrom(3, 0); }, true},
    };
    for (const auto &c : cases) {
        QTemporaryDir folder;
        auto own = storeAt(folder.path());
        for (const char *t : {"a", "b", "c", "d"})
            ASSERT_TRUE(own->saveFile(QString::fromLatin1(t), QStringLiteral("text ") + QLatin1String(t)));
        MemoNote note;
        note.openStored(own, 2);
        note.load(QStringLiteral("c"), own->body(2));
        const QString name = note.fileName();
        // The temporary store lives until the end of the full expression, so the reference passed
        // to the change stays valid throughout the call.
        ASSERT_TRUE(c.change(c.otherList ? *storeAt(folder.path()) : *own)) << c.what;
        // Taken after the change, so any later difference comes from the save.
        const auto before = files(folder.path());
        const QStringList titlesBefore = titles(folder.path());
        const QString text = QStringLiteral("changed: ") + QLatin1String(c.what);
        ASSERT_TRUE(note.save(QStringLiteral("c"), text)) << c.what;
        auto after = files(folder.path());
        EXPECT_EQ(after.at(name), encodeNote(text)) << c.what;
        // With the note's old bytes put back, the two maps have to be equal: no other file was
        // written, added or removed.
        after[name] = before.at(name);
        EXPECT_EQ(after, before) << c.what;
        EXPECT_EQ(titles(folder.path()), titlesBefore) << c.what;
    }
}

TEST_F(MemoNoteTest, ANoteWhoseEntryVanishedIsStoredAnew)
{
    ASSERT_TRUE(store->saveFile(QStringLiteral("Gone"), QStringLiteral("x")));
    ASSERT_TRUE(store->saveFile(QStringLiteral("Stays"), QStringLiteral("y")));
    MemoNote note;
    note.openStored(store, 0);
    note.load(QStringLiteral("Gone"), QStringLiteral("x"));
    const QString gone = note.fileName();
    // Deleted through a second store, so the one the note was opened with still has the old row.
    ASSERT_TRUE(storeAt(dir.path())->deleteFile(0));
    EXPECT_TRUE(note.save(QStringLiteral("Gone"), QStringLiteral("x, rewritten")));
    EXPECT_NE(note.fileName(), gone);
    // The note comes back at the end under a new file name. "Stays" has moved up to row 0, the row
    // the note was opened at, and its text has to remain "y".
    EXPECT_EQ(titles(), QStringList({"Stays", "Gone"}));
    EXPECT_EQ(store->body(1), QStringLiteral("x, rewritten"));
    EXPECT_EQ(store->body(0), QStringLiteral("y"));
}

TEST_F(MemoNoteTest, TellsItsNoteAndTheFoldersHoldingIt)
{
    ASSERT_TRUE(store->addFolder(QStringLiteral("Outer")));
    ASSERT_TRUE(store->saveFile(QStringLiteral("Beside"), QStringLiteral("")));
    // The path of a folder's row is the directory a store for that folder works on, so this builds
    // Outer/Inner/Deep with "Beside" next to Outer.
    auto outer = storeAt(store->path(0));
    ASSERT_TRUE(outer->addFolder(QStringLiteral("Inner")));
    auto inner = storeAt(outer->path(0));
    ASSERT_TRUE(inner->saveFile(QStringLiteral("Deep"), QStringLiteral("")));
    MemoNote note;
    note.openStored(inner, 0);
    // Outer holds the note two levels down, so the answer is not limited to a folder's direct
    // contents.
    EXPECT_TRUE(note.isOpenNoteOrHolds(*store, 0)); // Outer
    EXPECT_FALSE(note.isOpenNoteOrHolds(*store, 1)); // Beside
    EXPECT_TRUE(note.isOpenNoteOrHolds(*outer, 0)); // Inner
    EXPECT_TRUE(note.isOpenNoteOrHolds(*inner, 0)); // the note itself
    note.openNew(inner);
    // An unsaved note has no entry yet, so not even the folder it would be stored in counts as
    // holding it.
    EXPECT_FALSE(note.isOpenNoteOrHolds(*store, 0));
}
