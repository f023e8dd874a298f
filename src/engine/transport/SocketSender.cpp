#include "engine/transport/SocketSender.h"


namespace tw {

bool SocketSender::open()
{
    setPrintCancel(false);
    if (!makeSocket() || !connect())
        return false;
    showNetworkActivity();
    return true;
}

bool SocketSender::connect()
{
    m_writeFailed = false;
    return m_socket.connect(printerAddress(), m_portOverride > 0 ? m_portOverride : connectPort(), &cancelFlag());
}

long SocketSender::writeData(const void *bytes, size_t length)
{
    const long written = m_socket.writeData(bytes, length, writesPollCancel() ? &cancelFlag() : nullptr);
    m_writeFailed = m_writeFailed || written < long(length);
    return written;
}

bool SocketSender::waitUntilSent()
{
    return !m_writeFailed && m_socket.waitSent(writesPollCancel() ? &cancelFlag() : nullptr);
}

void SocketSender::close()
{
    m_socket.close();
    hideNetworkActivity();
}

} // namespace tw
