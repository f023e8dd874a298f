#include "platform/graphics/JpegDecoder.h"

#include "platform/graphics/PixelMemory.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace tw::jpeg {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the decoding call, which then fails.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf fail;
};

[[noreturn]] void jumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->fail, 1); }

// Warnings leave a picture that shows what the file holds (extraneous
// bytes, a bad code) and are let pass; data that ends early leaves the rest
// of the picture grey, which is not the picture, so it fails the decode.
void warningOrFail(j_common_ptr info, int level)
{
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        jumpOut(info);
}

// One decompression over bytes in memory, its APP1 blocks kept for the
// EXIF orientation.
struct Decompression {
    jpeg_decompress_struct info{};
    ErrorManager errors{};

    Decompression()
    {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = jumpOut;
        errors.base.emit_message = warningOrFail;
        jpeg_create_decompress(&info);
    }
    ~Decompression() { jpeg_destroy_decompress(&info); }
    Decompression(const Decompression &) = delete;
    Decompression &operator=(const Decompression &) = delete;
};

uint16_t read16(const uint8_t *p, bool bigEndian) { return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }

uint32_t read32(const uint8_t *p, bool bigEndian)
{
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The orientation tag (0x0112) of the first image directory of an APP1
// "Exif" block; 1 when there is none or it is out of range.
int exifOrientation(const uint8_t *data, size_t size)
{
    static const uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < 6 + 8 || !std::equal(kExif, kExif + 6, data))
        return 1;
    const uint8_t *tiff = data + 6;
    const size_t length = size - 6;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return 1;
    const uint32_t directory = read32(tiff + 4, big);
    if (directory > length - 2 || directory < 8)
        return 1;
    const uint16_t entries = read16(tiff + directory, big);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = size_t(directory) + 2 + 12 * size_t(i);
        if (at + 12 > length)
            break;
        if (read16(tiff + at, big) == 0x0112 && read16(tiff + at + 2, big) == 3) {
            const int value = read16(tiff + at + 8, big);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// Reads the header into the decompression; false on a fatal error.
bool readHeaderInto(Decompression &d, const uint8_t *data, size_t size)
{
    if (setjmp(d.errors.fail))
        return false;
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

Header headerOf(const Decompression &d)
{
    Header h;
    h.stored = QSize(int(d.info.image_width), int(d.info.image_height));
    for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            h.exifOrientation = exifOrientation(m->data, m->data_length);
            if (h.exifOrientation != 1)
                break;
        }
    }
    const J_COLOR_SPACE space = d.info.jpeg_color_space;
    h.decodable = space == JCS_YCbCr || space == JCS_RGB || space == JCS_GRAYSCALE;
    return h;
}

// libjpeg's output side at m / 8 of the stored side: rounded up.
int scaledSide(int stored, int m) { return (stored * m + 7) / 8; }

// The smallest scale whose sides both cover atLeast's.
int smallestCoveringNumerator(QSize stored, QSize atLeast)
{
    for (int m = 1; m < 8; ++m) {
        if (scaledSide(stored.width(), m) >= atLeast.width() && scaledSide(stored.height(), m) >= atLeast.height())
            return m;
    }
    return 8;
}

// The scale to decode at. The fastest decode is the whole picture when it
// stays within 1.7 times the size drawn in each side: libjpeg-turbo's
// transform at 8/8 is vectorised, those at 5/8 to 7/8 plain C, so the larger
// decode costs less; drawn down from up to 1.7 times its size the page is at
// least as close to the whole picture filtered down as the smaller decode
// drawn up. Below 5/8 the smaller transforms cost no more than the larger
// vectorised ones on their larger pictures.
int scaleNumerator(QSize stored, QSize atLeast, ScaleChoice choice)
{
    if (atLeast.isEmpty())
        return 8;
    const bool wholeCloseEnough = qint64(stored.width()) * 10 <= qint64(atLeast.width()) * 17 &&
        qint64(stored.height()) * 10 <= qint64(atLeast.height()) * 17;
    return choice == ScaleChoice::FastestDecode && wholeCloseEnough ? 8 : smallestCoveringNumerator(stored, atLeast);
}

// Decodes into the sink's rows, eight at a time, telling it as they come;
// false on a fatal error.
bool decodeRows(Decompression &d, RowSink &sink)
{
    if (setjmp(d.errors.fail))
        return false;
    jpeg_start_decompress(&d.info);
    sink.rowsDone(0);
    while (d.info.output_scanline < d.info.output_height) {
        const int first = int(d.info.output_scanline);
        const int n = std::min(8, int(d.info.output_height) - first);
        JSAMPROW rows[8];
        if (!sink.rows(first, n, rows) || jpeg_read_scanlines(&d.info, rows, JDIMENSION(n)) == 0)
            return false;
        sink.rowsDone(int(d.info.output_scanline));
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

// A picture of its own, told to rowsDecoded as its rows come. The rows are
// written through one pointer taken before the picture is shared, so that
// no write makes Qt copy it.
class PictureSink : public RowSink {
public:
    explicit PictureSink(const RowsDecoded &rowsDecoded) : m_rowsDecoded(rowsDecoded) {}

    bool begin(QSize size) override
    {
        m_picture = allocatePicture(size.width(), size.height(), QImage::Format_RGB32);
        m_bits = m_picture.isNull() ? nullptr : m_picture.bits();
        return m_bits;
    }
    bool rows(int first, int count, uint8_t **memory) override
    {
        for (int i = 0; i < count; ++i)
            memory[i] = m_bits + m_picture.bytesPerLine() * qsizetype(first + i);
        return true;
    }
    void rowsDone(int rows) override
    {
        if (m_rowsDecoded)
            m_rowsDecoded(m_picture, rows);
    }
    const QImage &picture() const { return m_picture; }

private:
    const RowsDecoded &m_rowsDecoded;
    QImage m_picture;
    uchar *m_bits = nullptr;
};

} // namespace

bool isJpeg(const uint8_t *data, size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

std::optional<Header> readHeader(const uint8_t *data, size_t size)
{
    if (!isJpeg(data, size))
        return std::nullopt;
    Decompression d;
    if (!readHeaderInto(d, data, size))
        return std::nullopt;
    return headerOf(d);
}

QSize scaledSize(QSize stored, QSize atLeast, ScaleChoice choice)
{
    const int m = scaleNumerator(stored, atLeast, choice);
    return QSize(scaledSide(stored.width(), m), scaledSide(stored.height(), m));
}

QImage decode(const uint8_t *data, size_t size, QSize atLeast, const RowsDecoded &rowsDecoded, ScaleChoice choice)
{
    PictureSink sink(rowsDecoded);
    return decodeInto(data, size, atLeast, sink, choice) ? sink.picture() : QImage();
}

bool decodeInto(const uint8_t *data, size_t size, QSize atLeast, RowSink &sink, ScaleChoice choice)
{
    if (!isJpeg(data, size))
        return false;
    Decompression d;
    if (!readHeaderInto(d, data, size) || !headerOf(d).decodable)
        return false;
    const QSize stored(int(d.info.image_width), int(d.info.image_height));
    // The library keeps a progressive file's coefficients at the stored
    // size whatever the scale: a stored size far past the limit is refused.
    if (!withinImageAllocationLimit(stored, 4))
        return false;
    d.info.scale_num = unsigned(scaleNumerator(stored, atLeast, choice));
    d.info.scale_denom = 8;
    // Alpha filled with 255: the bytes of Qt's RGB32 on a little-endian machine.
    d.info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_calc_output_dimensions(&d.info);
    const QSize out(int(d.info.output_width), int(d.info.output_height));
    return !out.isEmpty() && withinImageAllocationLimit(out) && sink.begin(out) && decodeRows(d, sink);
}

} // namespace tw::jpeg
