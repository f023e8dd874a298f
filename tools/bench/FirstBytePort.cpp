/*
 * Reads connections one after another on a thread of its own, storing the time of a job's first
 * successful read and counting the job once its connection ends. The destructor shuts down the
 * listening socket so that accept fails and the loop returns, and only then joins the thread and
 * closes the socket.
 */
#include "FirstBytePort.h"

#include "support/TestPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::bench {

FirstBytePort::FirstBytePort() : m_fd(test::listeningSocket(test::PortRange::Raw, &m_port, 4))
{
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
        // Raised after the time is stored, so whoever sees the count rise can read that job's
        // first byte.
        ++m_jobs;
    }
}

} // namespace tw::bench
