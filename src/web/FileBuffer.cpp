/*
 * Reads bytes and little-endian integers from an open file descriptor, with a small cached window
 * for short reads. The integer readers and short dataAtOffset() calls go through getBytes(), which
 * copies from the window and calls refill() when the wanted bytes aren't there. refill() and
 * readDataAtOffset() both end in readInto(), the one place that calls pread. The file length is
 * taken once at opening and bounds getBytes() from then on.
 */
#include "web/FileBuffer.h"

#include "platform/core/Error.h"

#include <QFile>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

// The platform's generic file-read error.
constexpr long long kFileReadError = 256;

Error fileReadError(const QString &path)
{
    Error e;
    e.domain = QStringLiteral("NSCocoaErrorDomain");
    e.code = kFileReadError;
    e.userInfo.insert(QStringLiteral("NSURL"), QUrl::fromLocalFile(path));
    return e;
}

} // namespace

std::unique_ptr<FileBuffer> FileBuffer::initWithURL(const QString &path, Error *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // A directory can be opened read-only too, so the type is checked here. From the next line the
    // buffer owns the descriptor, and its destructor closes it if the last byte can't be read.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::unique_ptr<FileBuffer> buffer(new FileBuffer(fd, quint64(st.st_size)));
        unsigned char last = 0;
        if (buffer->m_fileLength == 0 || buffer->getBytes(&last, 1, buffer->m_fileLength - 1))
            return buffer;
    } else if (fd >= 0) {
        ::close(fd);
    }
    if (error)
        *error = fileReadError(path);
    return nullptr;
}

FileBuffer::~FileBuffer() { close(); }

void FileBuffer::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

qint64 FileBuffer::readInto(quint64 offset, char *destination, qint64 length)
{
    if (m_fd < 0)
        return -1;
    qint64 done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked, so the loop goes on until the length is met or
        // 0 marks the end of the file.
        const ssize_t n = ::pread(m_fd, destination + done, size_t(length - done), off_t(offset + quint64(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool FileBuffer::refill(quint64 offset)
{
    // Offset 1300 gives 1300 - 276 = 1024, so the window covers 1024 to 2047. A failed read sets
    // its length to 0, which keeps old bytes from being served under the new offset.
    m_currentOffset = offset - offset % kWindowAlign;
    const qint64 n = readInto(m_currentOffset, m_currentData, kWindowSize);
    m_windowLength = n < 0 ? 0 : quint32(n);
    return n > 0;
}

bool FileBuffer::getBytes(void *destination, quint32 length, quint64 offset)
{
    char *out = static_cast<char *>(destination);
    quint64 wanted = length;
    // Two refills in a row without a copy between them mean the file no longer reaches the offset,
    // for instance because it was truncated after opening. Without this flag the loop would never
    // end.
    bool copiedSinceRefill = true;
    while (wanted > 0 && offset < m_fileLength) {
        const quint64 windowEnd = m_currentOffset + m_windowLength;
        if (offset >= m_currentOffset && offset < windowEnd) {
            const quint64 n = std::min(wanted, windowEnd - offset);
            std::memcpy(out, m_currentData + (offset - m_currentOffset), size_t(n));
            out += n;
            offset += n;
            wanted -= n;
            copiedSinceRefill = true;
        } else if (offset < m_currentOffset && offset + wanted > m_currentOffset && offset + wanted <= windowEnd) {
            // The range's tail lies in the window: copy it and shorten the range.
            const quint64 tail = offset + wanted - m_currentOffset;
            std::memcpy(out + (m_currentOffset - offset), m_currentData, size_t(tail));
            wanted -= tail;
            copiedSinceRefill = true;
        } else {
            if (!copiedSinceRefill || !refill(offset))
                return false;
            copiedSinceRefill = false;
        }
    }
    return true;
}

QByteArray FileBuffer::readDataAtOffset(quint64 offset, quint32 length)
{
    QByteArray data(qsizetype(length), Qt::Uninitialized);
    const qint64 n = readInto(offset, data.data(), length);
    if (n < 0)
        return {};
    data.truncate(qsizetype(n));
    return data;
}

QByteArray FileBuffer::dataAtOffset(quint64 offset, quint32 length)
{
    if (length > kWindowAlign)
        return readDataAtOffset(offset, length);
    // Zeroed first, because getBytes() leaves the places past the end of the file untouched.
    char bytes[kWindowAlign] = {};
    getBytes(bytes, length, offset);
    return QByteArray(bytes, qsizetype(length));
}

quint16 FileBuffer::littleUnsignedShortAtOffset(quint64 offset)
{
    unsigned char bytes[2] = {};
    getBytes(bytes, sizeof bytes, offset);
    return qFromLittleEndian<quint16>(bytes);
}

quint32 FileBuffer::littleUnsignedIntAtOffset(quint64 offset)
{
    unsigned char bytes[4] = {};
    getBytes(bytes, sizeof bytes, offset);
    return qFromLittleEndian<quint32>(bytes);
}

} // namespace tw
