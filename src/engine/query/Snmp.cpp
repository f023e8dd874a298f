/*
 * Asks a printer for SNMP values over an unconnected UDP socket and turns the answers into text or
 * integers. SnmpHandle::open resolves the address and makes the socket; exchange sends one encoded
 * request per try and leaves awaitResponse to pick the matching datagram out of whatever arrives.
 * snmpGet and the walks see just the SnmpAgent interface, so retries, time limits and cancelling
 * stay inside exchange. A walk builds each request from the answer before it, so its requests must
 * run one after another.
 */
#include "engine/query/Snmp.h"

#include "engine/transport/SocketIo.h"

#include "platform/core/UserDefaults.h"

#include <QStringDecoder>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

QByteArray snmpWriteCommunity()
{
    // The default has to be registered before the first lookup, and call_once keeps threads that
    // arrive together from registering it twice or reading before it is done.
    static std::once_flag registered;
    std::call_once(registered, [] {
        UserDefaults::standard().registerDefaults({{QString::fromLatin1(kSnmpWriteCommunityKey), QStringLiteral("private")}});
    });
    return UserDefaults::standard().stringForKey(QString::fromLatin1(kSnmpWriteCommunityKey)).toUtf8();
}

namespace {

bool resolveIPv4(const QString &address, in_addr &out)
{
    const QByteArray name = address.toUtf8();
    if (name.isEmpty())
        return false;
    if (inet_pton(AF_INET, name.constData(), &out) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    // With the IPv4 hint the result is a sockaddr_in; the address is copied out before the list is
    // freed. Only the first address found is used.
    out = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// How long a wait for an answer lasts between looks at the cancel check.
constexpr qint64 kCancelSliceMs = 100;

bool isCancelled(const SnmpOptions &options) { return options.cancelled && options.cancelled(); }

qint32 takeRequestId(qint32 &next)
{
    // Wraps from INT32_MAX to 1, since adding one there would overflow a signed integer.
    const qint32 id = next;
    next = id == INT32_MAX ? 1 : id + 1;
    return id;
}

} // namespace

std::unique_ptr<SnmpHandle> SnmpHandle::open(const QString &address, const SnmpOptions &options)
{
    in_addr ip{};
    if (!resolveIPv4(address, ip))
        return nullptr;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // The handle takes the descriptor over at once, so the early return after a failed bind closes
    // it through the destructor. The constructor is private, which rules out std::make_unique.
    std::unique_ptr<SnmpHandle> handle(new SnmpHandle);
    handle->m_socket = fd;
    handle->m_options = options;
    handle->m_address.sin_family = AF_INET;
    handle->m_address.sin_port = htons(options.port);
    handle->m_address.sin_addr = ip;
    const int receiveBuffer = 51200;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
        return nullptr;
    return handle;
}

SnmpHandle::~SnmpHandle()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

int SnmpHandle::exchange(const std::vector<SnmpVarBind> &request, SnmpPdu &response, quint8 pduType)
{
    SnmpPdu pdu;
    pdu.type = pduType;
    pdu.bindings = request;
    if (pduType == SnmpSetRequest)
        pdu.community = m_options.writeCommunity.isNull() ? snmpWriteCommunity() : m_options.writeCommunity;
    else
        pdu.community = m_options.readCommunity;
    for (int attempt = 0; attempt < m_options.tries; ++attempt) {
        if (isCancelled(m_options))
            return ECANCELED;
        // Each try takes a new id and is encoded again, so a late answer to an earlier try no
        // longer matches and is dropped by awaitResponse.
        pdu.requestId = takeRequestId(requestId);
        const QByteArray datagram = snmpEncode(pdu);
        // Also reached when an identifier or a value cannot be encoded, not just for an oversized
        // message; another try would give the same result.
        if (datagram.isEmpty())
            return EMSGSIZE;
        if (::sendto(m_socket, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr *>(&m_address),
                     sizeof m_address) < 0)
            return errno;
        const int status = awaitResponse(pdu.requestId, response);
        // Only silence leads to another try: an answer, a cancel or a socket error ends the
        // exchange. With the default options a silent printer costs 3 tries of 5000 ms, so about
        // 15 seconds.
        if (status != kSnmpStatusTimeout)
            return status;
    }
    return kSnmpStatusTimeout;
}

int SnmpHandle::awaitResponse(qint32 id, SnmpPdu &response)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_options.tryTimeoutMs);
    QByteArray buffer(kSnmpMaxMessageSize, Qt::Uninitialized);
    for (;;) {
        if (isCancelled(m_options))
            return ECANCELED;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return kSnmpStatusTimeout;
        // With a cancel check the wait is cut into slices of at most 100 ms: with 250 ms left it
        // waits 100, 100 and then about 50. Without one it waits for the whole rest at once.
        const int ready =
            socketio::waitFor(m_socket, POLLIN, int(m_options.cancelled ? std::min<qint64>(left, kCancelSliceMs) : left));
        if (ready < 0)
            return errno;
        if (ready == 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(m_socket, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return errno;
        }
        if (from.sin_family != AF_INET || from.sin_addr.s_addr != m_address.sin_addr.s_addr ||
            from.sin_port != m_address.sin_port)
            continue; // not from the printer asked
        SnmpPdu answer;
        // fromRawData does not copy, which works here because the decoder copies the bytes it
        // keeps before the buffer is reused.
        if (!snmpDecode(QByteArray::fromRawData(buffer.constData(), n), answer) || answer.type != SnmpGetResponse ||
            answer.requestId != id)
            continue; // malformed, or the answer to another request
        response = std::move(answer);
        return 0;
    }
}

bool snmpIsInSubtree(const SnmpOid &prefix, const SnmpOid &candidate)
{
    return candidate.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), candidate.begin());
}

