// Evernote records read from the service's replies: two bytes name the
// record class, the rest is what the binary protocol reads into it.
#include "EvernoteFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tw::fuzz::RecordKind *info = tw::fuzz::recordNamedBy(data, size);
    if (!info)
        return 0;
    const std::shared_ptr<tw::EDAMRecord> record = info->make();
    try {
        tw::fuzz::MemoryProtocol protocol(data + 2, size - 2);
        record->read(protocol);
    } catch (const apache::thrift::TException &) {
        return 0;
    }
    tw::fuzz::checkRoundTrip(*info, *record);
    return 0;
}
