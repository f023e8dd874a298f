#include "PictureFiles.h"

#include "platform/core/FileRead.h"
#include "platform/core/MemoryShort.h"
#include "platform/graphics/JpegDecoder.h"
#include "platform/graphics/UIImage.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <tuple>

namespace tw {

namespace {

bool quarterTurned(UIImageOrientation o) { return o == UIImageOrientation::Left || o == UIImageOrientation::Right; }

constexpr int kStep = 8; // rows the decoder writes at a time, at most
constexpr int kSlack = 16; // rows a band may read past what the ring was sized for

// The ring's rows for bands that each read `band` rows: one band is drawn
// while the next decodes, with a decode step below.
int ringRowsFor(int band) { return 2 * band + kStep + kSlack; }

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

bool checkInputFile(const QString &path, QTextStream &err)
{
    QString why;
    if (regularFileStamp(path, &why))
        return true;
    err << "printjob: " << why << "\n";
    return false;
}

bool InputFiles::add(const QString &path, qint64 maxBytes, QTextStream &err)
{
    QString why;
    const std::optional<FileStamp> stamp = regularFileStamp(path, &why);
    if (stamp && stamp->size > maxBytes)
        why = fileTooLarge(path, maxBytes);
    if (!stamp || stamp->size > maxBytes) {
        err << "printjob: " << why << "\n";
        return false;
    }
    m_files.emplace_back(path, *stamp);
    return true;
}

QString InputFiles::changed() const
{
    for (const auto &[path, stamp] : m_files) {
        if (regularFileStamp(path) != stamp)
            return path;
    }
    return QString();
}

bool checkPicture(const QString &file, CGSize area, bool cover, QTextStream &err)
{
    if (UIImage::decodableFile(file, decodeSizeFor(file, area, cover)))
        return true;
    err << "printjob: cannot decode the image " << file << " (not a picture, or too large to decode)\n";
    return false;
}

// The rows of a picture decoding in step with the bands: a ring of rows
// that moves down the picture as the bands let rows above go, and grows
// when a band reads more than it holds.
class DecodingPicture::Rows : public jpeg::RowSink {
public:
    Rows(DecodingPicture &owner, QSize atLeast) : m_owner(owner), m_atLeast(atLeast) {}

    bool begin(QSize size) override
    {
        // The ring starts with room for bands of 64 page rows, the smallest
        // the encoders draw, and the filter's reach, at the picture's rows a
        // page row. Its memory is fresh, and each megabyte touched costs:
        // the block has room for the whole picture, of which the ring uses
        // only its top rows, and it grows into the rows below, untouched,
        // when a band reads more.
        const double rowsPerPageRow = std::max(1.0, double(size.height()) / std::max(1, m_atLeast.height()));
        const int capacity = ringRowsFor(int(std::ceil((64 + 4) * rowsPerPageRow)) + 2);
        std::unique_lock lock(m_owner.m_mutex);
        m_owner.m_stride = qsizetype(size.width()) * 4;
        if (capacity < size.height()) {
            const size_t bytes = size_t(m_owner.m_stride) * size_t(size.height());
            std::tie(m_owner.m_ring, m_owner.m_ringBytes) =
                m_owner.m_blocks ? m_owner.m_blocks->take(bytes) : std::pair(allocatePixelMemory(bytes), bytes);
        }
        if (m_owner.m_ring)
            m_owner.m_capacity = capacity;
        else
            m_owner.m_picture = allocatePicture(size.width(), size.height(), QImage::Format_RGB32);
        if (!m_owner.m_ring && m_owner.m_picture.isNull()) {
            noteMemoryShort(
                QStringLiteral("decoding %1 (%2 x %3 pixels)").arg(m_owner.m_path).arg(size.width()).arg(size.height()));
            return false;
        }
        m_bits = m_owner.m_ring ? m_owner.m_ring.get() : m_owner.m_picture.bits();
        m_owner.m_size = size;
        m_owner.m_sized = true;
        lock.unlock();
        m_owner.m_rowsChanged.notify_all();
        return true;
    }
    bool rows(int first, int count, uint8_t **memory) override
    {
        DecodingPicture &o = m_owner;
        if (o.m_ring && !makeRoom(first, count))
            return false;
        for (int i = 0; i < count; ++i)
            memory[i] = m_bits + o.m_stride * (first + i - o.m_base);
        return true;
    }
    void rowsDone(int rows) override
    {
        std::unique_lock lock(m_owner.m_mutex);
        if (m_owner.rowsCame(rows)) {
            lock.unlock();
            m_owner.m_rowsChanged.notify_all();
        }
    }

private:
    // Room in the ring for the rows from first, count of them. A band that
    // asked for a larger ring has it at once: the rows below the ring's end
    // are the block's. Rows that still do not fit wait for the bands to let
    // go of enough rows above (or to ask for more), then the rows they still
    // read move to the ring's top.
    bool makeRoom(int first, int count)
    {
        DecodingPicture &o = m_owner;
        std::unique_lock lock(o.m_mutex);
        for (;;) {
            o.m_capacity = std::max(o.m_capacity, o.m_wanted);
            if (o.m_abandoned)
                return false;
            if (first + count - o.m_base <= o.m_capacity)
                return true;
            if (first + count - std::min(o.m_released, first) <= o.m_capacity)
                break;
            o.m_roomAt = first + count - o.m_capacity;
            o.m_rowsLetGo.wait(lock);
            o.m_roomAt = kNoOne;
        }
        const int base = std::min(o.m_released, first);
        lock.unlock();
        // While no band draws.
        std::lock_guard moving(o.m_drawing);
        std::memmove(m_bits, m_bits + o.m_stride * (base - o.m_base), size_t(o.m_stride) * size_t(first - base));
        lock.lock();
        o.m_base = base;
        return true;
    }

