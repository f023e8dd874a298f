#pragma once
// The host-side colour engine of the host-based page printers: opened per
// job on the model's colour-matching table, it turns each 64-row band of
// attribute-tagged RGB pixels into four 8-bit colorant planes (C, M, Y, K)
// and a fifth plane, which stays zero. Plain procedural code: a settings
// record, its four conversion objects, and a handful of operations.
//
// A band pixel is four bytes: the attribute byte, then R, G and B.
#include "engine/encoders/escpages/ColorControl.h"
#include "engine/encoders/escpages/DtmcTable.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tw::escpages {

// One adjustment block (photographs, graphics, text).
struct DcmAdjustment {
    int16_t iBrightness = 0;
    int16_t iContrast = 0;
    int16_t iSaturation = 0;
    int16_t iRedStrength = 0;
    int16_t iGreenStrength = 0;
    int16_t iBlueStrength = 0;
    int16_t iHalftoneType = 0;
    int16_t iColorMatchIntent = 0;
    int16_t sLutOutRate = 0;
};

// What open builds: the table it reads and the four conversion objects.
struct DcmControls;

// The engine's settings record.
struct DcmInfo {
    uint16_t wMediaType = 0;
    uint16_t wGamma = 0; // hundredths
    uint16_t wColor = 0; // 1 colour, 0 monochrome
    uint16_t wPlaneType = 0; // 1: result values in reverse order
    uint16_t wMonoAdjust = 0;
    uint16_t wMonoIntensity = 0;
    DcmAdjustment Image, Graph, Text;
    int16_t sMonoLutOutRate = 0;
    uint32_t dwCMTDVer = 0;
    uint16_t wImageAttribute = 0, wGraphAttribute = 0, wTextAttribute = 0;
    uint16_t wHalftoneType = 0; // monochrome: 1 or 2
    ColorControl *pImageControl = nullptr;
    ColorControl *pGraphControl = nullptr;
    ColorControl *pTextControl = nullptr;
    ColorControl *pMonoControl = nullptr;
    std::shared_ptr<DcmControls> controls; // owns the four objects
};

// Statuses of open besides 0 and kStatusOutOfRange (a setting out of range).
constexpr int kStatusBadTable = 2; // not a DTMC table, or a sub-table is missing

// Builds the conversion objects on the table (the job's copy; an empty one
// opens as version 0 on the generated table's grids) and fills dwCMTDVer and
// the four handles: image, graphics, text and monochrome in colour, the
// monochrome one alone in monochrome. Answers 0 or a status; on failure no
// handle is set.
int dcmOpen(DcmInfo &info, std::span<const uint8_t> table);
// Destroys the conversion objects and clears the handles.
void dcmClose(DcmInfo &info);

// Copies the monochrome object's tone table (its black output curve) into
// `out`; kStatusOutOfRange without a handle.
int dcmToneTable(const ColorControl *mono, uint8_t out[256]);

// The 2 x 2 flattening: in each block of four pixels whose three others
// differ in luminance (19,595 R + 38,470 G + 7,471 B) from the top-left one
// and from each other by at most `threshold`, all four take the top-left
// pixel's value. Rows of `width` pixels.
void dcmSmoothBand(int width, int rows, uint8_t *pixels, int threshold);
// The threshold the encoder smooths with: 64 in 16.16 luminance units.
constexpr int kSmoothThreshold = 4194304;

// Converts `rows` rows of `width` pixels through the image object into the
// C, M, Y and K planes (planes[0..3], `width` bytes a row; planes[4] is left
// as it is), and sets results[j] to -1 when plane j stayed all zero, else 0
// (in reverse order when wPlaneType is 1). In monochrome the band's
// rows x ((width + 7) / 8) x 8 grey bytes are copied into planes[3].
void dcmConvertBand(int width, int rows, const DcmInfo &info, const uint8_t *pixels, uint8_t *const planes[5], int results[4]);

} // namespace tw::escpages
