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
// all with Qt's own conversion).
#include "platform/core/CpuFeatures.h"

#include <cstdint>

namespace tw {

// `width` RGB32 pixels (words 0xFFRRGGBB in the machine's order) into `width`
// grey bytes, or into ink bytes (255 - grey) when `ink`. Answers whether
// every grey was white (255). The plain loop is taken where the processor
// lacks what the vector loop needs (hasWideGreyLoop), or when asked for, to
// compare the two. Safe on any thread.
bool greyFromRgb32(const uint8_t *rgb, int width, uint8_t *out, bool ink = false, CoderPath path = CoderPath::Fastest);
bool hasWideGreyLoop();

// The grey of one colour 0xRRGGBB (the top byte is ignored).
uint8_t greyOfRgb(uint32_t rgb);

} // namespace tw
