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
    return m_socket.connect(printerAddress(), m_portOverride > 0 ? m_portOverride : connectPort(), &cancelFlag());
}

long SocketSender::writeData(const void *bytes, size_t length)
{
    return m_socket.writeData(bytes, length, writesPollCancel() ? &cancelFlag() : nullptr);
}

void SocketSender::close()
{
    m_socket.close();
    hideNetworkActivity();
}

} // namespace tw
