/*
 * Builds the LIPS byte strings that open and close a job and announce each raster image. Nothing
 * is sent from here: the encoder calls these functions and writes out what they return.
 */
#include "engine/encoders/lips/LipsRaster.h"

#include "platform/core/CFormat.h"

namespace tw::lips {

int paperSizeNumber(unsigned paperCode, unsigned orientation)
{
    int size = 14; // A4
    switch (paperCode) {
    case 1:
        size = 30;
        break; // Letter
    case 2:
        size = 12;
        break; // A3
    case 3:
        size = 16;
        break; // A5
    case 4:
        size = 24;
        break; // B4
    case 5:
        size = 26;
        break; // B5
    case 6:
        size = 80;
        break; // Half Letter, with its dimensions
    case 7:
        size = 32;
        break; // Legal
    default:
        break;
    }
    // Portrait numbers are even, so setting bit 0 gives the landscape one: A4 is 14 upright and 15
    // turned.
    return orientation ? size | 1 : size;
}

QByteArray jobHeader(const RasterJobSettings &s)
{
    const int r = s.resolution;
    QByteArray out("\x1b%-12345X@PJL CJLMODE\r\n@PJL ENTER LANGUAGE=LIPS\r\n\x1b%@");
    out += cformat("\x1bP41;%d;0J\x1b\\", r);
    out += s.color ? "\x1b[1\"p" : "\x1b[0\"p";
    out += "\x1b<\x1b[11h";
    out += cformat("\x1b[?7;%d I", r);
    const int size = paperSizeNumber(s.paperCode, s.orientation);
    // Masking off bit 0 matches both 80 and 81, the size sent with explicit dimensions: 5100 by
    // 3300 dots at 600 dpi.
    if ((size & ~1) == 80)
        out += cformat("\x1b[%d;%d;%dp", size, int(8.5 * r), int(5.5 * r));
    else
        out += cformat("\x1b[%dp", size);
    if (s.duplex)
        out += "\x1b[2;0#x";
    return out;
}

QByteArray jobTrailer() { return QByteArray("\x1bP0J\x1b\\\x1b%-12345X@PJL EOJ\n\x1b%-12345X"); }

QByteArray imageCommand(int width, int rows, int resolution, bool color)
{
    const int bytesPerPixel = color ? 3 : 1;
    // The first number is the byte count of the pixels: 128 rows of 4800 RGB pixels give 1843200.
    return cformat("\x1b[%d;%d;%d;0;%d;%d;8;%d;0;1.r", rows * width * bytesPerPixel, width, resolution, rows, width,
                   color ? 10 : 0);
}

} // namespace tw::lips
