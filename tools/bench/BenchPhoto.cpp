/*
 * Builds a synthetic picture whose channels are sine or cosine waves over the relative position,
 * plus noise from a generator with a fixed seed, so equal sizes give identical pixels on every
 * run.
 */
#include "BenchPhoto.h"

#include <algorithm>
#include <cmath>

namespace tw::bench {

QImage photoLikeImage(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain runs from -8 to 7.
            const int grain = int(seed >> 28) - 8;
            const double fx = double(x) / width, fy = double(y) / height;
            const int r = int(128 + 100 * std::sin(6 * fx + 2 * fy)) + grain;
            const int g = int(128 + 90 * std::cos(4 * fy - 3 * fx)) + grain;
            const int b = int(120 + 80 * std::sin(9 * fx * fy + 1)) + grain;
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return img;
}

} // namespace tw::bench
