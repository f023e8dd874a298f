#pragma once
// The command bytes of the LIPS raster encoders that do not need a page
// source: job header and trailer, paper size, and the image command.
#include "engine/raster/RasterJobSettings.h"

#include <QByteArray>

namespace tw::lips {

// LIPS paper size number of a paper code, the landscape form when
// `orientation` is non-zero (A4 for codes without their own).
int paperSizeNumber(unsigned paperCode, unsigned orientation);
QByteArray jobHeader(const RasterJobSettings &settings);
QByteArray jobTrailer();
// The raster image command for `rows` rows of `width` pixels, grey (one byte
// a pixel) or RGB (three).
QByteArray imageCommand(int width, int rows, int resolution, bool color);

} // namespace tw::lips
