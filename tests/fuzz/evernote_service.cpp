// Reads arbitrary bytes, in memory, as the reply to one client operation (the
// first byte picks it) and as a call to both processors. Whatever the bytes,
// reading ends with a value or one of the protocol's exceptions, and a
// processor that returns has written one whole reply.
#include "EDAMScripted.h"
#include "EvernoteFuzz.h"

#include <thrift/transport/TBufferTransports.h>

#include <cstdlib>

using namespace tw;
using namespace tw::test;
using apache::thrift::TException;
using apache::thrift::transport::TMemoryBuffer;

namespace {

// A buffer the client can write its call into: the reply is read first, the
// call written after it is never read.
std::shared_ptr<TMemoryBuffer> writableBufferOf(const uint8_t *data, size_t size)
{
    auto buffer = std::make_shared<TMemoryBuffer>();
    buffer->write(data, uint32_t(size));
    return buffer;
}

template <class Store, class Client> void readReply(size_t index, const uint8_t *data, size_t size)
{
    const auto &ops = operationsOf(static_cast<const Store *>(nullptr));
    Client client(std::make_shared<fuzz::MemoryProtocol>(writableBufferOf(data, size)));
    try {
        ops[index % ops.size()].call(client, QString());
    } catch (const TException &) {
    } catch (const EDAMException &) {
    }
}

void process(EDAMProcessorBase &processor, const uint8_t *data, size_t size)
{
    auto out = std::make_shared<TMemoryBuffer>();
    try {
        fuzz::MemoryProtocol call(data, size);
        processor.process(call, *makeBinaryProtocol(out));
    } catch (const TException &) {
        return;
    }
    // One reply or exception message, read back whole.
    std::string name;
    apache::thrift::protocol::TMessageType type;
    int32_t seqid;
    auto reply = makeBinaryProtocol(out);
    reply->readMessageBegin(name, type, seqid);
    reply->skip(apache::thrift::protocol::T_STRUCT);
    if (out->available_read() != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    readReply<EDAMNoteStore, EDAMNoteStoreClient>(data[0], data + 1, size - 1);
    readReply<EDAMUserStore, EDAMUserStoreClient>(data[0], data + 1, size - 1);
    static EDAMNoteStoreProcessor notes(std::make_shared<ScriptedEDAMNoteStore>());
    static EDAMUserStoreProcessor users(std::make_shared<ScriptedEDAMUserStore>());
    process(notes, data, size);
    process(users, data, size);
    return 0;
}
