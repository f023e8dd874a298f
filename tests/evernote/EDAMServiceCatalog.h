#pragma once
// Every operation of the two Evernote services with its sample call, and the
// base of the scripted services (ScriptedEDAMNoteStore, ScriptedEDAMUserStore
// in the generated EDAMScripted.h). Both are generated from EDAM.records, like
// the record catalogue.
#include "EDAMCatalog.h"
#include "WireSupport.h"
#include "evernote/EDAMServices.h"

#include <mutex>
#include <stdexcept>

namespace tw::test {

template <class Store> struct OperationInfo {
    const char *name;
    std::vector<const char *> exceptions; // the result's exception fields, in test order
    bool hasResult;
    // Calls the operation with the sample arguments, the first text argument
    // replaced by text unless it is null; the bytes of a result record holding
    // only what it returned.
    std::function<QByteArray(Store &, const QString &text)> call;
    std::function<QByteArray()> sampleArgs; // the args record the call sends
    std::function<QByteArray()> sampleResult; // what call answers when it succeeds
    std::function<QByteArray(const char *field)> sampleException; // the exception of that field
};

const std::vector<OperationInfo<EDAMNoteStore>> &operationsOf(const EDAMNoteStore *);
const std::vector<OperationInfo<EDAMUserStore>> &operationsOf(const EDAMUserStore *);

// Records the args record of the last call; answers the sample result, or
// throws the sample exception of the result field named by failWith.
class ScriptedService {
public:
    void failWith(const char *field)
    {
        std::lock_guard lock(m_mutex);
        m_failWith = field;
    }
    QByteArray lastArgs() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastArgs;
    }

protected:
    // Keeps the bytes of the call's args record; a service told to fail with
    // "internal" then throws an exception that is none of the declared ones.
    void record(const EDAMRecord &args)
    {
        const QByteArray bytes = bytesOf(args);
        std::lock_guard lock(m_mutex);
        m_lastArgs = bytes;
        if (m_failWith == "internal")
            throw std::runtime_error("undeclared failure, token S=s1:tok-SECRET");
    }
    bool failing(const char *field) const
    {
        std::lock_guard lock(m_mutex);
        return m_failWith == field;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_failWith;
    QByteArray m_lastArgs;
};

} // namespace tw::test
