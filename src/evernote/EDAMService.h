#pragma once
// What every generated service client and processor (EDAMServices.h) is made
// of: one call written and its reply checked and read; one message read,
// dispatched by name and answered.
//
// Client: a call is the message "<op>" of type 1 with sequence id 0 around
// the args record, sent by one flush of the transport. The reply must carry
// the same name, type 2 or 3 and sequence id 0, or it is refused with a
// TApplicationException (wrong method name, invalid message type, bad
// sequence id) before its body is read. A type-3 reply raises the
// TApplicationException it carries. One call at a time: a call started while
// another runs on the same client is refused at once.
//
// Processor: a message whose name is not in the table is skipped and answered
// with type 3, application exception 1 "Invalid method name: '<name>'", the
// received name and sequence id; message types 1 to 4 are all dispatched. A
// declared exception thrown by the service is answered in the result record;
// any other exception as a type-3 reply "Internal error processing <op>".
//
// Logging (category "tw.evernote"): the operation, the exception type and its
// code only; never an argument, a header or a body.
#include "evernote/EDAMRecord.h"

#include <QLoggingCategory>

#include <thrift/TApplicationException.h>
#include <thrift/TProcessor.h>

#include <atomic>
#include <map>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcEvernote)

namespace tw {

class EDAMUserException;
class EDAMSystemException;
class EDAMNotFoundException;

class EDAMClientBase {
public:
    explicit EDAMClientBase(std::shared_ptr<TProtocol> protocol);
    EDAMClientBase(std::shared_ptr<TProtocol> in, std::shared_ptr<TProtocol> out);
    EDAMClientBase(const EDAMClientBase &) = delete;
    EDAMClientBase &operator=(const EDAMClientBase &) = delete;

protected:
    // Writes and sends the call; the client stays busy until receiveReply.
    void sendCall(const char *op, const EDAMRecord &args);
    // Reads the reply into result, or raises what the reply says.
    void receiveReply(const char *op, EDAMRecord &result);
    [[noreturn]] void missingResult(const char *op);

    template <class E> void raiseIfSet(const char *op, bool isSet, const std::shared_ptr<E> &e)
    {
        if (isSet && e) {
            logFailure(op, *e);
            throw E(*e);
        }
    }

private:
    static void logFailure(const char *op, const EDAMUserException &e);
    static void logFailure(const char *op, const EDAMSystemException &e);
    static void logFailure(const char *op, const EDAMNotFoundException &e);
    [[noreturn]] void refuse(const char *op, apache::thrift::TApplicationException::TApplicationExceptionType type,
                             const char *what);

    std::shared_ptr<TProtocol> m_in;
    std::shared_ptr<TProtocol> m_out;
    std::atomic<bool> m_busy{false};
};

class EDAMProcessorBase : public apache::thrift::TProcessor {
public:
    using Handler = std::function<void(int32_t seqid, TProtocol &in, TProtocol &out)>;

    bool process(std::shared_ptr<TProtocol> in, std::shared_ptr<TProtocol> out, void *connectionContext) override;
    // Handles one message; true whenever it returns.
    bool process(TProtocol &in, TProtocol &out);
    const std::map<std::string, Handler> &methodMap() const { return m_methodMap; }

protected:
    void addHandler(const char *op, Handler handler);
    static void readArgs(TProtocol &in, EDAMRecord &args);
    static void reply(TProtocol &out, const char *op, int32_t seqid, const EDAMRecord &result);
    static void internalError(TProtocol &out, const char *op, int32_t seqid, const std::exception &e);

private:
    std::map<std::string, Handler> m_methodMap;
};

} // namespace tw
