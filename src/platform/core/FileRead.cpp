#include "platform/core/FileRead.h"
#include "platform/core/MemoryShort.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <new>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

bool isResource(const QString &path) { return path.startsWith(u':') || path.startsWith(QLatin1StringView("qrc:")); }

FileStamp stampOf(const struct stat &st)
{
    return {st.st_dev, st.st_ino, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString notRegular(const QString &path) { return QStringLiteral("%1 is not a regular file").arg(path); }

QString systemError(const QString &path, int error)
{
    return QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// Fresh memory that a file is read into, in huge pages where the system
// gives them (the whole huge pages within it): one fault for each 2 MB
// instead of one for each 4 KB.
void preferHugePages(char *bytes, size_t size)
{
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(bytes) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(kHugePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

FileContents failed(QString why)
{
    FileContents c;
    c.error = std::move(why);
    return c;
}

// A resource compiled into the program: no other program changes it.
FileContents readResource(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    FileContents c;
    c.bytes = file.read(maxBytes);
    c.stamp.size = file.size();
    return c;
}

// Up to `count` bytes from the start of the open file (all of them when
// wholeOnly and the file is no longer, else a refusal).
FileContents readOpen(int fd, const QString &path, qint64 count, bool wholeOnly)
{
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return failed(systemError(path, errno));
    if (!S_ISREG(before.st_mode))
        return failed(notRegular(path));
    if (wholeOnly && before.st_size > count)
        return failed(fileTooLarge(path, count));
    FileContents c;
    c.stamp = stampOf(before);
    const qint64 wanted = std::min<qint64>(count, before.st_size);
    // Exactly the file's size: resize() would round a first allocation up
    // to the next power of two (512 MB of address space for a 300 MB file).
    try {
        c.bytes = QByteArray(qsizetype(wanted), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        const QString what = QStringLiteral("reading %1 (%2)").arg(path, megabytes(wanted));
        noteMemoryShort(what);
        return failed(QStringLiteral("memory ran short ") + what);
    }
    preferHugePages(c.bytes.data(), size_t(wanted));
    qint64 got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(fd, c.bytes.data() + got, size_t(wanted - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(systemError(path, errno));
        if (n == 0)
            break;
        got += n;
    }
    struct stat after {};
    if (got != wanted || ::fstat(fd, &after) != 0 || !(stampOf(after) == c.stamp))
        return failed(QStringLiteral("%1 changed while it was read").arg(path));
    return c;
}

FileContents readPath(const QString &path, qint64 count, bool wholeOnly)
{
    if (isResource(path))
        return readResource(path, count);
    // Without waiting: a FIFO's open would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return failed(systemError(path, errno));
    FileContents c = readOpen(fd, path, count, wholeOnly);
    ::close(fd);
    return c;
}

} // namespace

FileContents readRegularFile(const QString &path, qint64 maxBytes) { return readPath(path, maxBytes, true); }

QString fileTooLarge(const QString &path, qint64 maxBytes)
{
    return QStringLiteral("%1 is larger than %2 MB").arg(path).arg(maxBytes >> 20);
}

FileContents readFileStart(const QString &path, qint64 count) { return readPath(path, count, false); }

std::optional<FileStamp> regularFileStamp(const QString &path, QString *why)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (why)
            *why = systemError(path, errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        if (why)
            *why = notRegular(path);
        return std::nullopt;
    }
    return stampOf(st);
}

} // namespace tw
