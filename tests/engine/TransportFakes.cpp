/*
 * Plays the printer's end of a loopback connection and drives the sending end. ScriptedPeer
 * listens in its constructor, so its port can be used at once, and its thread accepts one
 * connection and passes it to a script as a PeerConnection. FakeLpd and FakeUsbDevice are such
 * scripts, recording what arrives without a lock; job() and frames() therefore join the thread
 * before they hand out the record. FaultPrinter instead starts an outside process and reads its
 * log file, while printThrough and runJob take a sender or an engine job from start to end.
 */
#include "TransportFakes.h"

#include "platform/core/NotificationCenter.h"

#include <QDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::test {

namespace {

bool waitReadable(int fd, int timeoutMs)
{
    // A timeout (0) and an error (-1) both count as not readable. A closed connection does count
    // as readable, and the recv that follows then returns 0.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

uint32_t bigEndian(const QByteArray &bytes, int offset)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData() + offset);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

FaultPrinter::FaultPrinter(const QString &mode)
    : m_log([] {
          // Auto-removal is off so that the file outlives this object and the printer process can
          // write to it. m_log is declared before m_peer, so the name exists when the arguments
          // are built.
          QTemporaryFile f(tidewrenHome() + QStringLiteral("/fault-printer-XXXXXX.log"));
          f.setAutoRemove(false);
          f.open();
          return f.fileName();
      }()),
      m_peer(QStringLiteral("python-https.sh"),
             {QStringLiteral("python3"), sourceDir() + QStringLiteral("/tests/peers/fault-printer.py"), mode,
              QStringLiteral("--log"), m_log})
{
}

QStringList FaultPrinter::log() const
{
    QByteArray text;
    // A final newline shows that the last line is complete. If the wait runs out first, the text
    // is dropped and the list is empty.
    pollUntil([&] {
        text = readFile(m_log);
        return text.endsWith('\n');
    });
    return text.endsWith('\n') ? QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

QByteArray PeerConnection::readLine()
{
    QByteArray line;
    while (!line.endsWith('\n')) {
        // Taking one byte at a time leaves everything after the newline in the socket for the next
        // read.
        const QByteArray c = read(1);
        if (c.isEmpty())
            break;
        line += c;
    }
    return line;
}

QByteArray PeerConnection::read(size_t length)
{
    QByteArray bytes;
    while (size_t(bytes.size()) < length) {
        // The wait starts anew for each piece, so it limits the silence between pieces and not the
        // whole read.
        if (!waitReadable(m_fd, workWaitMs()))
            break;
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, length - size_t(bytes.size())), 0);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

QByteArray PeerConnection::readToEnd()
{
    QByteArray bytes;
    for (;;) {
        const QByteArray piece = read(65536);
        bytes += piece;
        // read() comes back short only at the end, on an error or after a timeout. A stream of
        // exactly 65536 bytes takes a second, empty read to finish.
        if (piece.size() < 65536)
            return bytes;
    }
}

void PeerConnection::write(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the test process.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

ScriptedPeer::ScriptedPeer(Script script)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one; getsockname then
    // tells which.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(m_listenFd, 4) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        ADD_FAILURE() << "no loopback listener";
        return;
    }
    m_port = ntohs(sa.sin_port);
    m_thread = std::thread([this, script = std::move(script)] {
        // The wait has a limit so that the thread also ends when no client connects; otherwise
        // join() would block for good.
        if (!waitReadable(m_listenFd, workWaitMs()))
            return;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        PeerConnection connection(fd);
        script(connection);
        ::close(fd);
    });
}

ScriptedPeer::~ScriptedPeer()
{
    join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void ScriptedPeer::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

// m_peer is the last member: its thread starts once the other members are ready, and is joined
// before they are destroyed.
FakeLpd::FakeLpd(uint8_t firstAnswer, std::shared_future<void> holdUntil)
    : m_firstAnswer(firstAnswer), m_holdUntil(std::move(holdUntil)), m_peer([this](PeerConnection &c) { serve(c); })
{
}

void FakeLpd::serve(PeerConnection &c)
{
    const char accept = 0;
    m_job.receiveJob = c.readLine();
    c.write(QByteArray(1, char(m_firstAnswer)));
    if (m_firstAnswer != 0) {
        m_job.afterRefusal = c.readToEnd();
        return;
    }
    m_job.controlCommand = c.readLine();
    c.write(QByteArray(1, accept));
    // For "\002" followed by "59 cfA1x", mid(1) drops the command byte and the part before the
    // blank gives 59. One byte more than that is read below, to take in the file's end byte.
    const int length = m_job.controlCommand.mid(1).split(' ').first().toInt();
    const QByteArray control = c.read(size_t(std::max(length, 0)) + 1);
    m_job.controlFile = control.left(length);
    if (control.size() > length)
        m_job.controlEnd = control.at(length);
    c.write(QByteArray(1, accept));
    m_job.dataCommand = c.readLine();
    c.write(QByteArray(1, accept));
    if (m_holdUntil.valid()) {
        // Returning afterwards closes the connection with the data unread. The future must become
        // ready before job() or the destructor is called, as both wait for this thread.
        m_holdUntil.wait();
        return;
    }
    m_job.data = c.readToEnd();
    c.write(QByteArray(1, accept)); // the data file's acknowledgement, once it ended
}

LpdJob FakeLpd::job()
{
    m_peer.join();
    return m_job;
}

QByteArray bigEndianHeader(uint32_t version, uint32_t type, uint32_t serial, uint32_t length, uint32_t reserved, uint32_t link)
{
    QByteArray h;
    for (uint32_t v : {version, type, serial, length, reserved, link})
        for (int shift = 24; shift >= 0; shift -= 8)
            h.append(char(v >> shift));
    return h;
}

FakeUsbDevice::FakeUsbDevice(Options options) : m_options(std::move(options)), m_peer([this](PeerConnection &c) { serve(c); }) {}

void FakeUsbDevice::serve(PeerConnection &c)
{
    for (int index = 0;; ++index) {
        const QByteArray header = c.read(24);
        if (header.size() < 24)
            return;
        UsbFrame f{bigEndian(header, 0),
                   bigEndian(header, 4),
                   bigEndian(header, 8),
                   bigEndian(header, 12),
                   bigEndian(header, 16),
                   bigEndian(header, 20),
                   {}};
        f.payload = c.read(f.length);
        // Recorded before any answer, so a silent device keeps its frames too. It also reads on
        // past a closing frame until the client ends the connection.
        m_frames.push_back(f);
        if (m_options.silent)
            continue;
        const uint32_t size = m_options.replySize(index);
        c.write(bigEndianHeader(1, f.type, f.serial, size, 0, m_options.link) + QByteArray(qsizetype(size), char(0xEE)));
        if (f.type == 2)
            return;
    }
}

std::vector<UsbFrame> FakeUsbDevice::frames()
{
    m_peer.join();
    return m_frames;
}

bool printThrough(Sender &t, const QByteArray &data)
{
    if (!t.open())
        return false;
    const bool accepted = t.prologue();
    if (accepted)
        t.send(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    t.epilogue();
    t.close();
    return accepted;
}

int runJob(oKarun &engine, const QVariantMap &params, oKarunDraw *source, const DrawCallback &callback)
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<int> result;
    // The observer is in place before the job starts, so even an immediate completion is seen.
    NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        oKarunCompleteNotification,
        [&](const Notification &n) {
            std::lock_guard lock(mutex);
            result = n.object.toInt();
            done.notify_all();
        },
        &engine);
    if (!engine.doPrint(params, source, callback)) {
        ADD_FAILURE() << "the job did not start";
        return 1;
    }
    // Declared after the token, the lock is released before the token is removed. A handler still
    // waiting for the mutex can then finish, instead of blocking the removal that waits for it.
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::milliseconds(workWaitMs()), [&] { return result.has_value(); })) {
        ADD_FAILURE() << "the job did not complete";
        return 1;
    }
    // The job's thread may still be in the handler: the token, removed
    // first as runJob returns, waits for it before what it uses goes.
    return *result;
}

std::shared_ptr<Sender> TransportFactory::makeTransport(const QString &className)
{
    transportName = className;
    transport = maker ? maker(className) : PrintFactory::makeTransport(className);
    return transport;
}

} // namespace tw::test