    DecodingPicture &m_owner;
    QSize m_atLeast;
    uint8_t *m_bits = nullptr;
};

std::pair<PixelMemory, size_t> RingBlocks::take(size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        // The smallest that is large enough.
        auto best = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (it->second >= bytes && (best == m_blocks.end() || it->second < best->second))
                best = it;
        }
        if (best != m_blocks.end()) {
            std::pair<PixelMemory, size_t> block = std::move(*best);
            m_blocks.erase(best);
            return block;
        }
    }
    PixelMemory block = allocatePixelMemory(bytes);
    const size_t size = block ? bytes : 0;
    return {std::move(block), size};
}

void RingBlocks::giveBack(PixelMemory block, size_t bytes)
{
    if (!block)
        return;
    std::lock_guard lock(m_mutex);
    m_blocks.emplace_back(std::move(block), bytes);
    if (m_blocks.size() > kKept) {
        // The smallest goes: the larger serves more pictures.
        m_blocks.erase(
            std::min_element(m_blocks.begin(), m_blocks.end(), [](const auto &a, const auto &b) { return a.second < b.second; }));
    }
}

DecodingPicture::DecodingPicture(const QString &path, QSize atLeast, bool bandsRunDown, RingBlocks *blocks)
    : m_path(path), m_atLeast(atLeast), m_blocks(blocks),
      m_thread([this, bandsRunDown] { guarded([&] { decode(m_path, m_atLeast, bandsRunDown); }); })
{
}

void DecodingPicture::guarded(const std::function<void()> &decoding)
{
    // Memory that runs short fails this picture (its page says so), not the process.
    try {
        decoding();
    } catch (const std::bad_alloc &) {
        noteMemoryShort(QStringLiteral("decoding %1").arg(m_path));
        ended(QImage());
    }
}

DecodingPicture::~DecodingPicture()
{
    stopDecoding();
    letGoOfRing();
}

void DecodingPicture::letGoOfRing()
{
    if (m_blocks)
        m_blocks->giveBack(std::move(m_ring), m_ringBytes);
    m_ring.reset();
    m_ringBytes = 0;
}

void DecodingPicture::stopDecoding()
{
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_rowsLetGo.notify_all();
    m_thread.join();
}

