#pragma once
// A small SNMP version 1 client over UDP: Get, GetNext and Set exchanges with
// retries, and GetNext walks. Every call blocks the calling thread; nothing is
// shared between handles.
#include "engine/query/SnmpBer.h"
#include "engine/transport/SocketIo.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <netinet/in.h>

namespace tw {

inline constexpr int kSnmpStatusTimeout = 35; // exchange status: no answer after every try
inline constexpr int kSnmpMaxWalkRows = 1000; // a walk ends after this many rows

// The settings key of the community sent with SetRequest ("private" when unset).
inline constexpr char kSnmpWriteCommunityKey[] = "SNMP Write Community";
QByteArray snmpWriteCommunity();

struct SnmpOptions {
    quint16 port = 161;
    int tries = 3;
    int tryTimeoutMs = 5000; // how long each try waits for its answer
    QByteArray readCommunity = "public"; // GetRequest and GetNextRequest
    QByteArray writeCommunity; // SetRequest; null: snmpWriteCommunity()
    // Asked before each try and between short waits for its answer: true
    // ends the exchange with ECANCELED (a question nobody waits for any more).
    socketio::CancelCheck cancelled;
};

// Anything that answers SNMP requests: a printer through an SnmpHandle, or a
// stand-in. Status 0 is success, kSnmpStatusTimeout no answer, anything else
// a system error number.
class SnmpAgent {
public:
    virtual ~SnmpAgent() = default;
    virtual int exchange(const std::vector<SnmpVarBind> &request, SnmpPdu &response, quint8 pduType) = 0;
};

// One printer's UDP endpoint. Every request sent carries a fresh request id,
// and only a GetResponse from the printer's own address and port that carries
// the id of the request just sent is taken as its answer.
class SnmpHandle : public SnmpAgent {
public:
    // The address as dotted IPv4 or, failing that, a host name looked up for
    // IPv4; nullptr when it does not resolve or no socket can be made.
    static std::unique_ptr<SnmpHandle> open(const QString &address, const SnmpOptions &options = {});
    ~SnmpHandle() override;
    SnmpHandle(const SnmpHandle &) = delete;
    SnmpHandle &operator=(const SnmpHandle &) = delete;

    int exchange(const std::vector<SnmpVarBind> &request, SnmpPdu &response, quint8 pduType) override;

    qint32 requestId = 1; // the id of the next request sent

private:
    SnmpHandle() = default;
    int awaitResponse(qint32 id, SnmpPdu &response);

    sockaddr_in m_address{};
    int m_socket = -1;
    SnmpOptions m_options;
};

// YES when candidate starts with prefix and is longer than it.
bool snmpIsInSubtree(const SnmpOid &prefix, const SnmpOid &candidate);

// SnmpOid from dotted text ("1.3.6.1.2.1.1.5.0"); empty when malformed.
SnmpOid snmpOid(const char *dotted);
SnmpOid snmpOidAppending(SnmpOid oid, quint32 last);

// The binding of a Get: present only when the agent answered without an error
// status with the object asked.
std::optional<SnmpVarBind> snmpGet(SnmpAgent &agent, const SnmpOid &oid);

// GetNext from the start identifiers, each request asking for the identifiers
// the previous answer returned, until the first returned identifier leaves the
// subtree of the first start identifier, does not increase, an answer is
// missing or has an error status, a row has fewer bindings than asked, or
// kSnmpMaxWalkRows rows were read. row() sees each answer's bindings and may
// end the walk by answering false. Answers the number of rows seen.
int snmpWalk(SnmpAgent &agent, const std::vector<SnmpOid> &start,
             const std::function<bool(const std::vector<SnmpVarBind> &)> &row);

// A walk of Printer MIB columns indexed by device: from each column followed
// by the device index 1 and, when that finds no row and retryBare is set, once
// more from the bare columns (for tables indexed without the device).
int snmpWalkDeviceColumns(SnmpAgent &agent, const std::vector<SnmpOid> &columns,
                          const std::function<bool(const std::vector<SnmpVarBind> &)> &row, bool retryBare = true);

// A value as text: strings up to their first NUL, read as UTF-8 when they are
// valid UTF-8, else as Latin-1; numbers in decimal; other types empty. Never
// a null string.
QString snmpText(const SnmpVarBind &binding);
// A value as an integer: INTEGER as is, the unsigned types up to INT_MAX, else 0.
int snmpInt(const SnmpVarBind &binding);

} // namespace tw
