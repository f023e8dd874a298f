#pragma once
// Grey from colour exactly as Qt stores a colour in an 8-bit grey image: the
// sRGB luminance of QImage::convertToFormat(Format_Grayscale8), which is also
// what QPainter leaves when it draws, fills or blends colour into such an
// image (solid rectangles drawn without anti-aliasing aside: see
// CGContext::createGreyBitmap). Bands are drawn by Qt in 32-bit RGB, its fast
// path, and turned grey here once, with the same bytes as drawing into grey.
//
// A neutral colour (R = G = B) is its own grey. Other colours go the way Qt
// takes them, step by step in the same single precision: each channel to
// linear light through Qt's table of the sRGB transfer, weighted by the
// luminance row of its sRGB-to-XYZ matrix, summed, and back through its table
// of the inverse transfer. Three 256-entry tables and one of 4,081 entries,
// built in microseconds, stand for the 2^24 colours (the tests compare them
// all with Qt's own conversion); the AVX2 loop also looks up the sum of red
// and green, in a table of 65,536.
#include "platform/core/CpuFeatures.h"

#include <cstdint>

namespace tw {

// The loops that make grey, all with the same bytes: the plain one, and
// vector loops for processors with AVX2 or with AVX-512 VBMI.
enum class GreyLoop { Plain, Avx2, Avx512Vbmi };

// `width` RGB32 pixels (words 0xFFRRGGBB in the machine's order) into `width`
// grey bytes, or into ink bytes (255 - grey) when `ink`. Answers whether
// every grey was white (255). The fastest loop the processor runs is taken
// unless the plain one is asked for. Safe on any thread.
bool greyFromRgb32(const uint8_t *rgb, int width, uint8_t *out, bool ink = false, CoderPath path = CoderPath::Fastest);
// The same by the loop named, to compare the loops: the plain loop where
// the processor lacks what that loop needs (greyLoopRuns).
bool greyFromRgb32(const uint8_t *rgb, int width, uint8_t *out, bool ink, GreyLoop loop);
bool greyLoopRuns(GreyLoop loop);

// The grey of one colour 0xRRGGBB (the top byte is ignored).
uint8_t greyOfRgb(uint32_t rgb);

} // namespace tw
