#pragma once
// The picture files a job prints, checked before it connects: each must read
// as a picture that decodes at the size it is drawn at (Qt's image
// allocation limit bounds every decode), so that a job never prints a blank
// page in its place and reports success.
#include "platform/graphics/Geometry.h"
#include "platform/graphics/PixelMemory.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QTextStream>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tw {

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

// A picture file decoding on a thread of its own, upright, at a given size,
// which a page may draw while it decodes: a JPEG that is stored upright
// shows its rows as they come, top first, and a band waits only for the
// rows it reads. Any other picture shows once it is whole. When the page's
// bands run down the picture, a large JPEG is decoded in step with them
// into a few bands' worth of rows instead of a whole picture; should the
// page read more rows at once than those (it was drawn whole or in strips
// after all), the picture is decoded again, whole.
class DecodingPicture {
public:
    DecodingPicture(const QString &path, QSize atLeast, bool bandsRunDown);
    ~DecodingPicture();   // waits for the decode to end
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
    void decode(const QString &path, QSize atLeast, bool bandsRunDown);
    bool decodeInBands(const QString &path, QSize atLeast, bool inRing);
    void rowsDecoded(const QImage &picture, int rows);
    void ended(const QImage &upright);
    // Whether the rows from first up to end fit in the ring with the rows
    // being decoded (always, without a ring).
    bool fitsRing(int first, int end);
    void stopDecoding();
    void decodeWholeInstead();

    const QString m_path;
    const QSize m_atLeast;

    std::mutex m_mutex;
    std::mutex m_drawing;   // held by a band drawing from the ring, and while its rows move
    std::condition_variable m_changed;
    QSize m_size;
    QImage m_picture;        // the whole picture (rows may still be coming), or null when decoding in bands
    PixelMemory m_ring;      // when decoding in bands: rows m_base and on
    qsizetype m_stride = 0;
    int m_capacity = 0;      // rows m_ring holds
    int m_base = 0;
    int m_released = 0;      // rows above it are not read again
    int m_rows = 0;          // top rows that hold their pixels
    bool m_sized = false;    // m_size is the picture's, or the decode ended
    bool m_failed = false;
    bool m_ended = false;
    bool m_abandoned = false;   // no more rows are read
    std::thread m_thread;
};

} // namespace tw