void DecodingPicture::decodeWholeInstead()
{
    stopDecoding();
    {
        std::lock_guard lock(m_mutex);
        letGoOfRing();
        m_picture = QImage();
        m_capacity = m_wanted = m_base = m_released = m_rows = 0;
        m_awaited = m_roomAt = kNoOne;
        m_sized = m_failed = m_ended = m_abandoned = false;
    }
    // At the size of the rows decoded so far, which the page has placed.
    m_thread = std::thread([this] {
        guarded([this] {
            if (!decodeInBands(m_path, m_atLeast, false))
                ended(QImage());
        });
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
    std::unique_lock lock(m_mutex);
    const bool first = !m_sized;
    if (first) {
        m_picture = picture;
        m_size = picture.size();
    }
    m_sized = true;
    if (rowsCame(rows) || first) {
        lock.unlock();
        m_rowsChanged.notify_all();
    }
}

bool DecodingPicture::rowsCame(int rows)
{
    // A band is woken once its last row has come, not at every step.
    m_rows = rows;
    if (m_rows < m_awaited)
        return false;
    m_awaited = kNoOne;
    return true;
}

// Decodes a JPEG the decoder here takes in step with the bands, into the
// ring (or whole, when the bands read rows they had let go), at the scale
// fastest to decode: the ring stays small whatever the scale. False, having
// done nothing, for any other file.
bool DecodingPicture::decodeInBands(const QString &path, QSize atLeast, bool inRing)
{
    // Read, not mapped: a file cut short meanwhile fails the decode, not the process.
    const FileContents file = readRegularFile(path, UIImage::kMaxFileBytes);
    const auto *bytes = reinterpret_cast<const uint8_t *>(file.bytes.constData());
    const qint64 length = file.bytes.size();
    const std::optional<jpeg::Header> header = length > 0 ? jpeg::readHeader(bytes, size_t(length)) : std::nullopt;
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
    m_rowsChanged.notify_all();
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
    m_rowsChanged.notify_all();
}

QSize DecodingPicture::size()
{
    std::unique_lock lock(m_mutex);
    m_rowsChanged.wait(lock, [this] { return m_sized; });
    return m_failed ? QSize() : m_size;
}

bool DecodingPicture::withRows(int first, int end, const std::function<void(const QImage &)> &draw)
{
    std::unique_lock lock(m_mutex);
    m_rowsChanged.wait(lock, [this] { return m_sized; });
    // Rows above those let go may have left the ring.
    if (m_ring && first < m_released) {
        lock.unlock();
        decodeWholeInstead();
        lock.lock();
    }
    if (letGoAbove(first, end)) {
        lock.unlock();
        m_rowsLetGo.notify_one();
        lock.lock();
    }
    awaitRows(lock, end);
    if (m_failed)
        return false;
    if (!m_ring) {
        lock.unlock();
        draw(m_picture);
        return true;
    }
    lock.unlock();
    // The whole picture's geometry over the rows held: only they are read.
    std::lock_guard drawing(m_drawing);
    const uint8_t *top;
    {
        std::lock_guard held(m_mutex);
        top = m_ring.get() - m_stride * m_base;
    }
    draw(QImage(top, m_size.width(), m_size.height(), m_stride, QImage::Format_RGB32));
    return true;
}

bool DecodingPicture::letGoAbove(int first, int end)
{
    m_released = std::max(m_released, first);
    // Never more than the picture: a ring of all its rows never moves.
    const int height = m_size.height();
    if (m_ring && std::min(ringRowsFor(end - first) - kSlack, height) > m_capacity)
        m_wanted = std::max(m_wanted, std::min(ringRowsFor(end - first), height));
    if (m_roomAt == kNoOne || (m_released < m_roomAt && m_wanted <= m_capacity))
        return false;
    m_roomAt = kNoOne;
    return true;
}

void DecodingPicture::awaitRows(std::unique_lock<std::mutex> &lock, int end)
{
    while (!m_failed && m_rows < end) {
        m_awaited = std::min(m_awaited, end);
        m_rowsChanged.wait(lock);
    }
}

bool DecodingPicture::whole()
{
    std::unique_lock lock(m_mutex);
    // Rows no page reads any more: a decode in step with the bands runs on
    // to its end even when the page read less than the whole picture.
    m_released = std::numeric_limits<int>::max();
    if (m_roomAt != kNoOne) {
        m_roomAt = kNoOne;
        m_rowsLetGo.notify_one();
    }
    m_rowsChanged.wait(lock, [this] { return m_ended; });
    return !m_failed;
}

} // namespace tw
