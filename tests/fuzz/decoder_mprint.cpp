// Captured MPrint streams decoded or refused with an error, as sent and
// un-mirrored about a content width taken from the first byte.
#include "FuzzSupport.h"
#include "mprint/MPrintDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tw::fuzz::bytes(data, size);
    for (int width : {0, size ? 1 + data[0] : 100}) {
        QString error;
        const std::optional<tw::decoders::MPrintJob> job = tw::decoders::decodeMPrint(input, width, &error);
        tw::fuzz::check(job.has_value() == error.isEmpty());
    }
    return 0;
}
