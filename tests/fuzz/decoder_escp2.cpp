// Captured ESC/P2 streams: decoded into ink planes, or refused with an
// error that names an offset inside the stream.
#include "FuzzSupport.h"
#include "escp2/Escp2Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const std::optional<tw::decoders::Escp2Job> job = tw::decoders::decodeEscp2(tw::fuzz::bytes(data, size), &error);
    tw::fuzz::check(job.has_value() == error.isEmpty());
    return 0;
}
