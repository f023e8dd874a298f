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
    explicit ColorControl(const DtmcTable &table) : m_table(table) {}

    int setBrightness(int v) { return setAdjustment(0, m_brightness, v); }
    int setContrast(int v) { return setAdjustment(1, m_contrast, v); }
    int setSaturation(int v) { return setAdjustment(2, m_saturation, v); }
    int setRedStrength(int v) { return setAdjustment(3, m_strength[0], v); }
    int setGreenStrength(int v) { return setAdjustment(4, m_strength[1], v); }
    int setBlueStrength(int v) { return setAdjustment(5, m_strength[2], v); }
    int setGamma(int v);          // 1..900 hundredths; any but 180 sets mask bit 6
    int setOutputRate(int v);     // 80..120 percent of every grid value
    int setIntentIndex(int v);    // below the table's intents, 255, or 128 + an intent (monochrome)
    int setHalftoneIndex(int v);  // below the table's halftones
    int setMediaIndex(int v);     // below the table's media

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

    // C, M, Y and K of one colour through this object (packed as gridPoint).
    uint32_t convert(uint8_t r, uint8_t g, uint8_t b) const;
    // The grid's C, M, Y and K at (r, g, b), interpolated with 16.16 weights
    // and rounded, before the output curves.
    uint32_t interpolate(int r, int g, int b) const;

private:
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
    int m_shift = 4;   // log2 of the grid step: 4 for 17 points, 5 for 9
    std::vector<uint32_t> m_grid;   // C, M, Y, K of each point, low byte first
    using Lanes = int32_t __attribute__((vector_size(16)));
    std::vector<Lanes> m_lanes;     // the same, one 32-bit lane a colorant
    struct Tetrahedron {
        size_t a, ab;   // grid steps to the tetrahedron's second and third corners
    };
    std::array<Tetrahedron, 8> m_tetrahedra{};
    size_t m_far = 0;               // grid steps to the cell's far corner
    std::array<Curve, 3> m_channel{};
    std::array<Curve, 4> m_output{};
};

} // namespace tw::escpages
