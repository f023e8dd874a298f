// Captured PCL3GUI streams: decoded into page rasters, or refused with an
// error.
#include "FuzzSupport.h"
#include "pcl3gui/Pcl3guiDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const std::optional<tw::decoders::Pcl3guiJob> job = tw::decoders::decodePcl3gui(tw::fuzz::bytes(data, size), &error);
    tw::fuzz::check(job.has_value() == error.isEmpty());
    return 0;
}
