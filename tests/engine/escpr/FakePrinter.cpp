/*
 * Plays a printer on loopback from one background thread, which accepts a connection, serves it to
 * its end according to the mode, and only then takes the next. The bytes received are gathered
 * locally and published under the mutex when the connection ends, so a test sees whole captures.
 * Waits for input wake every 50 ms to look at the stop flag, which lets the destructor join the
 * thread soon.
 */
#include "FakePrinter.h"

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::test {

namespace {

// Waits until fd has bytes (or its end) to read, as long as the client under
// test takes, up to the test's time limit; false once the printer stops.
bool readable(int fd, const std::atomic<bool> &stop)
{
    pollfd p{fd, POLLIN, 0};
    while (!stop && timeLeftMs() > 0) {
        const int ready = ::poll(&p, 1, 50);
        // A hang-up also makes poll answer above 0; the recv that follows then reports the end.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

// Receives exactly n bytes; false at the end.
bool readExactly(int fd, QByteArray &into, int n, const std::atomic<bool> &stop)
{
    // A count of 0 succeeds without waiting, as a frame with no payload needs. On failure the
    // bytes already received stay in the buffer.
    while (n > 0) {
        char buf[4096];
        if (!readable(fd, stop))
            return false;
        const ssize_t r = ::recv(fd, buf, std::min<std::size_t>(sizeof buf, std::size_t(n)), 0);
        if (r <= 0)
            return false;
        into.append(buf, int(r));
        n -= int(r);
    }
    return true;
}

// Reads a byte at a time so that nothing past the newline is taken: file contents may follow
// directly and are read by count. An unfinished line is not added to the capture.
bool readLine(int fd, QByteArray &got, QByteArray &line, const std::atomic<bool> &stop)
{
    line.clear();
    while (!line.endsWith('\n')) {
        QByteArray one;
        if (!readExactly(fd, one, 1, stop))
            return false;
        line += one;
    }
    got += line;
    return true;
}

void readToEnd(int fd, QByteArray &got, int limit, const std::atomic<bool> &stop)
{
    while (limit < 0 || got.size() < limit) {
        char buf[65536];
        if (!readable(fd, stop))
            return;
        const std::size_t want = limit < 0 ? sizeof buf : std::min<std::size_t>(sizeof buf, std::size_t(limit - got.size()));
        const ssize_t r = ::recv(fd, buf, want, 0);
        if (r <= 0)
            return;
        got.append(buf, int(r));
    }
    // Stop reading for a while (the client's writes stall), then drain.
    ::poll(nullptr, 0, 500);
    // Without a limit the loop ends only at the end of input or a stop, so the pause happens once.
    readToEnd(fd, got, -1, stop);
}

uint32_t be32(const QByteArray &b, int at)
{
    // Each char goes through uint8_t first; where char is signed, a byte of 0x80 or more would
    // otherwise spread its sign over the higher bytes.
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
        uint32_t(uint8_t(b[at + 3]));
}

void putBe32(QByteArray &b, int at, uint32_t v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

} // namespace

FakePrinter::FakePrinter(Mode mode, int port) : m_mode(mode)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (port != 0)
            std::snprintf(m_address, sizeof m_address, "127.%d.%d.%d", int(random() % 250 + 1), int(random() % 250 + 1),
                          int(random() % 250 + 1));
        ::inet_pton(AF_INET, m_address, &sa.sin_addr);
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0)
            break;
    }
    socklen_t len = sizeof sa;
    ::listen(m_listen, 8);
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    // Started last, once the socket listens and the port is known, since the thread uses the
    // members at once.
    m_thread = std::thread([this] { serve(); });
}

FakePrinter::~FakePrinter()
{
    m_stop = true;
    // Joined before the socket is closed, so the thread cannot poll or accept on a descriptor that
    // is gone.
    m_thread.join();
    ::close(m_listen);
}

void FakePrinter::serve()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        handle(fd);
        ::close(fd);
    }
}

