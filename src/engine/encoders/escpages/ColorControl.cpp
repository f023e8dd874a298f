#include "engine/encoders/escpages/ColorControl.h"

#include <algorithm>
#include <utility>

namespace tw::escpages {

namespace {

constexpr int kMonoIntentBit = 0x80;
constexpr int kNoMatching = 255;

uint8_t byteOf(uint32_t packed, int c) { return uint8_t(packed >> (8 * c)); }

} // namespace

int ColorControl::setAdjustment(int bit, int &field, int v)
{
    if (v < -50 || v > 50)
        return kStatusOutOfRange;
    field = v;
    m_mask = v ? m_mask | (1 << bit) : m_mask & ~(1 << bit);
    return 0;
}

int ColorControl::setGamma(int v)
{
    if (v < 1 || v > 900)
        return kStatusOutOfRange;
    m_gamma = v;
    m_mask = v != 180 ? m_mask | (1 << 6) : m_mask & ~(1 << 6);
    return 0;
}

int ColorControl::setOutputRate(int v)
{
    if (v < 80 || v > 120)
        return kStatusOutOfRange;
    m_outputRate = v;
    return 0;
}

int ColorControl::setIntentIndex(int v)
{
    const bool colour = v >= 0 && v < m_table.intents();
    const bool mono = v >= kMonoIntentBit && v < kNoMatching && (v & ~kMonoIntentBit) < m_table.intents();
    if (!colour && !mono && v != kNoMatching)
        return kStatusOutOfRange;
    m_intent = v;
    return 0;
}

int ColorControl::setHalftoneIndex(int v)
{
    if (v < 0 || v >= m_table.halftones())
        return kStatusOutOfRange;
    m_halftone = v;
    return 0;
}

int ColorControl::setMediaIndex(int v)
{
    if (v < 0 || v >= m_table.media())
        return kStatusOutOfRange;
    m_media = v;
    return 0;
}

void ColorControl::makeChannelCurves()
{
    const Curve g = gammaCurve(m_gamma);
    const bool adjusted = m_brightness || m_contrast || m_saturation || m_strength[0] || m_strength[1] || m_strength[2];
    for (int c = 0; c < 3; ++c) {
        for (int a = 0; a < 256; ++a) {
            int v = g[size_t(a)];
            if (adjusted)
                v = strength(contrast(brightness(v, m_brightness), m_contrast), m_strength[size_t(c)]);
            m_channel[size_t(c)][size_t(a)] = uint8_t(v);
        }
    }
}

bool ColorControl::build()
{
    // A colour object without matching (intent 255) takes the first intent's grid.
    const int intent = m_intent == kNoMatching ? 0 : m_intent & ~kMonoIntentBit;
    const uint8_t *block = m_table.gridBlock(m_media, intent, m_halftone);
    const uint8_t *tones = m_table.toneSet(m_media, m_halftone);
    if (!block || !tones)
        return false;
    m_n = block[0];
    m_shift = m_n == 9 ? 5 : 4;
    makeTetrahedra();
    makeChannelCurves();
    if (monochrome())
        return makeMonoCurve(block, tones);

    const size_t points = size_t(m_n) * size_t(m_n) * size_t(m_n);
    m_grid.assign(points, 0);
    for (int c = 0; c < 4; ++c) {
        const uint8_t *plane = block + kGridHeadBytes + size_t(c) * points;
        for (size_t p = 0; p < points; ++p) {
            const int v = std::min(255, plane[p] * m_outputRate / 100);
            m_grid[p] |= uint32_t(v) << (8 * c);
        }
    }
    m_wide.assign(points, 0);
    for (size_t p = 0; p < points; ++p) {
        for (int c = 0; c < 4; ++c)
            m_wide[p] |= uint64_t(byteOf(m_grid[p], c)) << (16 * c);
    }
    m_plainOutput = true;
    for (int c = 0; c < 4; ++c) {
        const uint8_t *tone = tones + 256 * size_t(c);
        for (int i = 0; i < 256; ++i) {
            m_output[size_t(c)][size_t(i)] = tone[i];
            m_plainOutput = m_plainOutput && tone[i] == i;
        }
    }
    return true;
}

// The monochrome object's one curve, for all four colorants: ink level i
// (0 none) is the grey 255 - i, whose darkness (the most of the four inks)
// is interpolated linearly along the grid's grey diagonal (grey 0 its first
// point, 255 its last),
// scaled by the output rate, passed through gamma, brightness with its sign
// reversed and contrast (ink rises where light would fall), and composed
// with the tone set's black curve.
bool ColorControl::makeMonoCurve(const uint8_t *block, const uint8_t *tones)
{
    const size_t points = size_t(m_n) * size_t(m_n) * size_t(m_n);
    const auto darkness = [&](int d) {
        const size_t p = size_t((d * m_n + d) * m_n + d);
        int most = 0;
        for (int c = 0; c < 4; ++c)
            most = std::max<int>(most, block[kGridHeadBytes + size_t(c) * points + p]);
        return std::min(255, most * m_outputRate / 100);
    };
    const Curve g = gammaCurve(m_gamma);
    const uint8_t *black = tones + 3 * 256;
    Curve curve;
    for (int i = 0; i < 256; ++i) {
        const int position = (255 - i) * (m_n - 1) * 65536 / 255; // 16.16 along the diagonal
        const int d = position >> 16, f = position & 0xFFFF;
        const int next = f ? darkness(d + 1) : 0;
        const int v = (darkness(d) * (65536 - f) + next * f + 32768) >> 16;
        curve[size_t(i)] = black[contrast(brightness(g[size_t(v)], -m_brightness), m_contrast)];
    }
    m_output.fill(curve);
    return true;
}

// The corners a and a + b of each tetrahedron, by the bits (fr >= fg),
// (fg >= fb) << 1 and (fr >= fb) << 2; codes 3 and 4 cannot occur.
void ColorControl::makeTetrahedra()
{
    const size_t dr = size_t(m_n) * size_t(m_n), dg = size_t(m_n), db = 1;
    m_far = dr + dg + db;
    m_tetrahedra[7] = {dr, dr + dg}; // r >= g >= b
    m_tetrahedra[5] = {dr, dr + db}; // r >= b > g
    m_tetrahedra[1] = {db, db + dr}; // b > r >= g
    m_tetrahedra[6] = {dg, dg + dr}; // g > r >= b
    m_tetrahedra[2] = {dg, dg + db}; // g >= b > r
    m_tetrahedra[0] = {db, db + dg}; // b > g > r
    m_tetrahedra[3] = m_tetrahedra[4] = {0, 0};
}

} // namespace tw::escpages
