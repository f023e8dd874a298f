#pragma once
// The picture files a job prints, checked before it connects: each must read
// as a picture that decodes at the size it is drawn at (Qt's image
// allocation limit bounds every decode), so that a job never prints a blank
// page in its place and reports success.
#include "platform/core/FileRead.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/PixelMemory.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QTextStream>

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tw {

// Whether the job may read path: a regular file, looked at without opening
// it (opening a FIFO blocks until something writes into it; a folder or a
// device is no content). When not, a message in err.
bool checkInputFile(const QString &path, QTextStream &err);

// The files a job reads while it prints (its pictures, its document), as
// they were when the job checked them: a job whose input another program
// rewrites, cuts short, replaces or removes meanwhile fails, rather than
// print pages of two versions or report what it never printed.
class InputFiles {
public:
    // checkInputFile, keeping the file's stamp; a file larger than the job
    // reads (maxBytes) is refused too.
    bool add(const QString &path, qint64 maxBytes, QTextStream &err);
    // The first file that is no longer as it was checked; empty when none.
    QString changed() const;

private:
    std::vector<std::pair<QString, FileStamp>> m_files;
};

// A picture file's size shown upright, from its header; empty when it does
// not read.
QSize uprightSizeOf(const QString &file);

// The size (stored pixels) a picture file is decoded at when it is drawn
// fitted into `area` (upright, in device pixels), or covering it for a
// borderless layout; empty when the header does not tell (a mirrored EXIF
// orientation, a file that does not read), which decodes it whole.
QSize decodeSizeFor(const QString &file, CGSize area, bool cover);

// Whether the file decodes at that size; when not, a message in err.
bool checkPicture(const QString &file, CGSize area, bool cover, QTextStream &err);

// The blocks of the decoding pictures' rings, kept for the whole job: a
// picture takes a block that one before it let go, whose rows the process
// has touched already, instead of fresh memory the kernel must clear. The
// job decodes a page's picture while the one before prints, so two blocks
// go round; more are not kept.
class RingBlocks {
public:
    // A block of at least `bytes`, kept or new, and its size; null when the
    // memory is not there.
    std::pair<PixelMemory, size_t> take(size_t bytes);
    void giveBack(PixelMemory block, size_t bytes);

private:
    static constexpr size_t kKept = 2;
    std::mutex m_mutex;
    std::vector<std::pair<PixelMemory, size_t>> m_blocks;
};

// A picture file decoding on a thread of its own, upright, at a given size,
// which a page may draw while it decodes: a JPEG that is stored upright
// shows its rows as they come, top first, and a band waits only for the
// rows it reads. Any other picture shows once it is whole. When the page's
// bands run down the picture, a large JPEG is decoded in step with them
// into a ring of rows that holds what two bands read, growing when a band
// reads more; should the page read rows above those it has let go (it was
// drawn twice, or bottom up), the picture is decoded again, whole. The
// ring's block comes from `blocks` and goes back there when it is let go,
// when given.
class DecodingPicture {
public:
    DecodingPicture(const QString &path, QSize atLeast, bool bandsRunDown, RingBlocks *blocks = nullptr);
    ~DecodingPicture(); // waits for the decode to end
    DecodingPicture(const DecodingPicture &) = delete;
    DecodingPicture &operator=(const DecodingPicture &) = delete;

    // The picture's size, as soon as it is known; empty when it does not
    // decode.
    QSize size();
    // Waits until the picture's rows from `first` up to `end` hold their
    // pixels and gives `draw` the picture, of which only those rows may be
    // read; rows above `first` are let go. False, without drawing, when the
    // decode failed.
    bool withRows(int first, int end, const std::function<void(const QImage &)> &draw);
    // Waits for the decode to end, no row being read any more; whether it
    // gave the whole picture.
    bool whole();

private:
    class Rows;
    // Runs the decoding on this thread; memory that runs short ends it as a
    // failed decode, noted (MemoryShort.h).
    void guarded(const std::function<void()> &decoding);
    void decode(const QString &path, QSize atLeast, bool bandsRunDown);
    bool decodeInBands(const QString &path, QSize atLeast, bool inRing);
    void rowsDecoded(const QImage &picture, int rows);
    void ended(const QImage &upright);
    // With m_mutex held: the rows come up to `rows`; whether a waiting
    // band can go on.
    bool rowsCame(int rows);
    // With m_mutex held: rows above `first` are let go; when the ring is
    // too small for a band of `first` up to `end` and the next, a larger
    // one is asked of the decoder. Whether the decoder, waiting for room,
    // can go on.
    bool letGoAbove(int first, int end);
    void awaitRows(std::unique_lock<std::mutex> &lock, int end);
    void stopDecoding();
    void decodeWholeInstead();

    static constexpr int kNoOne = std::numeric_limits<int>::max(); // no thread waits

    void letGoOfRing();

    const QString m_path;
    const QSize m_atLeast;
    RingBlocks *const m_blocks;

    std::mutex m_mutex;
    std::mutex m_drawing; // held by a band drawing from the ring, and while its rows move
    std::condition_variable m_rowsChanged; // the job's thread waits on it: size, rows, end
    std::condition_variable m_rowsLetGo; // the decoder waits on it: room in the ring
    QSize m_size;
    QImage m_picture; // the whole picture (rows may still be coming), or null when decoding in bands
    PixelMemory m_ring; // when decoding in bands: rows m_base and on, in a block with room for all
    size_t m_ringBytes = 0; // the block's size
    qsizetype m_stride = 0;
    int m_capacity = 0; // rows of the block the ring uses
    int m_wanted = 0; // rows a band asked the ring to hold
    int m_base = 0;
    int m_released = 0; // rows above it are not read again
    int m_rows = 0; // top rows that hold their pixels
    int m_awaited = kNoOne; // the rows a waiting band needs to have come
    int m_roomAt = kNoOne; // the rows let go the decoder, waiting, needs
    bool m_sized = false; // m_size is the picture's, or the decode ended
    bool m_failed = false;
    bool m_ended = false;
    bool m_abandoned = false; // no more rows are read
    std::thread m_thread;
};

} // namespace tw
