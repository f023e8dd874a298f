#pragma once
// One conversion object of the colour engine: RGB to C, M, Y, K through the
// channel curves, the saturation step, a grid of the colour-matching table
// looked up tetrahedrally in 16.16 fixed point, and four output curves
// composed with the table's tone set. Each parameter has a setter that
// answers 3 and keeps the value when it is out of range; build() makes the
// curves and copies the grid once the parameters are set.
#include "engine/encoders/escpages/DtmcTable.h"
#include "engine/encoders/escpages/ToneCurves.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tw::escpages {

constexpr int kStatusOutOfRange = 3;
// The intent index of the monochrome object; its high bit marks it.
constexpr int kMonoIntent = 129;

class ColorControl {
public:
    // The corners of one of a cell's six tetrahedra.
    struct Tetrahedron {
        size_t a, ab; // grid steps to the tetrahedron's second and third corners
    };

    explicit ColorControl(const DtmcTable &table) : m_table(table) {}

    int setBrightness(int v) { return setAdjustment(0, m_brightness, v); }
    int setContrast(int v) { return setAdjustment(1, m_contrast, v); }
    int setSaturation(int v) { return setAdjustment(2, m_saturation, v); }
    int setRedStrength(int v) { return setAdjustment(3, m_strength[0], v); }
    int setGreenStrength(int v) { return setAdjustment(4, m_strength[1], v); }
    int setBlueStrength(int v) { return setAdjustment(5, m_strength[2], v); }
    int setGamma(int v); // 1..900 hundredths; any but 180 sets mask bit 6
    int setOutputRate(int v); // 80..120 percent of every grid value
    int setIntentIndex(int v); // below the table's intents, 255, or 128 + an intent (monochrome)
    int setHalftoneIndex(int v); // below the table's halftones
    int setMediaIndex(int v); // below the table's media

    // Makes the curves and, for a colour object, copies its grid block.
    // Answers false when the table has no grid block or tone set for the
    // object's indexes.
    bool build();

    bool monochrome() const { return m_intent & 0x80; }
    int adjustmentMask() const { return m_mask; }
    int gridSize() const { return m_n; }
    // Grid point (r, g, b) as C, M, Y, K in the low to high bytes, after the
    // output rate.
    uint32_t gridPoint(int r, int g, int b) const { return m_grid[size_t((r * m_n + g) * m_n + b)]; }
    const Curve &channelCurve(int c) const { return m_channel[size_t(c)]; }
    const Curve &outputCurve(int c) const { return m_output[size_t(c)]; }

    // The grid as a lookup made elsewhere (the colour engine's eight-pixel
    // loop) reads it: the points as gridPoint gives them, and the corners
    // of the tetrahedra by the bits interpolate computes.
    struct GridView {
        const uint32_t *points;
        int shift; // log2 of the grid step
        size_t far;
        const Tetrahedron *tetrahedra;
    };
    GridView gridView() const { return {m_grid.data(), m_shift, m_far, m_tetrahedra.data()}; }
    // Whether convert is the grid's interpolation and the output curves
    // alone: a colour object without channel curves or saturation.
    bool gridAndOutputOnly() const { return m_mask == 0 && !monochrome(); }
    // Whether the output curves are the identity.
    bool plainOutput() const { return m_plainOutput; }

    // C, M, Y and K of one colour through this object (packed as gridPoint).
    uint32_t convert(uint8_t r, uint8_t g, uint8_t b) const;
    // The grid's C, M, Y and K at (r, g, b), interpolated with 16.16 weights
    // and rounded, before the output curves.
    uint32_t interpolate(int r, int g, int b) const;

private:
    friend class ColorLookup;
    int setAdjustment(int bit, int &field, int v);
    void makeChannelCurves();
    bool makeMonoCurve(const uint8_t *block, const uint8_t *tones);
    void makeTetrahedra();

    const DtmcTable &m_table;
    int m_brightness = 0, m_contrast = 0, m_saturation = 0;
    std::array<int, 3> m_strength{};
    int m_gamma = 180, m_outputRate = 100;
    int m_intent = 0, m_halftone = 0, m_media = 0;
    int m_mask = 0;

    int m_n = 0;
    int m_shift = 4; // log2 of the grid step: 4 for 17 points, 5 for 9
    std::vector<uint32_t> m_grid; // C, M, Y, K of each point, low byte first
    // The same, one 16-bit lane a colorant (C lowest): the four corners'
    // weights (fractions of the grid step) sum to at most 32 and a value is
    // at most 255, so a corner's word times its weight, summed, never
    // carries from one lane into the next.
    std::vector<uint64_t> m_wide;
    std::array<Tetrahedron, 8> m_tetrahedra{};
    size_t m_far = 0; // grid steps to the cell's far corner
    bool m_plainOutput = false; // every output curve is the identity
    std::array<Curve, 3> m_channel{};
    std::array<Curve, 4> m_output{};
};

