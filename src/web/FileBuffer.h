#pragma once
// A random-access reader of one file: little-endian integers and byte ranges
// at 64-bit offsets. Small reads go through a window of up to 1,024 bytes
// read at the offset rounded down to a multiple of 512, so the many header
// and integer reads of an archive cost few system calls; readDataAtOffset()
// and readInto() go straight to the file.
//
// Integers are put together byte by byte, and bytes at or past the end of
// the file read as 0 (the destination of getBytes() keeps its contents
// there). Not shared between threads.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace tw {

struct Error;

class FileBuffer {
public:
    // Opens the file for reading and reads its last byte. Null, with the
    // generic file-read error (the file's URL in the user information), when
    // the file cannot be opened or that byte not read. An empty file gives a
    // reader of length 0.
    static std::unique_ptr<FileBuffer> initWithURL(const QString &path, Error *error = nullptr);
    ~FileBuffer();
    FileBuffer(const FileBuffer &) = delete;
    FileBuffer &operator=(const FileBuffer &) = delete;

    quint64 fileLength() const { return m_fileLength; }

    // Copies the bytes of [offset, offset + length) that lie inside the file
    // through the window; false when the file could not be read.
    bool getBytes(void *destination, quint32 length, quint64 offset);
    // Straight from the file; null when the read fails, shorter at the end.
    QByteArray readDataAtOffset(quint64 offset, quint32 length);
    // Up to 512 bytes through the window, exactly length bytes (0 past the
    // end); longer lengths as readDataAtOffset().
    QByteArray dataAtOffset(quint64 offset, quint32 length);
    quint16 littleUnsignedShortAtOffset(quint64 offset);
    quint32 littleUnsignedIntAtOffset(quint64 offset);

    // Reads up to length bytes at offset into destination, straight from the
    // file: the number read (short only at the end), -1 on a read error.
    qint64 readInto(quint64 offset, char *destination, qint64 length);

    void close();

private:
    FileBuffer(int fd, quint64 length) : m_fd(fd), m_fileLength(length) {}
    bool refill(quint64 offset);

    static constexpr quint32 kWindowSize = 1024;
    static constexpr quint32 kWindowAlign = 512;

    int m_fd = -1;
    quint64 m_fileLength = 0;
    quint64 m_currentOffset = 0;
    quint32 m_windowLength = 0;
    char m_currentData[kWindowSize];
};

} // namespace tw
