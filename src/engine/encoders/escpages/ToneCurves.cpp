/*
 * Computes tone adjustments on 8-bit channel values in functions that share no state. Brightness
 * and contrast run a straight line through part of the range and bend it into a cubic or power
 * curve towards the ends. Computed results are clamped before they are narrowed to a byte, so an
 * overshoot cannot wrap. Saturation alone needs the whole pixel and changes it in place.
 */
#include "engine/encoders/escpages/ToneCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw::escpages {

namespace {

int clampByte(long long v) { return int(std::clamp<long long>(v, 0, 255)); }

long long cube(long long v) { return v * v * v; }

// 255 + k ((a - 255)^3 / 1000) / (3 (edge - 255)^2): the cubic that joins
// the top of a curve to 255.
long long topCubic(int a, long long k, long long edge)
{
    // Zero when the edge is 255; the input is then returned instead of dividing by it.
    const long long d = 3 * (edge - 255) * (edge - 255);
    return d ? 255 + k * (cube(a - 255) / 1000) / d : a;
}

} // namespace

Curve gammaCurve(int gamma)
{
    Curve g;
    // The floor of 1 keeps a zero gamma from dividing by zero.
    const double exponent = 180.0 / double(std::max(gamma, 1));
    for (int a = 0; a < 256; ++a)
        g[size_t(a)] = uint8_t(clampByte(std::lround(255.0 * std::pow(a / 255.0, exponent))));
    return g;
}

int brightness(int a, int b)
{
    if (b == 0 || a == 0 || a == 255)
        return a;
    if (b > 0) {
        const long long d = 100000 / (100 - b);
        // Where line and cubic meet with equal slope: b = 50 gives d = 2000 and e = 63, so 62
        // becomes 124 and 63 becomes 128.
        const long long e = (765000 - 255 * d) / (2 * d);
        if (a < e)
            return clampByte(a * d / 1000);
        return clampByte(topCubic(a, d, e));
    }
    const long long d = 100000 / (b + 100);
    // Mirrored for darkening: the cubic now rises from 0 and the line ends at (255, 255). b = -50
    // gives d = 2000, e = 191.
    const long long e = (765 * d - 765000) / (2 * d);
    if (a < e)
        return clampByte(static_cast<long long>(double(d) * double(cube(a)) / (3.0 * double(e * e) * 1000.0)));
    return clampByte(((a - 255) * d + 255000) / 1000);
}

int contrast(int a, int c)
{
    if (c == 0 || a == 0 || a == 255)
        return a;
    if (c > 0) {
        const long long k = 100000 / (100 - c);
        // c = 50 gives k = 2000, lo = 96 and hi = 160; the line maps 96 to 64.
        const long long lo = (384 * k - 384000) / (2 * k);
        const long long hi = (128 * k + 384000) / (2 * k);
        if (a < lo)
            return clampByte(cube(a) * k / (3 * lo * lo) / 1000);
        if (a < hi)
            return clampByte(k * (a - 128) / 1000 + 128);
        return clampByte(topCubic(a, k, hi));
    }
    // A straight line of slope k / 1000 through (128, 128) between lo and
    // hi, joined to (0, 0) and (255, 255) by power curves that meet it with
    // its slope.
    const long long k = 10 * c + 1000;
    const long long lo = -1280LL * c / (2 * k);
    const long long hi = (6400LL * c + 512000) / (2 * k);
    const auto line = [k](long long v) { return k * (v - 128) / 1000 + 128; };
    if (a >= lo && a <= hi)
        return clampByte(line(a));
    const double slope = double(k) / 1000.0;
    if (a < lo) {
        const double top = double(line(lo));
        const double p = slope * double(lo) / top;
        return clampByte(static_cast<long long>(top * std::pow(double(a) / double(lo), p)));
    }
    const double top = 255.0 - double(line(hi));
    const double span = 255.0 - double(hi);
    const double p = slope * span / top;
    return clampByte(static_cast<long long>(255.0 - top * std::pow((255.0 - a) / span, p)));
}

// The product is zero at both ends, so 0 and 255 stay put; s = 50 lifts 128 to 191.
int strength(int a, int s) { return clampByte(a + (long long)s * a * (255 - a) / 12750); }

void saturate(uint8_t &r, uint8_t &g, uint8_t &b, int saturation)
{
    if (saturation == 0 || (r == g && g == b))
        return;
    // Taken before the channels are overwritten. The smallest channel keeps its value: at
    // saturation 50, (200, 100, 50) becomes (255, 125, 50).
    const int m = std::min({r, g, b});
    const int d = 1000 + 10 * saturation;
    r = uint8_t(clampByte(m + (r - m) * d / 1000));
    g = uint8_t(clampByte(m + (g - m) * d / 1000));
    b = uint8_t(clampByte(m + (b - m) * d / 1000));
}

} // namespace tw::escpages
