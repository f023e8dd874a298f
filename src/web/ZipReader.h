#pragma once
// The ZIP reader: unzipAddFile() walks an archive's central directory and
// writes every stored or deflated file it holds into a fresh private folder
// under the application's tmp/, checking each entry's CRC-32 on the way.
//
// It only extracts: no ZIP64 records, no multi-disk archives, no encrypted
// entries (they fail the CRC or inflate check). Sizes, CRC and method come
// from the central directory, so entries with a trailing data descriptor
// read like the others. The end record must lie within the last 65,999
// bytes of the file (past 20 bytes from its end, not at offset 0).
//
// What is not extracted:
// - silently: folder entries, and hidden files inside folders (a name whose
//   last component starts with "."; a hidden file at the top is extracted);
// - with a reason (skipped): every other entry not written, among them
//   names that are absolute or hold a "." or ".." component, "\" or NUL;
//   empty files; entries over 1 GiB or over the free space of tmp/ (refused
//   before anything is written); deflated entries that claim to grow 64-fold
//   or more; stored entries whose two sizes differ; CRC or size mismatches,
//   deflate data that runs past the declared size included.
// A damaged central directory ends the walk with what was extracted so far.
//
// Names are decoded as UTF-8 (which is also the file system's own form
// here), else as Windows code page 1252, else as Mac OS Roman; when the
// user's first language is Japanese, Shift-JIS is tried before code page
// 1252.
//
// Synchronous; call it off the GUI thread for large archives.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tw {

// Why an entry was not extracted.
enum class UnzipSkipReason {
    RefusedName,
    Empty,
    UnsupportedMethod,
    Damaged,        // local header, bounds or inflate stream
    SizeMismatch,
    CrcMismatch,
    TooLarge,       // over kUnzipMaxEntryBytes
    NoSpace,
    Ratio,          // claims to grow 64-fold or more
    WriteFailed,
};

struct UnzipEntry {
    QString fileName;       // the last component of the entry's name
    QStringList pathName;   // the folders above it in the archive; empty at the top
    QString urlName;        // the extracted file
};

struct UnzipSkip {
    QString name;           // the entry's decoded name
    UnzipSkipReason reason;
};

struct UnzipResult {
    QString folder;             // the private folder of this archive's files; empty when none was made
    QList<UnzipEntry> files;    // in the order of the central directory
    QList<UnzipSkip> skipped;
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