void FakePrinter::handle(int fd)
{
    QByteArray got;
    switch (m_mode) {
    case Mode::Raw:
        // A close limit takes precedence over the read limit; returning from here makes serve
        // close the connection.
        if (m_closeAfter >= 0)
            readExactly(fd, got, m_closeAfter, m_stop);
        else
            readToEnd(fd, got, m_readLimit, m_stop);
        break;
    case Mode::Lpr:
        if (handleLpr(fd, got))
            readToEnd(fd, got, m_readLimit, m_stop);
        break;
    case Mode::Usb:
        handleUsb(fd, got);
        break;
    }
    std::lock_guard lock(m_mutex);
    // Connections that carried no bytes are recorded too and count towards atLeast.
    m_connections.push_back(got);
}

bool FakePrinter::handleLpr(int fd, QByteArray &got)
{
    int command = 0;
    // A refusal is only an answer byte: the fake reads on as long as the client writes.
    auto answer = [&] {
        // Counts the answers from 0: with m_refuseAt 2 the third is 1 and the others 0. The
        // default of -1 matches none.
        const char a = command++ == m_refuseAt ? 1 : 0;
        return ::send(fd, &a, 1, MSG_NOSIGNAL) == 1;
    };
    QByteArray line;
    if (!readLine(fd, got, line, m_stop) || !answer())
        return false;
    while (readLine(fd, got, line, m_stop)) {
        // The data-file command ends the dialogue; the caller reads the data itself to the end.
        if (line.startsWith('\003'))
            return answer();
        if (!line.startsWith('\002') || !answer())
            return false;
        // For "\002123 name" the space is at index 4, so mid(1, 3) gives 123. One byte more is
        // read for the zero that follows the file.
        const int length = line.mid(1, line.indexOf(' ') - 1).toInt();
        if (!readExactly(fd, got, length + 1, m_stop) || !answer())
            return false;
    }
    return false;
}

void FakePrinter::handleUsb(int fd, QByteArray &got)
{
    while (true) {
        QByteArray frame;
        // Bytes 12 to 15 of the 24-byte header hold the payload's length. A frame cut short is not
        // captured.
        if (!readExactly(fd, frame, 24, m_stop) || !readExactly(fd, frame, int(be32(frame, 12)), m_stop))
            break;
        got += frame;
        if (m_silent)
            continue;
        const UsbReply how = m_usbReply;
        const int payload = how == UsbReply::Trickle ? 100 : m_replyPayload.load();
        // The reply starts as a copy of the request's header, so fields not overwritten below come
        // back as sent, the serial at byte 8 among them.
        QByteArray reply = frame.left(24);
        if (how == UsbReply::WrongSerial)
            putBe32(reply, 8, be32(frame, 8) + 99);
        putBe32(reply, 12, uint32_t(payload));
        putBe32(reply, 20, kLinkId);
        reply += QByteArray(payload, 'r');
        if (how != UsbReply::Trickle) {
            ::send(fd, reply.constData(), std::size_t(reply.size()), MSG_NOSIGNAL);
            continue;
        }
        ::send(fd, reply.constData(), 24, MSG_NOSIGNAL);
        // The header went out whole; the 100 payload bytes at 50 ms each take about 5 seconds,
        // unless a stop or a failed send ends them.
        for (int i = 24; i < reply.size() && !m_stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (::send(fd, reply.constData() + i, 1, MSG_NOSIGNAL) != 1)
                break;
        }
    }
}

std::vector<QByteArray> FakePrinter::connections(int atLeast)
{
    // The lock is taken anew for each look, so the printer's thread can add its capture in
    // between. At the time limit fewer than atLeast may be returned.
    pollUntil([&] {
        std::lock_guard lock(m_mutex);
        return int(m_connections.size()) >= atLeast;
    });
    std::lock_guard lock(m_mutex);
    return m_connections;
}

QByteArray FakePrinter::lastCapture(int atLeast)
{
    const auto all = connections(atLeast);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!it->isEmpty())
            return *it;
    return {};
}

} // namespace tw::test
