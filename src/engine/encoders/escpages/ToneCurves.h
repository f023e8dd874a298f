#pragma once
// The tone curves of the colour engine's conversion objects, in integer
// arithmetic: every division truncates toward zero, except the cubic term of
// a negative brightness and the power curves of a negative contrast, which
// are taken in floating point and truncated. Each curve keeps the inputs 0
// and 255 and answers 0..255.
#include <array>
#include <cstdint>

namespace tw::escpages {

using Curve = std::array<uint8_t, 256>;

// g(a) = 255 (a / 255)^(180 / gamma), gamma in hundredths: 180 is the
// identity, a larger gamma lightens the middle tones.
Curve gammaCurve(int gamma);
// Brightness b in -50..50 (0 leaves a value as it is).
int brightness(int a, int b);
// Contrast c in -50..50 (0 leaves a value as it is).
int contrast(int a, int c);
// A channel's strength s in -50..50: a + s a (255 - a) / 12,750, a bow that
// raises (s > 0) or lowers the channel's middle tones and stays monotone.
int strength(int a, int s);

// The saturation step of one pixel: with m the smallest of r, g and b, each
// value v becomes m + (v - m) d / 1000 clamped to 0..255, d = 1000 + 10 x
// saturation (1000 when the saturation is 0 or the three are equal).
void saturate(uint8_t &r, uint8_t &g, uint8_t &b, int saturation);

} // namespace tw::escpages
