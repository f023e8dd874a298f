/*
 * Turns packed rows of three bytes a pixel into row commands, each a byte count ending in "w"
 * followed by that many bytes. A row goes out raw, as run-length codes, or as an empty "0w" when
 * its code equals that of the row before. BandCoder sizes its two row buffers in allocate(), which
 * must succeed before compressBand(); rawBand() needs neither buffer. The two layouts differ only
 * in the bytes that open a row's data.
 */
#include "engine/encoders/pcl3gui/Pcl3guiRaster.h"

#include "platform/core/CFormat.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tw::pcl3gui {

namespace {

constexpr int kFirstGroup = 8;
constexpr int kGroup = 255;

inline uint32_t pixelAt(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

int prefixLength(bool layoutTwo) { return layoutTwo ? 1 : 2; }

} // namespace

// A group of 255 pixels is always followed by another count, even a zero one: width 263 is 8 + 255
// pixels and takes two count bytes, 255 and 0.
int countBytes(int width) { return width < kFirstGroup ? 1 : (width - kFirstGroup) / kGroup + 1; }

int rawDataLength(int width, bool layoutTwo) { return prefixLength(layoutTwo) + 3 * width + countBytes(width); }

void rawRowData(const uint8_t *packed, int width, bool layoutTwo, uint8_t *out)
{
    if (layoutTwo) {
        *out++ = 0x07;
    } else {
        *out++ = 0x1F;
        *out++ = 0x0F;
    }
    const int first = std::min(width, kFirstGroup);
    std::memcpy(out, packed, 3 * size_t(first));
    out += 3 * first;
    packed += 3 * first;
    if (width < kFirstGroup) {
        *out = 0;
        return;
    }
    // Must write exactly the bytes rawDataLength() counts, as appendRaw() makes room for no more.
    for (int remaining = width - kFirstGroup;;) {
        const int group = std::min(remaining, kGroup);
        *out++ = uint8_t(group);
        std::memcpy(out, packed, 3 * size_t(group));
        out += 3 * group;
        packed += 3 * group;
        remaining -= group;
        if (group < kGroup)
            return;
    }
}

int codeRow(const uint8_t *packed, int width, uint8_t *out)
{
    uint8_t *o = out;
    int i = 0;
    while (i < width) {
        const uint8_t *p = packed + 3 * i;
        const uint32_t v = pixelAt(p);
        int j = 1;
        while (i + j < width && pixelAt(p + 3 * j) == v)
            ++j;
        if (j == 1)
            *o++ = 0x00;
        else if (j <= 8)
            *o++ = uint8_t(j + 126);
        else
            *o++ = 0x87;
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
        o += 3;
        // The rest of a long run ends with a byte below 255: 300 pixels leave 291, written as 255
        // and 36, and 264 pixels give 255 and 0.
        if (j >= 9) {
            int u = j - 9;
            for (; u >= 255; u -= 255)
                *o++ = 255;
            *o++ = uint8_t(u);
        }
        i += j;
    }
    return int(o - out);
}

BandCoder::BandCoder(int width, bool printModeOne, bool layoutTwo)
    : m_width(width), m_layoutTwo(layoutTwo), m_plane(printModeOne ? "0v" : ""),
      m_rawCommand(m_plane + cformat("%dw", rawDataLength(width, layoutTwo)))
{
}

bool BandCoder::allocate()
{
    // The longest code comes from a row without equal neighbours, four bytes a pixel.
    const size_t bytes = 4 * size_t(std::max(m_width, 1)) + 1;
    m_coded.reset(new (std::nothrow) uint8_t[bytes]);
    m_previous.reset(new (std::nothrow) uint8_t[bytes]);
    return m_coded && m_previous;
}

void BandCoder::appendRaw(const uint8_t *row, QByteArray &out)
{
    out += m_rawCommand;
    const qsizetype at = out.size();
    // The pointer is taken after the resize, which may move the data.
    out.resize(at + rawDataLength(m_width, m_layoutTwo));
    rawRowData(row, m_width, m_layoutTwo, reinterpret_cast<uint8_t *>(out.data() + at));
}

void BandCoder::rawBand(const uint8_t *packed, int rows, QByteArray &out)
{
    for (int r = 0; r < rows; ++r)
        appendRaw(packed + size_t(r) * 3 * size_t(m_width), out);
}

int BandCoder::compressBand(const uint8_t *packed, int rows, QByteArray &out)
{
    if (!m_coded || !m_previous)
        return -1;
    const qsizetype start = out.size();
    const int rawLength = rawDataLength(m_width, m_layoutTwo);
    // No code has length -1, so a band's first row is never sent as a repeat and bands stay
    // independent.
    m_previousLength = -1;
    for (int r = 0; r < rows; ++r) {
        const uint8_t *row = packed + size_t(r) * 3 * size_t(m_width);
        const int length = codeRow(row, m_width, m_coded.get());
        if (length == m_previousLength && std::memcmp(m_coded.get(), m_previous.get(), size_t(length)) == 0) {
            out += m_plane + "0w";
            continue;
        }
        // Swapped even when the row then goes raw, so that an equal row after it still becomes
        // "0w". From here m_previous holds this row's code.
        std::swap(m_coded, m_previous);
        m_previousLength = length;
        if (length >= rawLength) {
            appendRaw(row, out);
            continue;
        }
        const uint8_t *coded = m_previous.get();
        if (m_layoutTwo) {
            out += m_plane + cformat("%dw", length);
            out.append(reinterpret_cast<const char *>(coded), length);
        } else {
            // One byte more than the code: the first command byte is raised by 0x18 and 0x0F is
            // put in after it.
            out += m_plane + cformat("%dw", length + 1);
            out.append(char(coded[0] + 0x18));
            out.append(char(0x0F));
            out.append(reinterpret_cast<const char *>(coded) + 1, length - 1);
        }
    }
    return int(out.size() - start);
}

} // namespace tw::pcl3gui
