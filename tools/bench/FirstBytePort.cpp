#include "FirstBytePort.h"

#include "support/PrintCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::bench {

FirstBytePort::FirstBytePort() : m_port(test::freeRawPort())
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(m_port));
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 4) != 0)
        m_port = 0;
    m_thread = std::thread([this] { serve(); });
}

FirstBytePort::~FirstBytePort()
{
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
}

void FirstBytePort::serve()
{
    for (;;) {
        const int conn = ::accept(m_fd, nullptr, nullptr);
        if (conn < 0)
            return;
        char buf[65536];
        bool first = true;
        for (ssize_t n; (n = ::read(conn, buf, sizeof buf)) > 0; first = false) {
            if (first)
                m_first = Clock::now().time_since_epoch().count();
        }
        ::close(conn);
        ++m_jobs;
    }
}

} // namespace tw::bench
