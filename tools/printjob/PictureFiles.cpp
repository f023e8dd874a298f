#include "PictureFiles.h"

#include "platform/graphics/JpegDecoder.h"
#include "platform/graphics/UIImage.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace tw {

namespace {

bool quarterTurned(UIImageOrientation o)
{
    return o == UIImageOrientation::Left || o == UIImageOrientation::Right;
}

} // namespace

QSize uprightSizeOf(const QString &file)
{
    QSize stored;
    UIImageOrientation orientation = UIImageOrientation::Up;
    if (UIImage::readFileInfo(file, &stored, &orientation))
        return quarterTurned(orientation) ? stored.transposed() : stored;
    // A mirrored orientation: every one that turns a quarter has this bit.
    QImageReader reader(file);
    const QSize size = reader.size();
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

QSize decodeSizeFor(const QString &file, CGSize area, bool cover)
{
    QSize stored;
    UIImageOrientation orientation = UIImageOrientation::Up;
    if (!UIImage::readFileInfo(file, &stored, &orientation) || area.width <= 0 || area.height <= 0)
        return QSize();
    const bool quarter = quarterTurned(orientation);
    const QSize upright = quarter ? stored.transposed() : stored;
    const double sx = area.width / upright.width(), sy = area.height / upright.height();
    const double scale = cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSize drawn(std::max(1, int(std::ceil(upright.width() * scale))),
                      std::max(1, int(std::ceil(upright.height() * scale))));
    return quarter ? drawn.transposed() : drawn;
}

bool checkPicture(const QString &file, CGSize area, bool cover, QTextStream &err)
{
    if (UIImage::decodableFile(file, decodeSizeFor(file, area, cover)))
        return true;
    err << "printjob: cannot decode the image " << file << " (not a picture, or too large to decode)\n";
    return false;
}

// The rows of a picture decoding in step with the bands: a ring of rows
// that moves down the picture as the bands let rows above go.
class DecodingPicture::Rows : public jpeg::RowSink {
public:
    Rows(DecodingPicture &owner, QSize atLeast) : m_owner(owner), m_atLeast(atLeast) {}

    bool begin(QSize size) override
    {
        // Room for two bands of the tallest the encoders draw (256 rows)
        // at the picture's rows a page row, with the filter's reach and a
        // decode step: one band is drawn while the next decodes.
        const double rowsPerPageRow = std::max(1.0, double(size.height()) / std::max(1, m_atLeast.height()));
        const int capacity = 2 * int(std::ceil((256 + 16) * rowsPerPageRow)) + 16;
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_stride = qsizetype(size.width()) * 4;
        if (capacity < size.height())
            m_owner.m_ring = allocatePixelMemory(size_t(m_owner.m_stride) * size_t(capacity));
        if (m_owner.m_ring)
            m_owner.m_capacity = capacity;
        else
            m_owner.m_picture = allocatePicture(size.width(), size.height(), QImage::Format_RGB32);
        if (!m_owner.m_ring && m_owner.m_picture.isNull())
            return false;
        m_bits = m_owner.m_ring ? m_owner.m_ring.get() : m_owner.m_picture.bits();
        m_owner.m_size = size;
        m_owner.m_sized = true;
        m_owner.m_changed.notify_all();
        return true;
    }
    bool rows(int first, int count, uint8_t **memory) override
    {
        DecodingPicture &o = m_owner;
        if (o.m_ring && first + count - o.m_base > o.m_capacity) {
            // Full: wait for the bands to let go of enough rows above, then
            // move the rows they still read to the ring's top, while no band
            // draws.
            int base;
            {
                std::unique_lock lock(o.m_mutex);
                o.m_changed.wait(lock, [&] {
                    return first + count - std::min(o.m_released, first) <= o.m_capacity || o.m_abandoned;
                });
                if (o.m_abandoned)
                    return false;
                base = std::min(o.m_released, first);
            }
            std::lock_guard moving(o.m_drawing);
            std::memmove(m_bits, m_bits + o.m_stride * (base - o.m_base), size_t(o.m_stride) * size_t(first - base));
            std::lock_guard lock(o.m_mutex);
            o.m_base = base;
        }
        for (int i = 0; i < count; ++i)
            memory[i] = m_bits + o.m_stride * (first + i - o.m_base);
        return true;
    }
    void rowsDone(int rows) override
    {
        {
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_rows = rows;
        }
        m_owner.m_changed.notify_all();
    }

private:
    DecodingPicture &m_owner;
    QSize m_atLeast;
    uint8_t *m_bits = nullptr;
};

DecodingPicture::DecodingPicture(const QString &path, QSize atLeast, bool bandsRunDown)
    : m_path(path), m_atLeast(atLeast), m_thread([this, bandsRunDown] { decode(m_path, m_atLeast, bandsRunDown); })
{
}

DecodingPicture::~DecodingPicture()
{
    stopDecoding();
}

void DecodingPicture::stopDecoding()
{
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DecodingPicture::decodeWholeInstead()
{
    stopDecoding();
    {
        std::lock_guard lock(m_mutex);
        m_ring.reset();
        m_picture = QImage();
        m_capacity = m_base = m_released = m_rows = 0;
        m_sized = m_failed = m_ended = m_abandoned = false;
    }
    // At the size of the rows decoded so far, which the page has placed.
    m_thread = std::thread([this] {
        if (!decodeInBands(m_path, m_atLeast, false))
            ended(QImage());
    });
}

void DecodingPicture::decode(const QString &path, QSize atLeast, bool bandsRunDown)
{
    // Rows come in the picture's stored order: shown as they come only
    // when that is upright.
    QSize stored;
    UIImageOrientation orientation = UIImageOrientation::Down;
    const bool rowsInOrder = UIImage::readFileInfo(path, &stored, &orientation) && orientation == UIImageOrientation::Up;
    if (rowsInOrder && bandsRunDown && decodeInBands(path, atLeast, true))
        return;
    const jpeg::RowsDecoded tell = [this](const QImage &picture, int rows) { rowsDecoded(picture, rows); };
    ended(UIImage::imageWithContentsOfFile(path, atLeast, rowsInOrder ? tell : jpeg::RowsDecoded()).uprightImage());
}

void DecodingPicture::rowsDecoded(const QImage &picture, int rows)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_sized) {
            m_picture = picture;
            m_size = picture.size();
        }
        m_sized = true;
        m_rows = rows;
    }
    m_changed.notify_all();
}

