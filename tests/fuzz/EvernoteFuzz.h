#pragma once
// The Evernote targets' shared part: the record class an input names by its
// first two bytes (an index into the table of every record class, in the
// order of EDAM.records), and the binary protocol over bytes in memory.
#include "FuzzSupport.h"
#include "evernote/EDAMRecords.h"

#include <thrift/transport/TBufferTransports.h>

#include <functional>
#include <vector>

namespace tw::fuzz {

struct RecordKind {
    const char *className;
    std::function<std::shared_ptr<EDAMRecord>()> make;
    std::function<std::shared_ptr<EDAMRecord>(const KeyedUnarchiver &)> fromCoder;
};

const std::vector<RecordKind> &recordKinds();   // generated from EDAM.records

inline const RecordKind *recordNamedBy(const uint8_t *data, size_t size)
{
    const std::vector<RecordKind> &kinds = recordKinds();
    if (size < 2)
        return nullptr;
    return &kinds[((size_t(data[0]) << 8) | data[1]) % kinds.size()];
}

inline std::shared_ptr<apache::thrift::transport::TMemoryBuffer> bufferOf(const uint8_t *data, size_t size)
{
    using apache::thrift::transport::TMemoryBuffer;
    return std::make_shared<TMemoryBuffer>(const_cast<uint8_t *>(data), uint32_t(size), TMemoryBuffer::OBSERVE);
}

// A record holds nothing that the protocol cannot read back.
inline void checkRoundTrip(const RecordKind &info, const EDAMRecord &record)
{
    auto written = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    record.write(*makeBinaryProtocol(written));
    const std::shared_ptr<EDAMRecord> again = info.make();
    try {
        again->read(*makeBinaryProtocol(written));
    } catch (const apache::thrift::TException &) {
        check(false);
    }
    (void)record.description();
    (void)KeyedArchiver::archive(record);
}

} // namespace tw::fuzz
