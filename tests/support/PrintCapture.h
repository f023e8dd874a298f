#pragma once
// End-to-end checks of printed pages: a loopback raw printer port that keeps
// what a job sends, the renderer's job run through the engine as colour
// PostScript, and Ghostscript's rendering of what arrived, with the mapping
// from the renderer's content rectangle to Ghostscript's pixels.
#include "engine/job/EncoderFactory.h"
#include "render/DrawContents.h"
#include "support/TestPorts.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

#include <thread>
#include <vector>

namespace tw::test {

// A raw printer port on 127.0.0.1 that keeps everything one connection
// sends: on a free port of 9000-9999, or on the port given (one that
// closedPort(PortRange::Raw) holds: a printer that was not listening yet).
class RawPort {
public:
    RawPort();
    explicit RawPort(int port);
    ~RawPort();
    RawPort(const RawPort &) = delete;
    RawPort &operator=(const RawPort &) = delete;
    int port() const { return m_port; }
    // Waits for the sender to close, then answers what it sent.
    QByteArray bytes();

private:
    void start();

    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    QByteArray m_bytes;
};

// A raw printer port on 127.0.0.1 that lets a sender connect and never
// reads: a printer that stopped taking data mid-job.
class StalledPort {
public:
    explicit StalledPort(int port);
    ~StalledPort();
    StalledPort(const StalledPort &) = delete;
    StalledPort &operator=(const StalledPort &) = delete;
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A printer that misbehaves as tests/peers/fault-printer.py's MODE says, with
// the system's default socket buffers; its port is the peer's first line.
Peer faultPrinter(const char *mode);

// The engine's own transports and encoders, each socket transport sent to
// port on 127.0.0.1 whichever port its class is chosen by: a peer that took
// a port of its own outside 9000-9999.
class PeerPortFactory : public PrintFactory {
public:
    explicit PeerPortFactory(int port) : m_port(port) {}
    std::shared_ptr<Sender> makeTransport(const QString &className) override;

private:
    int m_port;
};

// The renderer, remembering the image rectangles of each page.
class RecordingRenderer : public DrawContents {
public:
    struct PageRecord {
        std::vector<CGRect> rects;
    };
    void endPage() override
    {
        PageRecord page;
        for (unsigned k = 0; k < drawImageCount(); ++k)
            page.rects.push_back(drawImageRectArray()[k]);
        pages.push_back(page);
        DrawContents::endPage();
    }
    std::vector<PageRecord> pages;
};

// Runs the renderer's job (set up by the caller, on its paper) through the engine as
// colour PostScript at 300 dpi to the port; answers the job's result code.
int printThroughEngine(DrawContents &renderer, int port);

// Ghostscript's pages of a PostScript job at 300 dpi (RGB). Fails the calling
// test when Ghostscript is missing or fails.
QList<QImage> renderPostScript(const QByteArray &postscript);

// Where the PostScript encoder puts the content's top left, in dots at 300 dpi.
inline constexpr int kPostScriptMargin = 60;

// A content rectangle (y up) as Ghostscript pixels of the page (y down).
QRect onPage(CGRect r, float contentHeight);
QPoint onPage(CGPoint p, float contentHeight);

// Each of red, green and blue within the tolerance.
bool closeTo(QRgb pixel, QColor color, int tolerance);

} // namespace tw::test
