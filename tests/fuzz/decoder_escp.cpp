// Captured ESC/P streams: decoded into ink planes, or refused with an error.
#include "FuzzSupport.h"
#include "escp/EscpDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const std::optional<tw::decoders::EscpJob> job = tw::decoders::decodeEscp(tw::fuzz::bytes(data, size), &error);
    tw::fuzz::check(job.has_value() == error.isEmpty());
    return 0;
}
