#pragma once
// The Evernote targets' shared part: the record class an input names by its
// first two bytes (an index into the table of every record class, in the
// order of EDAM.records), and the binary protocol over bytes in memory.
#include "FuzzSupport.h"
#include "evernote/EDAMRecords.h"

#include <thrift/protocol/TProtocolDecorator.h>
#include <thrift/transport/TBufferTransports.h>

#include <functional>
#include <vector>

namespace tw::fuzz {

struct RecordKind {
    const char *className;
    std::function<std::shared_ptr<EDAMRecord>()> make;
    std::function<std::shared_ptr<EDAMRecord>(const KeyedUnarchiver &)> fromCoder;
};

const std::vector<RecordKind> &recordKinds(); // generated from EDAM.records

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

// The binary protocol over the input in memory, which refuses a string (a
// message name, a string or binary field, one skipped) whose announced
// length passes the bytes left, before anything is allocated for it. The
// protocol sizes a string before it reads it: a length near the 64 MB cap,
// in a few bytes of input, otherwise had most runs fill memory with zeros.
class MemoryProtocol final : public apache::thrift::protocol::TProtocolDecorator {
public:
    explicit MemoryProtocol(std::shared_ptr<apache::thrift::transport::TMemoryBuffer> buffer)
        : TProtocolDecorator(makeBinaryProtocol(buffer)), m_buffer(std::move(buffer))
    {
    }
    MemoryProtocol(const uint8_t *data, size_t size) : MemoryProtocol(bufferOf(data, size)) {}

    uint32_t readMessageBegin_virt(std::string &name, apache::thrift::protocol::TMessageType &type, int32_t &seqid) override
    {
        // The name's length leads an old-style message; a versioned one has it second.
        const int32_t first = peek(0);
        requireBytes(first < 0 ? peek(4) : first, first < 0 ? 8 : 4);
        return TProtocolDecorator::readMessageBegin_virt(name, type, seqid);
    }
    uint32_t readString_virt(std::string &str) override
    {
        requireBytes(peek(0), 4);
        return TProtocolDecorator::readString_virt(str);
    }
    uint32_t readBinary_virt(std::string &str) override
    {
        requireBytes(peek(0), 4);
        return TProtocolDecorator::readBinary_virt(str);
    }

private:
    // The big-endian 32-bit field at offset from the read position; 0 when the input ends first.
    int32_t peek(uint32_t offset)
    {
        uint32_t want = offset + 4;
        const uint8_t *p = m_buffer->borrow(nullptr, &want);
        return p ? int32_t(uint32_t(p[offset]) << 24 | uint32_t(p[offset + 1]) << 16 | uint32_t(p[offset + 2]) << 8 |
                           uint32_t(p[offset + 3]))
                 : 0;
    }
    void requireBytes(int32_t length, uint32_t header)
    {
        if (length > 0 && uint64_t(length) + header > m_buffer->available_read())
            throw apache::thrift::transport::TTransportException(apache::thrift::transport::TTransportException::END_OF_FILE,
                                                                 "a string longer than the input");
    }

    std::shared_ptr<apache::thrift::transport::TMemoryBuffer> m_buffer;
};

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
