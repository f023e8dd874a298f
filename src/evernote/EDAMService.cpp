/*
 * Runs Thrift calls for the service clients and answers them for the processors. A client call
 * goes through sendCall and then receiveReply, which share m_busy: the first raises it, and the
 * second lowers it however it ends, as does a failed send. The processor reads a message header,
 * looks the name up in m_methodMap and leaves the rest to the handler found there, for which
 * readArgs, reply and internalError are the building steps. A message written on either side is
 * closed on the protocol, then on the transport, and then flushed.
 */
#include "evernote/EDAMService.h"

#include "evernote/EDAMRecords.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

Q_LOGGING_CATEGORY(lcEvernote, "tw.evernote", QtWarningMsg)

namespace tw {

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TMessageType;

namespace {

// The kind of a failure, for log lines: never its text, which may quote
// what was sent.
const char *kindOf(const std::exception &e)
{
    if (dynamic_cast<const apache::thrift::transport::TTransportException *>(&e))
        return "TTransportException";
    if (dynamic_cast<const apache::thrift::protocol::TProtocolException *>(&e))
        return "TProtocolException";
    if (dynamic_cast<const TApplicationException *>(&e))
        return "TApplicationException";
    if (dynamic_cast<const EDAMException *>(&e))
        return static_cast<const EDAMException &>(e).structName();
    return "another exception";
}

// An application exception as the peer sent it, except that a type this
// side does not know reads as UNKNOWN: it never enters the enumeration.
TApplicationException readApplicationException(TProtocol &in)
{
    QString message;
    bool messageSet = false;
    qint32 type = 0;
    bool typeSet = false;
    // The fields may come in any order and either may be absent: a missing message stays empty and
    // a missing type stays 0, which is UNKNOWN.
    edam::readStruct(in, [&](int16_t id, TType wire) {
        if (id == 1)
            return edam::readField(in, wire, message, messageSet);
        if (id == 2)
            return edam::readField(in, wire, type, typeSet);
        return false;
    });
    // Checked while still a plain integer, before the cast below: 11 or -1 lies outside 0 to 10
    // and becomes 0, while 6 passes as INTERNAL_ERROR.
    if (type < TApplicationException::UNKNOWN || type > TApplicationException::UNSUPPORTED_CLIENT_TYPE)
        type = TApplicationException::UNKNOWN;
    return TApplicationException(TApplicationException::TApplicationExceptionType(type), message.toStdString());
}

void writeApplicationException(TProtocol &out, const std::string &name, int32_t seqid, const TApplicationException &x)
{
    out.writeMessageBegin(name, apache::thrift::protocol::T_EXCEPTION, seqid);
    x.write(&out);
    out.writeMessageEnd();
    out.getTransport()->writeEnd();
    out.getTransport()->flush();
}

} // namespace

EDAMClientBase::EDAMClientBase(std::shared_ptr<TProtocol> protocol) : EDAMClientBase(protocol, protocol) {}

EDAMClientBase::EDAMClientBase(std::shared_ptr<TProtocol> in, std::shared_ptr<TProtocol> out)
    : m_in(std::move(in)), m_out(std::move(out))
{
}

void EDAMClientBase::sendCall(const char *op, const EDAMRecord &args)
{
    // The exchange tests and sets the flag in one step, so of two threads starting together just
    // one gets through. The refusal is thrown outside the try block, because clearing the flag
    // there would release the call that holds it.
    if (m_busy.exchange(true))
        throw TApplicationException(TApplicationException::UNKNOWN,
                                    std::string(op) + " refused: another call is running on this client");
    try {
        m_out->writeMessageBegin(op, apache::thrift::protocol::T_CALL, 0);
        args.write(*m_out);
        m_out->writeMessageEnd();
        m_out->getTransport()->writeEnd();
        m_out->getTransport()->flush();
    } catch (const std::exception &e) {
        // Left set, the flag would make each later call on this client be refused.
        m_busy = false;
        qCWarning(lcEvernote, "%s: %s", op, kindOf(e));
        throw;
    }
}

void EDAMClientBase::receiveReply(const char *op, EDAMRecord &result)
{
    // The destructor runs on each way out, including the throws from refuse and from reading a
    // broken reply, so the client can take the next call.
    struct Release {
        std::atomic<bool> &busy;
        ~Release() { busy = false; }
    } release{m_busy};
    std::string name;
    TMessageType type;
    int32_t seqid = 0;
    m_in->readMessageBegin(name, type, seqid);
    if (type != apache::thrift::protocol::T_REPLY && type != apache::thrift::protocol::T_EXCEPTION)
        refuse(op, TApplicationException::INVALID_MESSAGE_TYPE, "a reply of another message type");
    if (name != op)
        refuse(op, TApplicationException::WRONG_METHOD_NAME, "a reply to another operation");
    if (seqid != 0)
        refuse(op, TApplicationException::BAD_SEQUENCE_ID, "a reply with another sequence id");
    if (type == apache::thrift::protocol::T_EXCEPTION) {
        const TApplicationException x = readApplicationException(*m_in);
        m_in->readMessageEnd();
        m_in->getTransport()->readEnd();
        qCWarning(lcEvernote, "%s: TApplicationException %d", op, int(x.getType()));
        throw x;
    }
    result.read(*m_in);
    m_in->readMessageEnd();
    m_in->getTransport()->readEnd();
}

void EDAMClientBase::missingResult(const char *op)
{
    qCWarning(lcEvernote, "%s: TApplicationException %d", op, int(TApplicationException::MISSING_RESULT));
    throw TApplicationException(TApplicationException::MISSING_RESULT, std::string(op) + " failed: unknown result");
}

void EDAMClientBase::refuse(const char *op, TApplicationException::TApplicationExceptionType type, const char *what)
{
    qCWarning(lcEvernote, "%s: TApplicationException %d", op, int(type));
    throw TApplicationException(type, std::string(op) + " refused " + what);
}

// The argument's static type picks the overload, so raiseIfSet needs a matching one for each
// exception type it is used with. These lines are at info level, below the category's default of
// QtWarningMsg, and appear only when logging rules enable them.
void EDAMClientBase::logFailure(const char *op, const EDAMUserException &e)
{
    qCInfo(lcEvernote, "%s: EDAMUserException %d", op, int(e.errorCode()));
}

void EDAMClientBase::logFailure(const char *op, const EDAMSystemException &e)
{
    qCInfo(lcEvernote, "%s: EDAMSystemException %d", op, int(e.errorCode()));
}

void EDAMClientBase::logFailure(const char *op, const EDAMNotFoundException &)
{
    qCInfo(lcEvernote, "%s: EDAMNotFoundException", op);
}

bool EDAMProcessorBase::process(std::shared_ptr<TProtocol> in, std::shared_ptr<TProtocol> out, void *)
{
    return process(*in, *out);
}

bool EDAMProcessorBase::process(TProtocol &in, TProtocol &out)
{
    std::string name;
    TMessageType type;
    int32_t seqid = 0;
    in.readMessageBegin(name, type, seqid);
    const auto handler = m_methodMap.find(name);
    if (handler == m_methodMap.end()) {
        // The arguments are skipped as a struct to bring the input to the end of this message;
        // without that the next header would be read from the middle of them.
        in.skip(apache::thrift::protocol::T_STRUCT);
        in.readMessageEnd();
        in.getTransport()->readEnd();
        writeApplicationException(
            out, name, seqid,
            TApplicationException(TApplicationException::UNKNOWN_METHOD, "Invalid method name: '" + name + "'"));
        return true;
    }
    // The handler has to read the arguments, finish the message and write the answer, since
    // nothing is done for it afterwards.
    handler->second(seqid, in, out);
    return true;
}

// emplace keeps an existing entry, so a second handler under the same name is dropped.
void EDAMProcessorBase::addHandler(const char *op, Handler handler) { m_methodMap.emplace(op, std::move(handler)); }

void EDAMProcessorBase::readArgs(TProtocol &in, EDAMRecord &args)
{
    args.read(in);
    in.readMessageEnd();
    in.getTransport()->readEnd();
}

void EDAMProcessorBase::reply(TProtocol &out, const char *op, int32_t seqid, const EDAMRecord &result)
{
    // The sequence id must be the one received: a client such as the one above sends 0 and refuses
    // anything else in the reply.
    out.writeMessageBegin(op, apache::thrift::protocol::T_REPLY, seqid);
    result.write(out);
    out.writeMessageEnd();
    out.getTransport()->writeEnd();
    out.getTransport()->flush();
}

void EDAMProcessorBase::internalError(TProtocol &out, const char *op, int32_t seqid, const std::exception &e)
{
    qCWarning(lcEvernote, "%s: the service threw %s", op, kindOf(e));
    writeApplicationException(
        out, op, seqid,
        TApplicationException(TApplicationException::INTERNAL_ERROR, std::string("Internal error processing ") + op));
}

} // namespace tw
