#pragma once
// Fakes and helpers for the engine's tests: a page source that draws known
// pages, a transport and an encoder that record what the engine asks of
// them, a loopback printer that captures (or refuses to read) a raw stream,
// and Ghostscript as the reader of PostScript.
#include "engine/job/EncoderFactory.h"
#include "engine/raster/Printer.h"
#include "engine/transport/Sender.h"
#include "engine/job/oKarunDraw.h"
#include "support/TestPorts.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class QTemporaryDir;

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tw::test {

// A shared, thread-safe list of events in the order they happened.
class EventLog {
public:
    void add(const QString &event)
    {
        std::lock_guard lock(m_mutex);
        m_events << event;
    }
    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    int count(const QString &event) const { return int(events().count(event)); }

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

// Pages of solid blocks drawn without anti-aliasing, so that every pixel is
// known: a white page with grey (or colour) blocks whose shade depends on
// the page number.
class BlockPageSource : public oKarunDraw {
public:
    BlockPageSource(int width, int height, int pages, bool color);

    void beginJob() override
    {
        m_page = 0;
        ++beginJobs;
    }
    void endJob() override { ++endJobs; }
    void endPage() override { ++m_page; }
    bool isEndPage() override { return m_page >= m_pages; }
    unsigned pageNumber() override { return unsigned(m_pages); }
    bool pageDrewNothing() override { return m_page + 1 == nothingOnPage; }

    void drawPage(CGContext &context);
    DrawCallback callback()
    {
        return [this](CGContext &c) { drawPage(c); };
    }
    // The current page drawn whole into a bitmap (memory row 0 the top row).
    QImage reference(int page);

    int currentPage() const { return m_page; }
    std::atomic<int> drawCalls{0};
    int beginJobs = 0;
    int endJobs = 0;
    int nothingOnPage = 0; // the page (from 1) that says it drew nothing; 0: none

private:
    void drawPageNumber(CGContext &context, int page);
    int m_pages;
    bool m_color;
    int m_page = 0;
};

// A transport that records the engine's calls into a log and keeps the bytes.
class RecordingSender : public Sender {
public:
    explicit RecordingSender(EventLog *log = nullptr) : m_log(log) {}
    bool open() override;
    bool prologue() override;
    bool epilogue() override;
    void close() override;
    long send(const uint8_t *bytes, size_t length) override;

    QByteArray bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    bool openAnswer = true;
    bool prologueAnswer = true;
    long shortBy = 0; // answer this many bytes fewer than asked
    std::function<void()> onOpen; // runs inside open()

private:
    void log(const QString &e)
    {
        if (m_log)
            m_log->add(e);
    }
    EventLog *m_log;
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
};

// Keeps every byte sent; with a limit, takes only that many in all.
class CaptureSender : public Sender {
public:
    long send(const uint8_t *bytes, size_t length) override
    {
        ++calls;
        size_t take = length;
        if (limit >= 0)
            take = std::min(length, size_t(std::max<long>(0, limit - long(data.size()))));
        data.append(reinterpret_cast<const char *>(bytes), qsizetype(take));
        if (take < length && firstShortCall == 0)
            firstShortCall = calls;
        return long(take);
    }
    QByteArray data;
    long limit = -1;
    int calls = 0;
    int firstShortCall = 0; // the call that first took fewer bytes than asked
};

// Runs every step of a job of one page (job, page, image, page end, job
// end) and answers the first step's failure, or 0.
int printOnePage(Printer &encoder, oKarunDraw *source, const DrawCallback &callback);

// An encoder that records its settings and calls, and answers as told.
class FakePrinter : public Printer {
public:
    FakePrinter(Sender *sender, EventLog *log) : Printer(sender), m_log(log) {}
    int printerBeginJob() override { return step(QStringLiteral("beginJob")); }
    int printerBeginPage() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
    int printerEndPage() override { return step(QStringLiteral("endPage")); }
    int printerEndJob() override { return step(QStringLiteral("endJob")); }
    void setConnectionCheck(bool on) override { connectionCheck = on; }

    std::function<float()> pageProgressProbe; // read at each page begun
    std::vector<float> pageProgressSeen;
    std::function<int(int page)> onSendImage; // answer of printerSendImage (page counted from 1)
    bool connectionCheck = false;
    int pagesSent = 0;

private:
    int step(const QString &name)
    {
        if (m_log)
            m_log->add(name);
        return 0;
    }
    EventLog *m_log;
};

// An encoder whose one page is `pieces` pieces of 64 KB of "x", sent as a
// band loop would; it stops at cancel.
class FloodPrinter : public Printer {
public:
    FloodPrinter(Sender *sender, int pieces) : Printer(sender), m_pieces(pieces) {}
    int printerSendImage(oKarunDraw *, const DrawCallback &) override;

private:
    int m_pieces;
};

// A factory whose encoders and transports are fakes; it remembers the names
// the engine asked for.
class RecordingFactory : public PrintFactory {
public:
    std::shared_ptr<Sender> makeTransport(const QString &className) override;
    std::shared_ptr<Printer> makeEncoder(const QString &className, Sender *sender) override;
    std::unique_ptr<PrinterResolver> makeResolver() override;

    EventLog log;
    QString transportName;
    QString encoderName;
    std::shared_ptr<Sender> transport; // the last made
    std::shared_ptr<FakePrinter> encoder; // the last made (null for no encoder)
    std::function<std::shared_ptr<Sender>(const QString &)> transportMaker; // default: RecordingSender
    std::function<void(FakePrinter &)> setUpEncoder;
    std::function<std::optional<PrinterResolver::Service>(int attempt)> resolve; // none: no resolver
    std::atomic<int> resolveAttempts{0};
    bool realEncoders = false; // make the real encoders instead of fakes
};

// Collects the warnings logged, from any thread, while it lives.
class WarningCapture {
public:
    WarningCapture();
    ~WarningCapture();
    QStringList warnings() const;
};

// The index of the first byte where two rasters differ; -1 when they are
// equal, -2 when their sizes differ.
int firstDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// A loopback listener on 127.0.0.1 standing in for a printer's raw port
// (a free port between 9000 and 9999, or any free port without rawRange).
// Hold reads the job's first bytes, then nothing until letGo(), then the rest.
class LoopbackPrinter {
public:
    enum class Mode { Capture, NeverRead, NeverAccept, SlowRead, Hold };
    explicit LoopbackPrinter(Mode mode = Mode::Capture, bool rawRange = true);
    ~LoopbackPrinter();
    int port() const { return m_port; }
    // Waits for the peer to close and answers every byte received.
    QByteArray waitForData(int timeoutMs = tw::test::workWaitMs());
    // Waits for the first bytes; false when none came.
    bool waitForFirstBytes(int timeoutMs = tw::test::workWaitMs());
    void letGo() { m_letGo = true; }

private:
    void serve();
    Mode m_mode;
    int m_listenFd = -1;
    int m_port = 0;
    std::vector<int> m_fillers; // connections that fill a listener's backlog
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_letGo{false};
    std::mutex m_mutex;
    QByteArray m_data;
    bool m_done = false;
};

// The bytes saved in the folder under the name; the file's path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);
// A JPEG of one colour and that size saved in the folder under the name; its path.
QString writePicture(const QTemporaryDir &dir, const QString &name, QSize size);

// The lines of printjob's output that give its reasons ("printjob: ...").
QByteArrayList printjobReasons(const QByteArray &output);

// The PostScript job rendered by Ghostscript at 300 dpi, one image a page
// (grey or RGB). Fails the calling test when gs is missing or fails.
std::vector<QImage> renderWithGhostscript(const QByteArray &postscript, bool color);

// The image data of every band of a captured job: each "image" operator's
// ASCII85 text, decoded (and run-length decoded when the band says so).
struct PsBand {
    QByteArray data;
    bool runLength = false;
    int matrixRows = 0; // the last ImageMatrix number
};
std::vector<PsBand> psBands(const QByteArray &job);
QByteArray ascii85Decode(const QByteArray &text);
QByteArray runLengthDecode(const QByteArray &data);

} // namespace tw::test
