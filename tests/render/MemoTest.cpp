// Memo pages (markup, page counts, the title line) and the memo store
// (numbering, deletes, moves, damaged indexes, failed writes, the index as
// python's plistlib reads and writes it, notes as iconv and file see them).
#include "render/DrawContents.h"
#include "render/MemoLayout.h"
#include "stores/TWFileManager.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

using P = std::vector<MemoParagraph>;

// A file that cannot be opened reads the same as an empty one, so only a comparison with non-empty
// bytes also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so whatever the file held before is gone. A failed ASSERT_TRUE leaves only
// this helper and marks the test failed, while the calling test carries on. The data is flushed
// when f goes out of scope.
void write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Reads the items recorded while the page was drawn, so drawCurrentPage() has to run first. Items
// of other kinds are left out.
QStringList pageTexts(DrawContents &dc)
{
    QStringList out;
    for (const PageItem &item : dc.pageItems()->items())
        if (item.kind == PageItem::Text)
            out << item.text;
    return out;
}

// The pixels are thrown away; drawing matters here for the page items it records. The image is
// declared before the context because the context draws into the image's own memory, which has to
// outlive it.
void drawCurrentPage(DrawContents &dc)
{
    const CGSize size = dc.contentRect().size;
    QImage image(int(size.width), int(size.height), QImage::Format_RGB32);
    auto ctx =
        CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()), PixelFormat::RGB32);
    dc.callback()(*ctx);
}

} // namespace

