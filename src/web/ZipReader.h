#pragma once
// The ZIP reader: unzipAddFile() walks an archive's central directory and
// writes every stored or deflated file it holds into a fresh private folder
// under the application's tmp/, checking each entry's CRC-32 on the way.
//
// It only extracts: no ZIP64 archives, no multi-disk archives, no encrypted
// entries. Sizes, CRC and method come from the central directory, so entries
// with a trailing data descriptor read like the others. The end record must
// lie within the last 65,999 bytes of the file (past 20 bytes from its end,
// not at offset 0).
//
// What is not extracted:
// - silently: folder entries (a name ending in "/" with no bytes, stored or
//   deflated), and hidden files inside folders (a name whose last component
//   starts with "."; a hidden file at the top is extracted);
// - with a reason (skipped): every other entry not written, among them
//   encrypted entries; symbolic links (a Unix system's link entry); names that are absolute, hold a ".." component or
//   NUL, or end in "."; empty files; entries over 1 GiB or over the free
//   space of tmp/ (refused before anything is written); entries whose bytes
//   (local header and data) overlap those of an entry before them, as a
//   zip bomb's do; deflated entries that claim to grow 64-fold or more, and
//   any entry past the point where the archive would have written 64 times
//   its own size; stored entries whose two sizes differ; CRC or size
//   mismatches, deflate data that runs past the declared size included.
// A "." component names the folder it stands in and is left out
// ("./a/./b.txt" is "a/b.txt").
// A damaged central directory ends the walk with what was extracted so far.
// An archive that yields nothing says why (problem): no archive at all, one
// cut short or damaged, or one in the ZIP64 format.
//
// Names are decoded as UTF-8 (which is also the file system's own form
// here), else as Windows code page 1252, else as Mac OS Roman. Shift-JIS
// (Windows' form, code page 932) comes before code page 1252 when the
// user's first language is Japanese, and also when the name is Shift-JIS
// whose second byte of a character is the byte of "\" (as in ソ or 表),
// which code page 1252 would read as a separator. A "\" that stands alone
// separates folders, as Windows tools write it.
//
// Synchronous; call it off the GUI thread for large archives.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tw {

// Why an entry was not extracted, or (the last two) not imported: the
// saved-file store keeps a file by the suffix that tells its type.
enum class UnzipSkipReason {
    RefusedName,
    Encrypted,
    Empty,
    UnsupportedMethod,
    Damaged, // local header, bounds or inflate stream
    SizeMismatch,
    CrcMismatch,
    TooLarge, // over kUnzipMaxEntryBytes
    NoSpace,
    Ratio, // claims to grow 64-fold or more, or the archive has written 64 times its size
    Overlap, // its bytes overlap another entry's
    WriteFailed,
    Link, // a symbolic link: no file of its own
    NoSuffix,
    LongSuffix, // over 16 characters
};

struct UnzipEntry {
    QString fileName; // the last component of the entry's name
    QStringList pathName; // the folders above it in the archive; empty at the top
    QString urlName; // the extracted file
};

struct UnzipSkip {
    QString name; // the entry's decoded name
    UnzipSkipReason reason;
};

// Why an archive as a whole yields nothing, or less than it announces.
enum class UnzipArchiveProblem {
    None,
    NotAnArchive, // no end record, and no ZIP signature at the start
    Damaged, // cut short, or a central directory that ends early
    Zip64, // a ZIP64 archive
};

struct UnzipResult {
    QString folder; // the private folder of this archive's files; empty when none was made
    QList<UnzipEntry> files; // in the order of the central directory
    QList<UnzipSkip> skipped;
    UnzipArchiveProblem problem = UnzipArchiveProblem::None;
};

inline constexpr quint64 kUnzipMaxEntryBytes = 1ULL << 30;

// Extracts the archive at archivePath. Null when the archive cannot be
// opened (nothing is made); otherwise the files written and the entries
// skipped. The caller removes the folder with removeUnzipFiles() when it is
// done with the files.
std::optional<UnzipResult> unzipAddFile(const QString &archivePath);

// Deletes the result's folder and everything in it.
void removeUnzipFiles(const UnzipResult &result);

} // namespace tw
