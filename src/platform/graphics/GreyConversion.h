#pragma once
// Grey from colour exactly as Qt stores a colour in an 8-bit grey image: the
// sRGB luminance of QImage::convertToFormat(Format_Grayscale8), which is also
// what QPainter leaves when it draws, fills or blends colour into such an
// image (solid rectangles drawn without anti-aliasing aside: see
// CGContext::createGreyBitmap). Bands are drawn by Qt in 32-bit RGB, its fast
// path, and turned grey here once, with the same bytes as drawing into grey.
//
// A neutral colour (R = G = B) is its own grey. Other colours are looked up
// in a table of all 2^24 colours that Qt's own conversion fills the first
// time one is met (16 MB, some 100 ms once a process), so that the bytes
// follow the Qt we run on.
#include <cstdint>

namespace tw {

// `width` RGB32 pixels (words 0xFFRRGGBB in the machine's order) into `width`
// grey bytes. Safe on any thread.
void greyFromRgb32(const uint8_t *rgb, int width, uint8_t *grey);

// The grey of one colour 0xRRGGBB (the top byte is ignored).
uint8_t greyOfRgb(uint32_t rgb);

} // namespace tw
