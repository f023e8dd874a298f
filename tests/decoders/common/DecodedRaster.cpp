/*
 * Paints the images of one page onto a single white raster and answers pixel queries on it in
 * stream coordinates. add() only checks and queues images; compose() measures the canvas, paints
 * in queue order and resets the composer for another page. The queries shift a stream position by
 * originX and originY and treat whatever falls outside the canvas as white.
 */
#include "common/DecodedRaster.h"

#include <algorithm>
#include <cstring>

namespace tw::decoders {

uint8_t DecodedRaster::at(int x, int y, int c) const
{
    const int cx = x + originX, cy = y + originY;
    if (cx < 0 || cy < 0 || cx >= width || cy >= height || c < 0 || c >= channels)
        return 255;
    return pixels[(size_t(cy) * width + cx) * channels + c];
}

std::vector<uint8_t> DecodedRaster::crop(int x, int y, int w, int h) const
{
    std::vector<uint8_t> out(size_t(std::max(w, 0)) * std::max(h, 0) * channels, 255);
    for (int row = 0; row < h; ++row) {
        const int cy = y + row + originY;
        if (cy < 0 || cy >= height)
            continue;
        // Clip the columns to the canvas; what is cut off keeps the 255 it was filled with. With
        // originX 2 and width 6, x = -3 and w = 3 give from 0 and to 2, so two pixels land at
        // output column 0 + 3 - 2 = 1.
        const int from = std::max(0, x + originX), to = std::min(width, x + originX + w);
        // An empty span must not reach memcpy, where a negative length would turn into a huge
        // size_t.
        if (from >= to)
            continue;
        std::memcpy(&out[(size_t(row) * w + (from - x - originX)) * channels], &pixels[(size_t(cy) * width + from) * channels],
                    size_t(to - from) * channels);
    }
    return out;
}

bool DecodedRaster::isBlank() const
{
    // Holds for a canvas of no pixels too.
    return std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 255; });
}

double DecodedRaster::coverage(int x, int y, int w, int h, int c) const
{
    if (w <= 0 || h <= 0)
        return 0;
    long long ink = 0;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            ink += 255 - at(x + col, y + row, c);
    return double(ink) / (255.0 * w * h);
}

QString RasterComposer::add(int x, int y, int width, int height, int channels, int resolution, std::vector<uint8_t> pixels,
                            bool opaque)
{
    // An image without area is dropped before the checks, so it neither fixes the page's channels
    // and resolution nor fails against them.
    if (width <= 0 || height <= 0)
        return {};
    // Zero means that no image is queued yet; the first one sets the format for the page.
    if (m_channels && channels != m_channels)
        return QStringLiteral("a page mixing grey and colour images is not supported");
    if (m_resolution && resolution != m_resolution)
        return QStringLiteral("a page mixing resolutions %1 and %2 dpi is not supported").arg(m_resolution).arg(resolution);
    m_bytes += (long long)pixels.size();
    if (m_bytes > maxBytes)
        return QStringLiteral("the page's images exceed %1 bytes").arg(maxBytes);
    m_channels = channels;
    m_resolution = resolution;
    m_images.push_back({x, y, width, height, opaque, std::move(pixels)});
    return {};
}

std::optional<DecodedRaster> RasterComposer::compose(QString *error)
{
    DecodedRaster page;
    page.channels = m_channels ? m_channels : 1;
    page.resolution = m_resolution;
    // Starting at 0 keeps the stream origin on the canvas, and 64 bits keep x + width from
    // overflowing.
    long long left = 0, top = 0, right = 0, bottom = 0;
    for (const Image &image : m_images) {
        left = std::min<long long>(left, image.x);
        top = std::min<long long>(top, image.y);
        right = std::max<long long>(right, (long long)image.x + image.width);
        bottom = std::max<long long>(bottom, (long long)image.y + image.height);
    }
    const long long w = right - left, h = bottom - top;
    // The side limits are tested first so that the product cannot overflow. A refusal leaves the
    // queued images in place.
    if (w > 1000000 || h > 1000000 || w * h * page.channels > maxBytes) {
        if (error)
            *error = QStringLiteral("the page canvas of %1 x %2 dots is too large").arg(w).arg(h);
        return std::nullopt;
    }
    page.width = int(w);
    page.height = int(h);
    page.originX = int(-left);
    page.originY = int(-top);
    page.pixels.assign(size_t(w * h * page.channels), 255);
    const int ch = page.channels;
    for (Image &image : m_images) {
        for (int row = 0; row < image.height; ++row) {
            const uint8_t *src = &image.pixels[size_t(row) * image.width * ch];
            uint8_t *dst = &page.pixels[(size_t(image.y + page.originY + row) * page.width + image.x + page.originX) * ch];
            if (image.opaque) {
                std::memcpy(dst, src, size_t(image.width) * ch);
                continue;
            }
            for (int i = 0; i < image.width * ch; i += ch) {
                // A pixel is transparent only when every channel is 255; pure red (255, 0, 0) is
                // painted.
                bool white = true;
                for (int c = 0; c < ch; ++c)
                    white = white && src[i + c] == 255;
                if (!white)
                    std::memcpy(dst + i, src + i, ch);
            }
        }
        image.pixels = {};
    }
    m_images.clear();
    m_bytes = 0;
    m_channels = 0;
    m_resolution = 0;
    return page;
}

} // namespace tw::decoders
