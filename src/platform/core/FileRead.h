#pragma once
// Files read whole into memory from paths that may come from outside (the
// command line, a file handed over, a picture picked, a document printed).
// Only a regular file is read: a FIFO, a device or a folder is refused, and
// looking at one never waits (a FIFO is opened without waiting for a
// writer). The bytes are read, never mapped, so that another program cutting
// the file short meanwhile cannot end this one (a mapped page past the new
// end raises SIGBUS); a file that changes while it is read is refused. Qt
// resource paths (":/...") are read as they are. A file that memory cannot
// hold is not read either: the error says that memory ran short, and so
// does the note it leaves (MemoryShort.h). Safe from any thread.
#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace tw {

// Which file a path named when it was looked at, its size and its
// modification time: two stamps differ when the file was replaced,
// written or cut short in between.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

struct FileContents {
    QByteArray bytes;
    FileStamp stamp; // the file's as it was read
    QString error; // why nothing was read; empty when the file was
    bool ok() const { return error.isEmpty(); }
};

// The whole regular file, of at most maxBytes.
FileContents readRegularFile(const QString &path, qint64 maxBytes);
// The first `count` bytes of the regular file (all of a shorter one).
FileContents readFileStart(const QString &path, qint64 count);

// Why a file is not read whole: it is larger than maxBytes.
QString fileTooLarge(const QString &path, qint64 maxBytes);

// The regular file the path names now, looked at without opening it; none,
// with the reason in why, when it names none (missing, a FIFO, a device or
// a folder).
std::optional<FileStamp> regularFileStamp(const QString &path, QString *why = nullptr);

} // namespace tw