// Decodes a JPEG the decoder here takes in step with the bands, into the
// ring (or whole, when the bands read more rows than the ring holds), at the
// scale fastest to decode: the ring stays small whatever the scale. False,
// having done nothing, for any other file.
bool DecodingPicture::decodeInBands(const QString &path, QSize atLeast, bool inRing)
{
    QFile file(path);
    const qint64 length = file.size();
    const uchar *bytes = file.open(QIODevice::ReadOnly) && length > 0 ? file.map(0, length) : nullptr;
    const std::optional<jpeg::Header> header = bytes ? jpeg::readHeader(bytes, size_t(length)) : std::nullopt;
    if (!header || !header->decodable || header->exifOrientation != 1)
        return false;
    if (!inRing) {
        const jpeg::RowsDecoded tell = [this](const QImage &picture, int rows) { rowsDecoded(picture, rows); };
        ended(jpeg::decode(bytes, size_t(length), atLeast, tell, jpeg::ScaleChoice::FastestDecode));
        return true;
    }
    Rows rows(*this, atLeast);
    const bool whole = jpeg::decodeInto(bytes, size_t(length), atLeast, rows, jpeg::ScaleChoice::FastestDecode);
    {
        std::lock_guard lock(m_mutex);
        m_sized = true;
        m_failed = !whole;
        m_ended = true;
    }
    m_changed.notify_all();
    return true;
}

void DecodingPicture::ended(const QImage &upright)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_sized) {
            m_picture = upright;
            m_size = upright.size();
        }
        m_sized = true;
        m_failed = upright.isNull();
        m_ended = true;
        m_rows = upright.height();
    }
    m_changed.notify_all();
}

QSize DecodingPicture::size()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_sized; });
    return m_failed ? QSize() : m_size;
}

bool DecodingPicture::withRows(int first, int end, const std::function<void(const QImage &)> &draw)
{
    if (!fitsRing(first, end))
        decodeWholeInstead();
    {
        std::unique_lock lock(m_mutex);
        m_released = std::max(m_released, first);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_failed || m_rows >= end; });
        if (m_failed)
            return false;
        if (!m_ring) {
            lock.unlock();
            draw(m_picture);
            return true;
        }
    }
    // The whole picture's geometry over the rows held: only they are read.
    std::lock_guard drawing(m_drawing);
    int base;
    {
        std::lock_guard lock(m_mutex);
        base = m_base;
    }
    draw(QImage(m_ring.get() - m_stride * base, m_size.width(), m_size.height(), m_stride, QImage::Format_RGB32));
    return true;
}

bool DecodingPicture::fitsRing(int first, int end)
{
    // The decoder writes eight rows at a time, below the rows let go.
    std::lock_guard lock(m_mutex);
    return !m_ring || end + 8 - std::max(m_released, first) <= m_capacity;
}

bool DecodingPicture::whole()
{
    std::unique_lock lock(m_mutex);
    // Rows no page reads any more: a decode in step with the bands runs on
    // to its end even when the page read less than the whole picture.
    m_released = std::numeric_limits<int>::max();
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_ended; });
    return !m_failed;
}

} // namespace tw
