#pragma once
// Pixel formats of the bitmaps that CGContext draws into, and the one way to
// read their pixels. Encoders read colours only through PixelAccess, never at
// fixed byte offsets, because the byte order below is not the phone
// platform's.
//
// Memory layout of each format (row 0 is the top row of the picture; rows
// are bytesPerRow apart, which may be more than width x bytes a pixel):
//
//   Gray8                1 byte a pixel: the grey level, 0 black, 255 white.
//
//   RGB32                4 bytes a pixel, one 32-bit word in the machine's
//                        byte order holding 0xFFRRGGBB (Qt's Format_RGB32).
//                        On a little-endian machine the bytes in memory are
//                        B, G, R, 0xFF. The unused byte is always 0xFF, so a
//                        white pixel is four bytes of 255.
//
//   ARGBPremultiplied32  4 bytes a pixel, one 32-bit word in the machine's
//                        byte order holding 0xAARRGGBB with R, G and B
//                        already multiplied by A (Qt's
//                        Format_ARGB32_Premultiplied). On a little-endian
//                        machine the bytes in memory are B, G, R, A.
//
// red(), green() and blue() give the stored (for the premultiplied format:
// premultiplied) components; on a Gray8 bitmap all three give the grey.
// grey() of a colour pixel is (299 R + 587 G + 114 B) / 1000, rounded.
#include <QImage>
#include <cstdint>
#include <cstring>

namespace tw {

enum class PixelFormat {
    Gray8,
    RGB32, // device RGB, 32 bits a pixel, one byte unused
    ARGBPremultiplied32, // premultiplied alpha, alpha first in the word
};

inline int bytesPerPixel(PixelFormat f) { return f == PixelFormat::Gray8 ? 1 : 4; }

// The Qt image format used for each pixel format.
inline QImage::Format qImageFormat(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Gray8:
        return QImage::Format_Grayscale8;
    case PixelFormat::RGB32:
        return QImage::Format_RGB32;
    case PixelFormat::ARGBPremultiplied32:
        return QImage::Format_ARGB32_Premultiplied;
    }
    return QImage::Format_Invalid;
}

class PixelAccess {
public:
    PixelAccess(const uint8_t *data, int width, int height, int bytesPerRow, PixelFormat format)
        : m_data(data), m_width(width), m_height(height), m_bytesPerRow(bytesPerRow), m_format(format)
    {
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerRow() const { return m_bytesPerRow; }
    PixelFormat format() const { return m_format; }

    // The first byte of row y (0 the top row).
    const uint8_t *row(int y) const { return m_data + std::ptrdiff_t(y) * m_bytesPerRow; }

    uint8_t red(int x, int y) const { return component(x, y, 16); }
    uint8_t green(int x, int y) const { return component(x, y, 8); }
    uint8_t blue(int x, int y) const { return component(x, y, 0); }
    // 255 for the opaque formats.
    uint8_t alpha(int x, int y) const { return m_format == PixelFormat::ARGBPremultiplied32 ? uint8_t(word(x, y) >> 24) : 255; }
    uint8_t grey(int x, int y) const
    {
        if (m_format == PixelFormat::Gray8)
            return row(y)[x];
        uint32_t w = word(x, y);
        return uint8_t((299 * ((w >> 16) & 0xff) + 587 * ((w >> 8) & 0xff) + 114 * (w & 0xff) + 500) / 1000);
    }

    // The colour of the RGB32 or premultiplied pixel that p points at, as
    // 0xRRGGBB: for walks along a row or a column without an index per pixel.
    static uint32_t rgbAt(const uint8_t *p)
    {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w & 0xFFFFFFu;
    }

    // Every pixel of row y is white (255 in every component).
    bool isRowWhite(int y) const
    {
        const uint8_t *p = row(y);
        const int n = m_width * bytesPerPixel(m_format);
        for (int i = 0; i < n; ++i)
            if (p[i] != 255)
                return false;
        return true;
    }
    bool isWhite() const
    {
        for (int y = 0; y < m_height; ++y)
            if (!isRowWhite(y))
                return false;
        return true;
    }

private:
    uint32_t word(int x, int y) const
    {
        uint32_t w;
        std::memcpy(&w, row(y) + 4 * x, 4);
        return w;
    }
    uint8_t component(int x, int y, int shift) const
    {
        if (m_format == PixelFormat::Gray8)
            return row(y)[x];
        return uint8_t(word(x, y) >> shift);
    }

    const uint8_t *m_data;
    int m_width, m_height, m_bytesPerRow;
    PixelFormat m_format;
};

} // namespace tw