// A colour object's lookups with its tables and constants held by value, for
// the colour engine's band loop: its byte stores into the planes could
// otherwise, as far as the compiler can tell, change the object under it, and
// every lookup would read them again.
class ColorLookup {
public:
    explicit ColorLookup(const ColorControl &c)
        : m_wide(c.m_wide.data()), m_channel(c.m_channel.data()), m_output(c.m_output.data()), m_tetrahedra(c.m_tetrahedra),
          m_far(c.m_far), m_shift(c.m_shift), m_n(c.m_n), m_saturation(c.m_saturation), m_curved(c.m_mask != 0),
          m_mono(c.monochrome()), m_plainOutput(c.m_plainOutput)
    {
    }
    uint32_t convert(uint8_t r, uint8_t g, uint8_t b) const;
    uint32_t interpolate(int r, int g, int b) const;
    // An interpolated C, M, Y, K through the output curves.
    uint32_t curved(uint32_t cmyk) const
    {
        return uint32_t(m_output[0][cmyk & 0xFF]) | uint32_t(m_output[1][(cmyk >> 8) & 0xFF]) << 8 |
            uint32_t(m_output[2][(cmyk >> 16) & 0xFF]) << 16 | uint32_t(m_output[3][cmyk >> 24]) << 24;
    }

private:
    const uint64_t *m_wide;
    const Curve *m_channel;
    const Curve *m_output;
    std::array<ColorControl::Tetrahedron, 8> m_tetrahedra;
    size_t m_far;
    int m_shift, m_n, m_saturation;
    bool m_curved, m_mono, m_plainOutput;
};

// The cell's weights are the fractions fr, fg, fb of a grid step (16.16
// weights are these shifted up, so the sums below are the 16.16 sums
// shifted down, rounded the same way). The tetrahedron of the cell that
// holds the point: the largest fraction walks its axis first, the middle
// one the next; ties give the same value whichever side they take. With
// the fractions sorted w1 >= w2 >= w3 the value is
// p0 (step - w1) + pa (w1 - w2) + pab (w2 - w3) + p1 w3, over the step.
inline uint32_t ColorLookup::interpolate(int r, int g, int b) const
{
    const int step = 1 << m_shift, mask = step - 1;
    const int fr = r & mask, fg = g & mask, fb = b & mask;
    const size_t base = size_t(((r >> m_shift) * m_n + (g >> m_shift)) * m_n + (b >> m_shift));
    const int hi = fr > fg ? fr : fg, lo = fr > fg ? fg : fr;
    const int w1 = hi > fb ? hi : fb, w3 = lo < fb ? lo : fb, w2 = fr + fg + fb - w1 - w3;
    const ColorControl::Tetrahedron &t = m_tetrahedra[size_t((fr >= fg) | (fg >= fb) << 1 | (fr >= fb) << 2)];
    const uint64_t *p = m_wide + base;
    constexpr uint64_t kLanes = 0x0001000100010001ull, kLowBytes = 0x00FF00FF00FF00FFull;
    const uint64_t sum =
        p[0] * uint64_t(step - w1) + p[t.a] * uint64_t(w1 - w2) + p[t.ab] * uint64_t(w2 - w3) + p[m_far] * uint64_t(w3);
    const uint64_t lanes = ((sum + kLanes * uint64_t(step / 2)) >> m_shift) & kLowBytes;
    const uint64_t pairs = lanes | lanes >> 8; // C M in bytes 0-1, Y K in bytes 4-5
    return uint32_t(pairs & 0xFFFF) | (uint32_t(pairs >> 16) & 0xFFFF0000u);
}

inline uint32_t ColorLookup::convert(uint8_t r, uint8_t g, uint8_t b) const
{
    if (m_curved) {
        r = m_channel[0][r];
        g = m_channel[1][g];
        b = m_channel[2][b];
    }
    if (m_saturation)
        saturate(r, g, b, m_saturation);
    if (m_mono)
        return uint32_t(255 - (r + g + b) / 3) << 24;
    const uint32_t cmyk = interpolate(r, g, b);
    return m_plainOutput ? cmyk : curved(cmyk);
}

inline uint32_t ColorControl::interpolate(int r, int g, int b) const { return ColorLookup(*this).interpolate(r, g, b); }

inline uint32_t ColorControl::convert(uint8_t r, uint8_t g, uint8_t b) const { return ColorLookup(*this).convert(r, g, b); }

} // namespace tw::escpages
