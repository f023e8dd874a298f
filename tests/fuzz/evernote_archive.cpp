// Evernote records rebuilt from keyed archives (the records the application
// stored): two bytes name the record class, the rest is the archive.
#include "EvernoteFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tw::fuzz::RecordKind *info = tw::fuzz::recordNamedBy(data, size);
    if (!info)
        return 0;
    const std::optional<tw::KeyedUnarchiver> coder = tw::KeyedUnarchiver::fromData(tw::fuzz::bytes(data + 2, size - 2));
    if (!coder)
        return 0;
    tw::fuzz::checkRoundTrip(*info, *info->fromCoder(*coder));
    return 0;
}
