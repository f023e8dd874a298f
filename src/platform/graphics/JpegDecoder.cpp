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

[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->fail, 1);
}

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

uint16_t read16(const uint8_t *p, bool bigEndian)
{
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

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

int scaleNumerator(QSize stored, QSize atLeast)
{
    if (atLeast.isEmpty())
        return 8;
    for (int m = 1; m < 8; ++m) {
        // libjpeg's output size: the stored side times m / 8, rounded up.
        if ((stored.width() * m + 7) / 8 >= atLeast.width() && (stored.height() * m + 7) / 8 >= atLeast.height())
            return m;
    }
    return 8;
}

// Decodes into the picture's rows, telling rowsDecoded as they come; false
// on a fatal error. The rows are written through one pointer taken before
// the picture is shared, so that no write makes Qt copy it.
bool decodeRows(Decompression &d, QImage &picture, const RowsDecoded &rowsDecoded)
{
    uchar *const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    if (setjmp(d.errors.fail))
        return false;
    jpeg_start_decompress(&d.info);
    if (rowsDecoded)
        rowsDecoded(picture, 0);
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW rows[8];
        int n = 0;
        for (; n < 8 && int(d.info.output_scanline) + n < int(d.info.output_height); ++n)
            rows[n] = bits + stride * (qsizetype(d.info.output_scanline) + n);
        if (jpeg_read_scanlines(&d.info, rows, JDIMENSION(n)) == 0)
            return false;
        if (rowsDecoded)
            rowsDecoded(picture, int(d.info.output_scanline));
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

} // namespace

bool isJpeg(const uint8_t *data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::optional<Header> readHeader(const uint8_t *data, size_t size)
{
    if (!isJpeg(data, size))
        return std::nullopt;
    Decompression d;
    if (!readHeaderInto(d, data, size))
        return std::nullopt;
    return headerOf(d);
}

QSize scaledSize(QSize stored, QSize atLeast)
{
    const int m = scaleNumerator(stored, atLeast);
    return QSize((stored.width() * m + 7) / 8, (stored.height() * m + 7) / 8);
}

QImage decode(const uint8_t *data, size_t size, QSize atLeast, const RowsDecoded &rowsDecoded)
{
    if (!isJpeg(data, size))
        return QImage();
    Decompression d;
    if (!readHeaderInto(d, data, size) || !headerOf(d).decodable)
        return QImage();
    const QSize stored(int(d.info.image_width), int(d.info.image_height));
    // The library keeps a progressive file's coefficients at the stored
    // size whatever the scale: a stored size far past the limit is refused.
    if (!withinImageAllocationLimit(stored, 4))
        return QImage();
    d.info.scale_num = unsigned(scaleNumerator(stored, atLeast));
    d.info.scale_denom = 8;
    // Alpha filled with 255: the bytes of Qt's RGB32 on a little-endian machine.
    d.info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_calc_output_dimensions(&d.info);
    const QSize out(int(d.info.output_width), int(d.info.output_height));
    if (out.isEmpty() || !withinImageAllocationLimit(out))
        return QImage();
    QImage picture = allocatePicture(out.width(), out.height(), QImage::Format_RGB32);
    if (picture.isNull() || !decodeRows(d, picture, rowsDecoded))
        return QImage();
    return picture;
}

} // namespace tw::jpeg
