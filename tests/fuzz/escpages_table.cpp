// Colour-matching tables from outside the build: the colour engine opens on
// the bytes or refuses them, and an opened engine converts a small band and
// gives its tone table.
#include "FuzzSupport.h"
#include "engine/encoders/escpages/ColorEngine.h"
#include "engine/encoders/escpages/PrinterEscpageS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tw::escpages;
    DcmInfo info = tw::PrinterEscpageS::dcmSettings(size % 2, 0);
    if (size == 0 || dcmOpen(info, std::span<const uint8_t>(data, size)) != 0)
        return 0;
    uint8_t tone[256];
    tw::fuzz::check(dcmToneTable(info.pMonoControl, tone) == 0);
    uint8_t band[4 * 8 * 2];
    for (size_t i = 0; i < sizeof band; ++i)
        band[i] = data[i % size];
    uint8_t planes[5][8 * 2];
    uint8_t *const p[5] = {planes[0], planes[1], planes[2], planes[3], planes[4]};
    int results[4];
    dcmConvertBand(8, 2, info, band, p, results);
    dcmClose(info);
    return 0;
}
