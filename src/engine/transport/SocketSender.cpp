/*
 * Carries a job over one TcpSocket and turns the errno of a failed step into words a person can
 * read. makeSocket has to come before connect, and open and reopen run them in that order; writes
 * and the end of the data follow. The first failed write marks the connection, which keeps later
 * writes from replacing its reason until connect clears the mark.
 */
#include "engine/transport/SocketSender.h"

#include <cerrno>
#include <cstring>

namespace tw {

bool SocketSender::open()
{
    // Clears a cancel left from before. It has to come ahead of connect, which polls the same
    // flag; reopen leaves the flag alone.
    setPrintCancel(false);
    if (!makeSocket())
        return fail(QStringLiteral("no socket can be made: ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (!connect())
        return false;
    showNetworkActivity();
    return true;
}

bool SocketSender::connect()
{
    m_writeFailed = false;
    if (m_socket.connect(printerAddress(), m_portOverride > 0 ? m_portOverride : connectPort(), &cancelFlag()))
        return true;
    switch (m_socket.lastError()) {
    case ECONNREFUSED:
        return fail(peerName() + QStringLiteral(" refused the connection"));
    case ETIMEDOUT:
        return fail(peerName() + QStringLiteral(" did not answer within ") + duration(m_socket.timeouts().connectLimitMs));
    case EINVAL:
        return fail(QStringLiteral("\"") + QString::fromUtf8(printerAddress()) +
                    QStringLiteral("\" is not a dotted IPv4 address"));
    default:
        return fail(QStringLiteral("cannot connect to ") + peerName() + QStringLiteral(": ") + socketError());
    }
}

long SocketSender::writeData(const void *bytes, size_t length)
{
    const long written = m_socket.writeData(bytes, length, writesPollCancel() ? &cancelFlag() : nullptr);
    // The socket answers 0 or the whole length, so a write cut short shows as 0. Only the first
    // failure sets the reason.
    if (written < long(length) && !m_writeFailed) {
        m_writeFailed = true;
        fail(m_socket.lastError() == ETIMEDOUT
                 ? peerName() + QStringLiteral(" took no data for ") + duration(m_socket.timeouts().writeStallMs)
                 : QStringLiteral("sending to ") + peerName() + QStringLiteral(" failed: ") + socketError());
    }
    return written;
}

socketio::PeerEnd SocketSender::endSending(bool stopAtAnswer, uint8_t &answer)
{
    // The failed write has already given its reason, so nothing is added here.
    if (m_writeFailed)
        return socketio::PeerEnd::Failed;
    const socketio::PeerEnd end = m_socket.endSending(stopAtAnswer, answer, writesPollCancel() ? &cancelFlag() : nullptr);
    // A stall passes through without a reason, which leaves its wording to the caller.
    if (end == socketio::PeerEnd::Failed)
        fail(QStringLiteral("the connection to ") + peerName() + QStringLiteral(" failed at the end of the data: ") +
             socketError());
    else if (end == socketio::PeerEnd::EndedFirst)
        fail(peerName() +
             QStringLiteral(" closed its side of the connection before the end of the job, so nothing "
                            "shows that it read the job"));
    else if (end == socketio::PeerEnd::Cancelled)
        fail(QStringLiteral("cancelled"));
    return end;
}

QString SocketSender::duration(int ms)
{
    // 120000 gives "120 s", while 1500 is no whole number of seconds and gives "1500 ms".
    return ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral(" s") : QString::number(ms) + QStringLiteral(" ms");
}

bool SocketSender::fail(const QString &reason)
{
    setFailureReason(reason);
    return false;
}

QString SocketSender::socketError() const
{
    const int error = m_socket.lastError();
    if (error == ECANCELED)
        return QStringLiteral("cancelled");
    if (error == EPIPE)
        return QStringLiteral("the connection was closed");
    return QString::fromLocal8Bit(std::strerror(error));
}

QString SocketSender::peerName() const
{
    return peerNoun() + QStringLiteral(" at ") + QString::fromUtf8(printerAddress()) + QLatin1Char(':') +
        QString::number(m_portOverride > 0 ? m_portOverride : connectPort());
}

void SocketSender::close()
{
    m_socket.close();
    // Comes after the close delay, so the indicator stays on while the printer takes the last
    // data.
    hideNetworkActivity();
}

} // namespace tw
