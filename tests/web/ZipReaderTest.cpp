// The ZIP reader against archives made at test time by Info-ZIP zip and
// python3's zipfile, and against hand-built archives that each hold one
// fault. Info-ZIP unzip is the oracle of the extracted bytes.
#include "platform/core/AppHome.h"
#include "platform/core/Error.h"
#include "support/TestSupport.h"
#include "ZipFixtures.h"
#include "web/FileBuffer.h"
#include "web/ZipReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

// Names in failure messages as text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tw {
namespace {

using test::writeFile;

using Reason = UnzipSkipReason;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The archives: those of zip-fixtures.py, and three that Info-ZIP makes of
// one tree, made once per test process in the private home.
QString fixtures()
{
    static const QString dir = [] {
        const QString out = QFileInfo(test::zipFixture(QStringLiteral("python.zip"))).path();
        // Nested folders, one name in two folders, hidden files.
        const QString tree = out + QStringLiteral("/tree");
        QByteArray big;
        quint32 seed = 1;
        for (int i = 0; i < 200000; ++i)
            big.append(char('a' + (seed = seed * 1103515245 + 12345) % 26));
        writeFile(tree + QStringLiteral("/top.txt"), "top\n");
        writeFile(tree + QStringLiteral("/.hidden-top"), "hidden at the top\n");
        writeFile(tree + QStringLiteral("/big.txt"), big);
        writeFile(tree + QStringLiteral("/empty.txt"), "");
        writeFile(tree + QStringLiteral("/a/b/x.txt"), "x in b\n");
        writeFile(tree + QStringLiteral("/a/same.txt"), "same in a\n");
        writeFile(tree + QStringLiteral("/c/same.txt"), "same in c\n");
        writeFile(tree + QStringLiteral("/a/.hidden"), "hidden in a\n");
        QByteArray log;
        const struct {
            const char *name, *options, *files;
        } made[] = {
            {"infozip.zip", "-r", "."},
            {"infozip-stored.zip", "-r -0", "."},
            {"infozip-descriptors.zip", "-r -fd", "."},
            {"infozip-zip64.zip", "-fz", "top.txt"},
            {"infozip-encrypted.zip", "-P tide", "top.txt big.txt"},
        };
        for (const auto &m : made) {
            const QString script = QStringLiteral("cd '%1' && zip -q -X %2 '%3/%4' %5")
                                       .arg(tree, QLatin1String(m.options), out, QLatin1String(m.name), QLatin1String(m.files));
            EXPECT_EQ(test::run(QStringLiteral("sh"), {QStringLiteral("-c"), script}, &log), 0) << log.toStdString();
        }
        // A file and a symbolic link to it, stored as a link.
        const QString links = out + QStringLiteral("/links");
        writeFile(links + QStringLiteral("/target.txt"), "target\n");
        EXPECT_TRUE(QFile::link(QStringLiteral("target.txt"), links + QStringLiteral("/link.txt")));
        const QString linked =
            QStringLiteral("cd '%1' && zip -q -X -y '%2/infozip-links.zip' target.txt link.txt").arg(links, out);
        EXPECT_EQ(test::run(QStringLiteral("sh"), {QStringLiteral("-c"), linked}, &log), 0) << log.toStdString();
        // An archive cut short: the first half of one.
        QFile whole(out + QStringLiteral("/infozip.zip"));
        EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
        writeFile(out + QStringLiteral("/infozip-cut.zip"), whole.read(whole.size() / 2));
        return out;
    }();
    return dir;
}

QString archive(const QString &name) { return fixtures() + u'/' + name; }

QString entryPath(const UnzipEntry &e) { return (QStringList(e.pathName) << e.fileName).join(u'/'); }

QStringList extractedPaths(const UnzipResult &r)
{
    QStringList paths;
    for (const UnzipEntry &e : r.files)
        paths << entryPath(e);
    paths.sort();
    return paths;
}

// Every file below the folder, by path.
QSet<QString> filesBelow(const QString &folder)
{
    QSet<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(it.next());
    return files;
}

struct Case {
    const char *archive;
    QStringList files; // extracted, sorted
    QList<std::pair<QString, Reason>> skipped; // in the archive's order
    bool valid; // unzip -t passes it
    UnzipArchiveProblem problem = UnzipArchiveProblem::None;
};

const QStringList kTreeFiles = {".hidden-top", "a/b/x.txt", "a/same.txt", "big.txt", "c/same.txt", "top.txt"};
const QString kNul = QString::fromUtf8("nul\0.txt", 8);

const Case kCases[] = {
    {"infozip.zip", kTreeFiles, {{"empty.txt", Reason::Empty}}, true},
    {"infozip-stored.zip", kTreeFiles, {{"empty.txt", Reason::Empty}}, true},
    {"infozip-descriptors.zip", kTreeFiles, {{"empty.txt", Reason::Empty}}, true},
    {"python.zip",
     {"docs/deep/deflated.txt", "docs/stored.bin", "top.txt", "ünïcode.txt"},
     {{"docs/empty.txt", Reason::Empty}},
     true}, // its folders, one deflated, are no entries
    {"infozip-encrypted.zip", {}, {{"top.txt", Reason::Encrypted}, {"big.txt", Reason::Encrypted}}, false},
    {"infozip-links.zip", {"target.txt"}, {{"link.txt", Reason::Link}}, true},
    {"foreign-links.zip",
     {"good.txt"},
     {{"dos.txt", Reason::Link}, {"ntfs.txt", Reason::Link}, {"vfat.txt", Reason::Link}, {"osx.txt", Reason::Link}},
     true},
    {"infozip-zip64.zip", {}, {}, true, UnzipArchiveProblem::Zip64},
    {"zip64.zip", {}, {}, false, UnzipArchiveProblem::Zip64},
    {"infozip-cut.zip", {}, {}, false, UnzipArchiveProblem::Damaged},
    {"not-an-archive.zip", {}, {}, false, UnzipArchiveProblem::NotAnArchive},
    {"equal-names.zip", {"a/same.txt", "b/same.txt", "files", "same.txt"}, {}, true},
    {"bad-crc.zip", {"good.txt"}, {{"bad.txt", Reason::CrcMismatch}}, false},
    {"method12.zip", {"good.txt"}, {{"bzip.txt", Reason::UnsupportedMethod}}, false},
    {"stored-sizes.zip", {"good.txt"}, {{"stored.txt", Reason::SizeMismatch}}, false},
    {"long-comment.zip", {}, {}, false, UnzipArchiveProblem::Damaged},
    {"end-only.zip", {}, {}, false},
    {"twenty.zip", {}, {}, false, UnzipArchiveProblem::Damaged},
    {"deflate-63.zip", {"good.txt"}, {{"one.txt", Reason::Damaged}}, false},
    {"deflate-64.zip", {"good.txt"}, {{"one.txt", Reason::Ratio}}, false},
    {"cp1252.zip", {"café.txt", "notÅcp1252.txt"}, {}, false},
    {"shift-jis.zip", {"ƒeƒXƒg.txt"}, {}, false},
    {"shift-jis-5c.zip", {"ソフト/表.txt"}, {}, false},
    {"backslashes.zip", {"docs/notes/a.txt", "top.txt"}, {}, false},
    // A "." component is left out; ".." is refused wherever it stands, a
    // last component ".." or "." too.
    {"slip.zip",
     {"a/b.txt", "a/b/ok3.txt", "dot.txt", "dot/ok2.txt", "good.txt"},
     {{"../evil.txt", Reason::RefusedName},
      {"/abs.txt", Reason::RefusedName},
      {"a\\..\\win.txt", Reason::RefusedName},
      {"a/../../up.txt", Reason::RefusedName},
      {kNul, Reason::RefusedName},
      {"..", Reason::RefusedName},
      {"x/..", Reason::RefusedName},
      {"a/.", Reason::RefusedName}},
     false},
    // Entries that share their bytes: the first one read is extracted.
    {"overlap.zip",
     {"kernel.txt"},
     {{"copy1.txt", Reason::Overlap}, {"copy2.txt", Reason::Overlap}, {"copy3.txt", Reason::Overlap}},
     false},
    {"overlap-inside.zip", {"outer.txt"}, {{"inner.txt", Reason::Overlap}}, false},
    {"four-gib.zip", {"good.txt"}, {{"huge.bin", Reason::TooLarge}}, false},
    {"longer.zip", {"good.txt"}, {{"long.txt", Reason::SizeMismatch}}, false},
};

TEST(ZipReader, ExtractsWhatUnzipExtractsAndSkipsEachFaultWithItsReason)
{
    const QString home = test::tidewrenHome();
    fixtures();
    const QSet<QString> before = filesBelow(home);
    QSet<QString> extracted;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.archive);
        const std::optional<UnzipResult> r = unzipAddFile(archive(c.archive));
        ASSERT_TRUE(r);
        EXPECT_EQ(extractedPaths(*r), c.files);
        QList<std::pair<QString, Reason>> skipped;
        for (const UnzipSkip &s : r->skipped)
            skipped.append({s.name, s.reason});
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(r->problem, c.problem);
        for (const UnzipEntry &e : r->files) {
            EXPECT_TRUE(e.urlName.startsWith(r->folder + u'/')) << e.urlName.toStdString();
            EXPECT_EQ(QFileInfo(e.urlName).fileName(), e.fileName);
            extracted.insert(e.urlName);
            // unzip decodes these names its own way, keeps their "."
            // components, or refuses the whole archive (the extracted
            // entry is whole: its declared size and CRC were checked).
            if (QStringList{"cp1252.zip", "shift-jis.zip", "shift-jis-5c.zip", "backslashes.zip", "slip.zip", "overlap.zip",
                            "overlap-inside.zip"}
                    .contains(QLatin1String(c.archive)))
                continue;
            QByteArray expected;
            EXPECT_EQ(test::run(QStringLiteral("unzip"), {QStringLiteral("-p"), archive(c.archive), entryPath(e)}, &expected), 0);
            EXPECT_EQ(readAll(e.urlName), expected) << entryPath(e).toStdString();
        }
        if (c.valid) {
            QByteArray log;
            EXPECT_EQ(test::run(QStringLiteral("unzip"), {QStringLiteral("-tqq"), archive(c.archive)}, &log), 0)
                << log.toStdString();
        }
    }
    // Nothing was written anywhere but the extracted files.
    EXPECT_EQ(filesBelow(home) - before, extracted);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/abs.txt")));
}

