#pragma once
// A page raster rebuilt from a printer stream, and the composer that builds it
// from the images a stream places on a page.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tw::decoders {

// The printed page in the stream's own dot grid. Stream positions (x, y) are
// dots to the right of and below the stream's reference point (each decoder
// says which point that is); the canvas is the smallest rectangle holding
// that point and every image placed on the page, so originX/originY are
// never negative.
struct DecodedRaster {
    int width = 0; // canvas size in dots
    int height = 0;
    int channels = 1; // 1: grey, 0 black .. 255 white; 3: R, G, B
    std::vector<uint8_t> pixels; // row-major, `channels` bytes a pixel, 255 = white (no ink)
    int originX = 0; // canvas pixel of stream position (0, 0)
    int originY = 0;
    int resolution = 0; // dots per inch of the grid (0: nothing placed)

    // Channel c at stream position (x, y); 255 outside the canvas.
    uint8_t at(int x, int y, int c = 0) const;
    // w x h pixels (channels bytes each) from stream position (x, y); white
    // where the canvas does not reach.
    std::vector<uint8_t> crop(int x, int y, int w, int h) const;
    // True when no pixel carries ink.
    bool isBlank() const;
    // The mean ink of channel c over the w x h pixels from stream position
    // (x, y), 0 (white) to 1 (full ink, value 0); outside the canvas is white.
    double coverage(int x, int y, int w, int h, int c = 0) const;
};

// Gathers the images of one page; compose() paints them onto a white canvas
// in the order they came.
class RasterComposer {
public:
    // Largest canvas or total image size, in bytes.
    static constexpr long long maxBytes = 320LL * 1024 * 1024;

    // pixels: width x height x channels bytes, 255 = white. With `opaque`
    // false, white pixels leave what lies beneath unchanged.
    // Returns an error text, or an empty string.
    QString add(int x, int y, int width, int height, int channels, int resolution, std::vector<uint8_t> pixels, bool opaque);
    bool empty() const { return m_images.empty(); }
    std::optional<DecodedRaster> compose(QString *error);

private:
    struct Image {
        int x, y, width, height;
        bool opaque;
        std::vector<uint8_t> pixels;
    };
    std::vector<Image> m_images;
    int m_channels = 0;
    int m_resolution = 0;
    long long m_bytes = 0;
};

} // namespace tw::decoders
