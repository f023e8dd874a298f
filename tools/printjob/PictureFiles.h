#pragma once
// The picture files a job prints, checked before it connects: each must read
// as a picture that decodes at the size it is drawn at (Qt's image
// allocation limit bounds every decode), so that a job never prints a blank
// page in its place and reports success.
#include "platform/graphics/Geometry.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QTextStream>

#include <condition_variable>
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
// rows it reads. Any other picture shows once it is whole.
class DecodingPicture {
public:
    DecodingPicture(const QString &path, QSize atLeast);
    ~DecodingPicture();   // waits for the decode to end
    DecodingPicture(const DecodingPicture &) = delete;
    DecodingPicture &operator=(const DecodingPicture &) = delete;

    // The picture, as soon as its size is known (its rows may still be
    // coming); null when it does not decode.
    QImage picture();
    // Waits until the top `rows` rows of picture() hold their pixels; false
    // when the decode failed, after which no more of its rows may be read.
    bool waitForRows(int rows);
    // Waits for the decode to end; whether it gave the whole picture.
    bool whole();

private:
    void decode(const QString &path, QSize atLeast);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QImage m_picture;
    int m_rows = 0;          // top rows of m_picture that hold their pixels
    bool m_sized = false;    // m_picture is the picture decoding, or the decode ended
    bool m_failed = false;
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace tw
