/*
 * Lets tests print through the engine to a port on loopback and look at what arrived. RawPort
 * collects one connection's bytes on its own thread, StalledPort never reads, and
 * printThroughEngine runs a job against a port and waits for its result. renderPostScript turns a
 * captured job into images, in which onPage finds the pixels of a drawn rectangle or point and
 * closeTo compares colours.
 */
#include "support/PrintCapture.h"

#include "engine/job/oKarun.h"
#include "engine/transport/SocketSender.h"
#include "platform/core/NotificationCenter.h"
#include "render/DrawContents.h"
#include "support/TestPorts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

namespace tw::test {

namespace {

} // namespace

Peer faultPrinter(const char *mode)
{
    return Peer(
        QStringLiteral("python-https.sh"),
        {QStringLiteral("python3"), sourceDir() + QStringLiteral("/tests/peers/fault-printer.py"), QString::fromLatin1(mode)});
}

std::shared_ptr<Sender> PeerPortFactory::makeTransport(const QString &className)
{
    // The base class chooses the transport; only a SocketSender is pointed at the test's port, and
    // any other kind passes through unchanged.
    auto transport = PrintFactory::makeTransport(className);
    if (auto *socket = dynamic_cast<SocketSender *>(transport.get()))
        socket->setPortOverride(m_port);
    return transport;
}

RawPort::RawPort()
{
    m_fd = listeningSocket(PortRange::Raw, &m_port, 1);
    start();
}

RawPort::RawPort(int port)
{
    m_fd = listeningSocket(port, 1);
    // Port 0 tells the caller that the port asked for could not be listened on.
    m_port = m_fd >= 0 ? port : 0;
    start();
}

void RawPort::start()
{
    if (m_fd < 0)
        return;
    // The thread serves a single connection and appends to m_bytes until the sender closes or a
    // read fails. Nobody else may touch m_bytes before the thread is joined.
    m_thread = std::thread([this] {
        // No time limit: a loaded machine may take long to connect; the
        // destructor's shutdown ends a wait that no sender ends.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, -1) != 1 || !(p.revents & POLLIN))
            return;
        const int conn = ::accept(m_fd, nullptr, nullptr);
        if (conn < 0)
            return;
        char buf[65536];
        for (ssize_t n; (n = ::read(conn, buf, sizeof buf)) > 0;)
            m_bytes.append(buf, int(n));
        ::close(conn);
    });
}

RawPort::~RawPort()
{
    // A port that no one connected to stops waiting at once.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    // Closed only after the join, so the thread can never poll or accept on a descriptor number
    // that has been given to another file.
    if (m_fd >= 0)
        ::close(m_fd);
}

// Waits for the sender to close its connection, so a job must have been sent here first. Later
// calls find the thread already joined and return the same bytes; a port that failed to open gives
// none.
QByteArray RawPort::bytes()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_bytes;
}

// The system completes a connection from the listen queue though nothing accepts it, so a sender
// connects and then stalls once the socket buffers are full.
StalledPort::StalledPort(int port) : m_fd(listeningSocket(port, 1)) {}

StalledPort::~StalledPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int printThroughEngine(DrawContents &renderer, int port)
{
    // 1 stands for no result yet: it is what the wait below watches for, and what is returned when
    // the wait runs out. A job the engine does not start returns 99 instead.
    std::atomic<int> result{1};
    NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        oKarunCompleteNotification, [&](const Notification &n) { result = n.object.toInt(); });
    oKarun engine;
    const QVariantMap params = {
        {oKarunKey::PrinterAddress, "127.0.0.1"},
        {oKarunKey::PrinterPort, 1},
        {oKarunKey::Port9100Number, port},
        {oKarunKey::PrinterKind, 4},
        {oKarunKey::Color, true},
        {oKarunKey::PaperCode, int(renderer.paperCode())},
        {oKarunKey::Orientation, int(renderer.orientation())},
        {oKarunKey::Format, int(renderer.format())},
        {"oKarun Resolution", 300},
    };
    renderer.beginJob(); // as the print dialog does before it starts the job
    if (!engine.doPrint(params, &renderer, renderer.callback()))
        return 99;
    pollUntil([&] { return result != 1; });
    return result;
}

QList<QImage> renderPostScript(const QByteArray &postscript)
{
    QTemporaryDir dir;
    QFile ps(dir.filePath("job.ps"));
    if (!ps.open(QIODevice::WriteOnly) || ps.write(postscript) != postscript.size()) {
        ADD_FAILURE() << "cannot write the job for Ghostscript";
        return {};
    }
    // Closing flushes the buffered job to disk before Ghostscript opens it.
    ps.close();
    QByteArray out;
    const int rc = run("gs",
                       {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r300",
                        "-sOutputFile=" + dir.filePath("page%02d.png"), ps.fileName()},
                       &out);
    EXPECT_EQ(rc, 0) << out.toStdString();
    QList<QImage> pages;
    // The two-digit page numbers make name order the page order, up to 99 pages.
    for (const QString &name : QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name))
        pages << QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32);
    return pages;
}

// Content is measured up from its bottom edge, image rows down from the top: with a content height
// of 100, a rectangle at y 10 and 20 high spans margin + 70 to margin + 90. Partly covered pixels
// are included, and QRect's corners are inclusive, hence the - 1: edges at 10.5 and 30.2 give
// columns 10 to 30.
QRect onPage(CGRect r, float contentHeight)
{
    const QRectF f(kPostScriptMargin + r.origin.x, kPostScriptMargin + contentHeight - r.origin.y - r.size.height, r.size.width,
                   r.size.height);
    return QRect(QPoint(int(std::floor(f.left())), int(std::floor(f.top()))),
                 QPoint(int(std::ceil(f.right())) - 1, int(std::ceil(f.bottom())) - 1));
}

QPoint onPage(CGPoint p, float contentHeight)
{
    return QPoint(int(std::floor(kPostScriptMargin + p.x)), int(std::floor(kPostScriptMargin + contentHeight - p.y)));
}

// Each channel is compared by itself and alpha is ignored; a tolerance of 10 accepts 245 for 255
// but not 244.
bool closeTo(QRgb a, QColor b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
        std::abs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace tw::test