SnmpOid snmpOid(const char *dotted)
{
    SnmpOid oid;
    for (const QByteArray &part : QByteArray(dotted).split('.')) {
        bool ok = false;
        const uint v = part.toUInt(&ok);
        // An empty part fails too, so "1..3", a leading dot and an empty text all give an empty
        // identifier.
        if (!ok)
            return {};
        oid.push_back(v);
    }
    return oid;
}

SnmpOid snmpOidAppending(SnmpOid oid, quint32 last)
{
    oid.push_back(last);
    return oid;
}

std::optional<SnmpVarBind> snmpGet(SnmpAgent &agent, const SnmpOid &oid)
{
    SnmpVarBind asked;
    asked.oid = oid;
    SnmpPdu response;
    if (agent.exchange({asked}, response, SnmpGetRequest) != 0 || response.errorStatus != 0 || response.bindings.empty() ||
        response.bindings.front().oid != oid)
        return std::nullopt;
    return response.bindings.front();
}

int snmpWalk(SnmpAgent &agent, const std::vector<SnmpOid> &start,
             const std::function<bool(const std::vector<SnmpVarBind> &)> &row)
{
    if (start.empty())
        return 0;
    std::vector<SnmpVarBind> request(start.size());
    for (size_t i = 0; i < start.size(); ++i)
        request[i].oid = start[i];
    int rows = 0;
    while (rows < kSnmpMaxWalkRows) {
        SnmpPdu response;
        if (agent.exchange(request, response, SnmpGetNextRequest) != 0 || response.errorStatus != 0 ||
            response.bindings.size() < request.size())
            break;
        const SnmpOid &first = response.bindings.front().oid;
        // Only the first column decides where the table ends. Requiring its identifier to grow
        // keeps an agent that returns the same object again and again from running the walk up to
        // the row limit.
        if (!snmpIsInSubtree(start.front(), first) || !(request.front().oid < first))
            break;
        ++rows;
        if (!row(response.bindings))
            break;
        for (size_t i = 0; i < request.size(); ++i)
            request[i].oid = response.bindings[i].oid;
    }
    return rows;
}

int snmpWalkDeviceColumns(SnmpAgent &agent, const std::vector<SnmpOid> &columns,
                          const std::function<bool(const std::vector<SnmpVarBind> &)> &row, bool retryBare)
{
    std::vector<SnmpOid> start;
    for (const SnmpOid &column : columns)
        start.push_back(snmpOidAppending(column, 1));
    const int rows = snmpWalk(agent, start, row);
    return rows > 0 || !retryBare ? rows : snmpWalk(agent, columns, row);
}

QString snmpText(const SnmpVarBind &b)
{
    switch (b.type) {
    case SnmpInteger:
        return QString::number(b.intValue);
    case SnmpCounter:
    case SnmpGauge:
    case SnmpTimeTicks:
        return QString::number(b.uintValue);
    case SnmpCounter64:
        return QString::number(b.value64);
    case SnmpOctetString:
    case SnmpOpaque: {
        const qsizetype nul = b.bytes.indexOf('\0');
        const QByteArray bytes = nul < 0 ? b.bytes : b.bytes.left(nul);
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // for a next call. So the bytes 43 61 66 E9 are not valid UTF-8 and come out as the
        // Latin-1 text "Café".
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(bytes);
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
        return text.isNull() ? QString(QLatin1StringView("")) : text;
    }
    default:
        return QLatin1StringView("");
    }
}

int snmpInt(const SnmpVarBind &b)
{
    switch (b.type) {
    case SnmpInteger:
        return b.intValue;
    case SnmpCounter:
    case SnmpGauge:
    case SnmpTimeTicks:
        // Clamped before the cast, so 4294967295 becomes 2147483647 and not a negative number.
        return int(std::min<quint32>(b.uintValue, INT_MAX));
    default:
        return 0;
    }
}

} // namespace tw