// The number after each expected paragraph is its alignment: 1 for centre, 2 for right, 0 for
// everything else. The markup is split into paragraphs only when a block is found; otherwise the
// text must come back untouched, stray tags included.
TEST(MemoMarkup, Cases)
{
    struct Case {
        const char *name;
        QString text;
        bool paragraphs;
        P expected;
    };
    // For example, "lead<div>x</div>tail" gives three paragraphs, because text outside a block
    // becomes a paragraph of its own with alignment 0. A div holding only a line break gives one
    // empty paragraph, and an alignment with no semicolon after it falls back to 0.
    const Case cases[] = {
        {"plain", "abc", false, {}},
        {"a closing tag without blocks", "a </b> c", false, {}},
        {"a centre block", "<center>Title</center>", true, {{"Title", 1}}},
        {"a centre block in capitals", "<CENTER>Title</CENTER>", true, {{"Title", 1}}},
        {"right-aligned division", "<div style=\"text-align: right;\">Right</div>", true, {{"Right", 2}}},
        {"centred division", "<div style=\"text-align:center;\">Mid</div>", true, {{"Mid", 1}}},
        {"division without an alignment", "<div>Left</div>", true, {{"Left", 0}}},
        {"text-align without a semicolon", "<div style=\"text-align:right\">L</div>", true, {{"L", 0}}},
        {"a line break block", "<div><br></div>", true, {{"", 0}}},
        {"text before and after", "lead<div>x</div>tail", true, {{"lead", 0}, {"x", 0}, {"tail", 0}}},
        {"a skipped block is kept", "<b>bold</b><center>c</center>", true, {{"<b>bold", 0}, {"c", 1}}},
        {"a tag with a blank is kept", "<center>c</center>keep</di v>", true, {{"c", 1}, {"keep", 0}}},
        {"a missing opening tag is kept", "<center>c</center>orphan</div>", true, {{"c", 1}, {"orphan", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MemoAnalysis a = CreateAnalysisStringData(c.text);
        EXPECT_EQ(a.hasParagraphs, c.paragraphs);
        // Without paragraphs the expected list in the table is unused; the plain text is what
        // counts.
        if (c.paragraphs)
            EXPECT_EQ(a.paragraphs, c.expected);
        else
            EXPECT_EQ(a.plain, c.text);
    }
}

// Guards the page count against being off by one at the page boundary, for each form with and
// without a title, since both change how many lines fit.
TEST(MemoPages, ExactlyFullPagesCountThatMany)
{
    const CGRect content = CGRectMake(0, 0, 2480, 3508);
    for (unsigned form : {1u, 2u, 3u}) {
        for (bool title : {false, true}) {
            SCOPED_TRACE(testing::Message() << "form " << form << " title " << title);
            // A one-line memo is enough to learn the lines per page, which the checks below take
            // to depend on form, title and page size but not on the text.
            const MemoLayout probe = layoutMemo("x", form, title, content, 300);
            const unsigned n = probe.linesPerPage;
            // If 40 lines fit on a page, k = 2 makes 80 short lines, which must give 2 pages, and
            // the 81st must open a third. The lines are bare numbers, so none is long enough to
            // wrap and upset the count.
            for (unsigned k : {1u, 2u, 5u}) {
                QStringList lines;
                for (unsigned i = 0; i < k * n; ++i)
                    lines << QString::number(i);
                EXPECT_EQ(layoutMemo(lines.join(u'\n'), form, title, content, 300).pageCount, k);
                lines << QStringLiteral("one more");
                EXPECT_EQ(layoutMemo(lines.join(u'\n'), form, title, content, 300).pageCount, k + 1);
            }
            // No text still counts as one page, never zero.
            EXPECT_EQ(PageCountMemo(probe.font, probe.box, QString()), 1u);
        }
    }
    // Larger type holds fewer lines.
    EXPECT_GT(layoutMemo("x", 1, false, content, 300).linesPerPage, layoutMemo("x", 3, false, content, 300).linesPerPage);
}

TEST(MemoPages, PagesShowEachLineOnceWithTheTitleLabel)
{
    QStringList lines;
    for (int i = 0; i < 150; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    DrawContents dc;
    // Format 205 draws the title line, so each page is expected to carry both the title and its
    // "page / pages" label.
    dc.setFormat(205);
    dc.setResolution(300);
    dc.setMemo(lines.join(u'\n'));
    dc.setMemoTitle("Shopping");
    // The page count is asked for only after beginJob(), once format, resolution, memo and title
    // are set.
    dc.beginJob();
    const unsigned pages = dc.pageNumber();
    // Three pages or more make sure that there is a page between the first and the last, with a
    // break on either side.
    ASSERT_GE(pages, 3u);
    QStringList seen;
    for (unsigned p = 0; p < pages; ++p) {
        dc.beginPage();
        drawCurrentPage(dc);
        const QStringList t = pageTexts(dc);
        EXPECT_TRUE(t.contains(u"Shopping"));
        EXPECT_TRUE(t.contains(QStringLiteral("%1 / %2").arg(p + 1).arg(pages))) << t.join(u'|').toStdString();
        for (const QString &s : t)
            if (s.startsWith(u"Line"))
                seen << s;
        dc.endPage();
    }
    EXPECT_TRUE(dc.isEndPage());
    // The lines were collected page by page, so equality shows that none is lost, repeated or out
    // of order at a page break.
    EXPECT_EQ(seen, lines);

    // An empty memo: one page with only the title.
    dc.setMemo(QString());
    // A changed memo needs a new beginJob() before it is counted and drawn. The title and format
    // set above still hold.
    dc.beginJob();
    EXPECT_EQ(dc.pageNumber(), 1u);
    dc.beginPage();
    drawCurrentPage(dc);
    EXPECT_EQ(pageTexts(dc), (QStringList{"Shopping", "1 / 1"}));
}

TEST(MemoPages, ParagraphsKeepTheirAlignment)
{
    DrawContents dc;
    dc.setFormat(202);
    dc.setResolution(300);
    dc.setMemo("<center>Mid</center><div style=\"text-align:right;\">Right</div>plain");
    dc.beginJob();
    dc.beginPage();
    drawCurrentPage(dc);
    // Takes items of every kind, unlike pageTexts(), so the comparison also shows that format 202
    // records nothing besides the three paragraphs, such as a title line.
    std::vector<std::pair<QString, UITextAlignment>> got;
    for (const PageItem &item : dc.pageItems()->items())
        got.emplace_back(item.text, item.alignment);
    EXPECT_EQ(got,
              (std::vector<std::pair<QString, UITextAlignment>>{
                  {"Mid", UITextAlignment::Center}, {"Right", UITextAlignment::Right}, {"plain", UITextAlignment::Left}}));
}

// The memo store.

class MemoStore : public testing::Test {
protected:
    // Runs before each test with a new directory and a new store, so every test starts with an
    // empty listing and both number series at 0.
    void SetUp() override
    {
        store.setDocumentDirectory(dir.path());
        store.setPath(dir.path());
    }
    // Names in listing order, which after a move or delete need not be the order of their numbers.
    QStringList names() const
    {
        QStringList out;
        for (unsigned i = 0; i < store.count(); ++i)
            out << store.fileName(i);
        return out;
    }
    // Declared before the store so that it is destroyed after it; the directory is removed from
    // disk at that point.
    QTemporaryDir dir;
    TWFileManager store;
};

// Notes and folders are numbered in separate series, and a number is not handed out again after a
// delete. Three notes use 0 to 2; with F0000001.txt deleted the next one is still F0000003.txt,
// and it goes to the end of the listing.
TEST_F(MemoStore, NumbersOnlyGrow)
{
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("index.xml")));
    EXPECT_EQ(store.count(), 0u);
    ASSERT_TRUE(store.saveFile("one", "1"));
    ASSERT_TRUE(store.saveFile("two", "2"));
    ASSERT_TRUE(store.saveFile("three", "3"));
    ASSERT_TRUE(store.addFolder("folder"));
    EXPECT_EQ(names(), (QStringList{"F0000000.txt", "F0000001.txt", "F0000002.txt", "D0000000"}));
    // The argument is a position in the listing, not the number in the file name; the two merely
    // agree here. Afterwards "three" is at position 1 and the folder at 2.
    ASSERT_TRUE(store.deleteFile(1));
    ASSERT_TRUE(store.saveFile("four", "4"));
    EXPECT_EQ(names(), (QStringList{"F0000000.txt", "F0000002.txt", "D0000000", "F0000003.txt"}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("F0000001.txt")));
    EXPECT_EQ(store.title(3), u"four");
    EXPECT_EQ(store.body(3), u"4");
    EXPECT_TRUE(store.isDir(2));
    // Reading back from disk gives the same.
    TWFileManager again;
    again.setPath(dir.path());
    EXPECT_EQ(again.count(), 4u);
    EXPECT_EQ(again.body(1), u"3");
}

TEST_F(MemoStore, OverwriteMoveAndOutOfRange)
{
    ASSERT_TRUE(store.saveFile("a", "first"));
    ASSERT_TRUE(store.saveFile("b", "second"));
    ASSERT_TRUE(store.saveFile("c", "third"));
    // Replaces title and text in place: position and file name stay the same.
    ASSERT_TRUE(store.overWrite("B", "changed", 1));
    EXPECT_EQ(store.title(1), u"B");
    EXPECT_EQ(store.fileName(1), u"F0000001.txt");
    EXPECT_EQ(store.body(1), u"changed");
    // The target is the position after the entry has been taken out: a, B, c becomes B, c, a.
    ASSERT_TRUE(store.moveFrom(0, 2));
    EXPECT_EQ(store.title(0), u"B");
    EXPECT_EQ(store.title(1), u"c");
    EXPECT_EQ(store.title(2), u"a");
    EXPECT_EQ(store.title(3), QString(""));
    // QString compares null and empty as equal, so the line above cannot tell them apart. Past the
    // end the title is empty but not null, whereas the path is null.
    EXPECT_FALSE(store.title(3).isNull());
    EXPECT_TRUE(store.path(3).isNull());
    EXPECT_EQ(store.body(3), QString(""));
    EXPECT_FALSE(store.deleteFile(3));
    // With three entries the last valid target is 2; a target equal to the count is refused.
    EXPECT_FALSE(store.moveFrom(0, 3));
    EXPECT_EQ(store.count(), 3u);
}

TEST_F(MemoStore, DeletingAFolderRemovesItsTree)
{
    ASSERT_TRUE(store.addFolder("sub"));
    // Kept before the delete, because position 0 has no entry afterwards.
    const QString sub = store.path(0);
    TWFileManager inner;
    inner.setPath(sub);
    ASSERT_TRUE(inner.saveFile("n", "note"));
    ASSERT_TRUE(inner.addFolder("deeper"));
    ASSERT_TRUE(QFileInfo(inner.path(1)).isDir());
    ASSERT_TRUE(store.deleteFile(0));
    EXPECT_FALSE(QFileInfo::exists(sub));
    EXPECT_EQ(store.count(), 0u);
}

// Files found in a folder without an index are not listed, but their numbers count as used,
// separately for notes and folders: 4 leads to 5 and 2 leads to 3. Counting from 0 instead would
// reach F0000004.txt with the fifth note and overwrite it.
TEST_F(MemoStore, FolderWithoutIndexStartsPastItsNotes)
{
    QDir(dir.path()).mkdir("old");
    const QString old = dir.filePath("old");
    write(old + "/F0000004.txt", encodeNote("kept"));
    QDir(old).mkdir("D0000002");
    TWFileManager s;
    s.setPath(old);
    EXPECT_EQ(s.count(), 0u);
    ASSERT_TRUE(s.saveFile("new", "new"));
    ASSERT_TRUE(s.addFolder("new"));
    EXPECT_EQ(s.fileName(0), u"F0000005.txt");
    EXPECT_EQ(s.fileName(1), u"D0000003");
    EXPECT_EQ(decodeNote(readAll(old + "/F0000004.txt")), u"kept");
}

// Entries whose names are not of the store's own numbered form get no path, so they can be neither
// read nor deleted. They are a way up to the parent, an empty name, two names made of dots, and a
// plain "x".
TEST_F(MemoStore, DamagedIndexDeletesNothingOutside)
{
    // The files named by the index really exist, so a refusal cannot be mistaken for a missing
    // file.
    write(dir.filePath("outside.txt"), "precious");
    QDir(dir.path()).mkdir("D0000001");
    write(dir.filePath("D0000001/F0000000.txt"), "inner");
    QDir(dir.path()).mkdir("sub");
    const QString sub = dir.filePath("sub");
    write(sub + "/x", "x");
    const QString index =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>File List</key><array>"
        "<dict><key>Title</key><string>up</string><key>File Name</key><string>../outside.txt</string>"
        "<key>isDir</key><false/></dict>"
        "<dict><key>Title</key><string>empty</string><key>File Name</key><string></string><key>isDir</key><true/></dict>"
        "<dict><key>Title</key><string>dots</string><key>File Name</key><string>D0000001/..</string>"
        "<key>isDir</key><true/></dict>"
        "<dict><key>Title</key><string>dot</string><key>File Name</key><string>.</string><key>isDir</key><true/></dict>"
        "<dict><key>Title</key><string>x</string><key>File Name</key><string>x</string><key>isDir</key><false/></dict>"
        "</array><key>Next File Name</key><integer>0</integer><key>Next Dir Name</key><integer>0</integer></dict></plist>";
    write(sub + "/index.xml", index.toUtf8());
    TWFileManager s;
    s.setPath(sub);
    // The refused entries still count in the listing. As no delete succeeds, position i means the
    // same entry throughout the loop.
    ASSERT_EQ(s.count(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_TRUE(s.path(i).isNull()) << i;
        EXPECT_FALSE(s.deleteFile(i)) << i;
        EXPECT_EQ(s.body(i), QString("")) << i;
    }
    EXPECT_EQ(readAll(dir.filePath("outside.txt")), "precious");
    EXPECT_EQ(readAll(dir.filePath("D0000001/F0000000.txt")), "inner");
    EXPECT_EQ(readAll(sub + "/x"), "x");
    EXPECT_EQ(s.count(), 5u);
}

TEST_F(MemoStore, FailedWritesKeepTheListing)
{
    ASSERT_TRUE(store.saveFile("kept", "kept"));
    // An index that cannot be replaced: a directory in its place.
    ASSERT_TRUE(QFile::remove(dir.filePath("index.xml")));
    // A directory blocks the index even for a user whom file permissions would not stop.
    ASSERT_TRUE(QDir(dir.path()).mkdir("index.xml"));
    EXPECT_FALSE(store.saveFile("lost", "lost"));
    EXPECT_FALSE(store.addFolder("lost"));
    EXPECT_FALSE(store.overWrite("renamed", "text", 0));
    // Even a move onto the same position has to report that the index could not be written.
    EXPECT_FALSE(store.moveFrom(0, 0));
    EXPECT_FALSE(store.deleteFile(0));
    EXPECT_EQ(store.count(), 1u);
    EXPECT_EQ(store.title(0), u"kept");
    // A change that fails at the index leaves the files as they were: the note to be deleted is
    // still there, and the refused note and folder leave nothing behind.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("F0000000.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("F0000001.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("D0000000")));
}

TEST_F(MemoStore, ATextLongerThanANoteHoldsIsNotWritten)
{
    // A note file holds at most kMaxNoteBytes, which is all body() reads: a
    // longer text would be written and read back as nothing.
    const QString longest(TWFileManager::kMaxNoteLength, u'x');
    // One character past the limit. The limit itself is still accepted, as the last save below
    // shows.
    const QString longer = longest + u'y';
    ASSERT_TRUE(store.saveFile("kept", "kept"));
    EXPECT_FALSE(store.saveFile("long", longer));
    EXPECT_FALSE(store.overWrite("long", longer, 0));
    EXPECT_EQ(store.count(), 1u);
    EXPECT_EQ(store.body(0), u"kept");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("F0000001.txt")));
    ASSERT_TRUE(store.saveFile("longest", longest));
    EXPECT_EQ(store.body(1).size(), longest.size());
}

TEST_F(MemoStore, IndexAsPlistlibReadsAndWritesIt)
{
    ASSERT_TRUE(store.saveFile("Grüße", "x"));
    ASSERT_TRUE(store.addFolder("Folder"));
    // Prints both counters and all entries, then adds an entry and raises the note counter to 8,
    // as another program might. Python prints isDir as False or True only if the index holds real
    // plist booleans.
    const QString script =
        "import plistlib, sys\n"
        "p = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "print(p['Next File Name'], p['Next Dir Name'], [(e['Title'], e['File Name'], e['isDir']) for e in p['File List']])\n"
        "p['File List'].append({'Title': 'from python', 'File Name': 'F0000007.txt', 'isDir': False})\n"
        "p['Next File Name'] = 8\n"
        "plistlib.dump(p, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_XML)\n";
    QByteArray out;
    ASSERT_EQ(test::run("/usr/bin/python3", {"-c", script, dir.filePath("index.xml")}, &out), 0) << out.constData();
    EXPECT_EQ(QString::fromUtf8(out).trimmed(), u"1 1 [('Grüße', 'F0000000.txt', False), ('Folder', 'D0000000', True)]");
    // The script changed only the index, so the note behind its new entry has to be put there by
    // hand.
    write(dir.filePath("F0000007.txt"), encodeNote("python's"));
    TWFileManager s;
    s.setPath(dir.path());
    ASSERT_EQ(s.count(), 3u);
    EXPECT_EQ(s.title(2), u"from python");
    EXPECT_EQ(s.body(2), u"python's");
    ASSERT_TRUE(s.saveFile("next", "n"));
    // The next number follows on from the index as Python left it, with 8 as the next note.
    EXPECT_EQ(s.fileName(3), u"F0000008.txt");
}

TEST_F(MemoStore, NotesAsIconvAndFileSeeThem)
{
    const QString text = QStringLiteral("Grüße, 日本語\nzweite Zeile");
    ASSERT_TRUE(store.saveFile("t", text));
    const QString note = store.path(0);
    QByteArray out;
    ASSERT_EQ(test::run("file", {"-b", note}, &out), 0);
    EXPECT_TRUE(out.contains("UTF-16")) << out.constData();
    EXPECT_TRUE(out.contains("little-endian") || out.contains("big-endian")) << out.constData();
    // With plain "UTF-16", iconv takes the byte order from the mark at the start of the file and
    // drops the mark, so the result must equal the text exactly.
    ASSERT_EQ(test::run("iconv", {"-f", "UTF-16", "-t", "UTF-8", note}, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out), text);

    // Notes written elsewhere in other encodings.
    write(dir.filePath("utf8.txt"), text.toUtf8());
    // iconv writes no byte order mark for UTF-16BE, UTF-16LE and UTF-8, so body() has to recognise
    // these from the bytes alone.
    for (const char *encoding : {"UTF-16BE", "UTF-16LE", "UTF-8", "UTF-16"}) {
        SCOPED_TRACE(encoding);
        ASSERT_EQ(test::run("iconv", {"-f", "UTF-8", "-t", encoding, dir.filePath("utf8.txt")}, &out), 0);
        // Replaces the note's file behind the store's back; the index stays as it is, and body()
        // must return what is now on disk.
        write(note, out);
        EXPECT_EQ(store.body(0), text);
    }
}