TEST(ZipReader, TriesShiftJISBeforeCodePage1252ForJapanese)
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const std::optional<UnzipResult> r = unzipAddFile(archive(QStringLiteral("shift-jis.zip")));
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(r);
    EXPECT_EQ(extractedPaths(*r), QStringList{QStringLiteral("テスト.txt")});
}

TEST(ZipReader, EachArchiveGetsAFreshPrivateFolderThatRemovalEmpties)
{
    const std::optional<UnzipResult> one = unzipAddFile(archive(QStringLiteral("equal-names.zip")));
    const std::optional<UnzipResult> two = unzipAddFile(archive(QStringLiteral("equal-names.zip")));
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->folder, two->folder);
    EXPECT_TRUE(one->folder.startsWith(AppHome::tmp() + u'/'));
    EXPECT_EQ(QFile::permissions(one->folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    removeUnzipFiles(*one);
    EXPECT_FALSE(QFileInfo::exists(one->folder));
    EXPECT_TRUE(QFileInfo::exists(two->files.value(0).urlName));
}

TEST(ZipReader, AnArchiveThatCannotBeOpenedGivesNothing)
{
    const QStringList before = QDir(AppHome::tmp()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_FALSE(unzipAddFile(test::tidewrenHome() + QStringLiteral("/missing.zip")));
    EXPECT_FALSE(unzipAddFile(test::tidewrenHome())); // a folder
    EXPECT_EQ(QDir(AppHome::tmp()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}

// Reads in one order through one reader, so that each meets the window
// where the one before left it.
TEST(FileBuffer, ReadsThroughTheWindowLikeTheFileItself)
{
    QByteArray bytes(3000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    const QString path = test::tidewrenHome() + QStringLiteral("/bytes.bin");
    writeFile(path, bytes);
    std::unique_ptr<FileBuffer> file = FileBuffer::initWithURL(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileLength(), 3000u);

    const struct {
        quint32 offset, length;
    } reads[] = {
        {0, 4},     {510, 8},    {1020, 8},  {400, 200}, // the last ends inside the window left by the one before
        {2040, 20}, {100, 1400}, {2990, 20}, {3000, 4},  {0, 3000},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(testing::Message() << r.offset << "+" << r.length);
        QByteArray out(int(r.length), char(0xAA));
        EXPECT_TRUE(file->getBytes(out.data(), r.length, r.offset));
        const QByteArray inside = bytes.mid(r.offset, r.length);
        EXPECT_EQ(out.left(inside.size()), inside);
        EXPECT_EQ(out.mid(inside.size()), QByteArray(out.size() - inside.size(), char(0xAA)));
    }
    EXPECT_EQ(file->littleUnsignedIntAtOffset(4),
              quint32(uchar(bytes[4]) | uchar(bytes[5]) << 8 | uchar(bytes[6]) << 16 | uchar(bytes[7]) << 24));
    EXPECT_EQ(file->littleUnsignedShortAtOffset(2999), quint16(uchar(bytes[2999])));
    EXPECT_EQ(file->dataAtOffset(2998, 4), bytes.right(2) + QByteArray(2, 0));
    EXPECT_EQ(file->dataAtOffset(2000, 1500), bytes.mid(2000));
}

TEST(FileBuffer, OpensEmptyFilesAndReportsMissingOnes)
{
    const QString empty = test::tidewrenHome() + QStringLiteral("/empty.bin");
    writeFile(empty, {});
    std::unique_ptr<FileBuffer> file = FileBuffer::initWithURL(empty);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileLength(), 0u);
    EXPECT_EQ(file->littleUnsignedIntAtOffset(0), 0u);

    Error error;
    EXPECT_FALSE(FileBuffer::initWithURL(empty + QStringLiteral(".missing"), &error));
    EXPECT_EQ(error.code, 256);
    EXPECT_EQ(error.userInfo.value(QStringLiteral("NSURL")).toUrl().toLocalFile(), empty + QStringLiteral(".missing"));
}

} // namespace
} // namespace tw
