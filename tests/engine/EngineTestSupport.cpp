#include "EngineTestSupport.h"

#include "engine/job/PrintResult.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tw::test {

int printOnePage(Printer &encoder, oKarunDraw *source, const DrawCallback &callback)
{
    // A braced list is evaluated left to right, so the five calls run in job order. All five run
    // even when an early one fails, which lets a test see how the later steps behave after an
    // error.
    const int steps[] = {encoder.printerBeginJob(), encoder.printerBeginPage(), encoder.printerSendImage(source, callback),
                         encoder.printerEndPage(), encoder.printerEndJob()};
    for (int r : steps)
        if (r)
            return r;
    return 0;
}

// ---- page source

BlockPageSource::BlockPageSource(int width, int height, int pages, bool color) : m_pages(pages), m_color(color)
{
    setContentRect(CGRectMake(0, 0, float(width), float(height)));
}

void BlockPageSource::drawPage(CGContext &c)
{
    // Counted here and not in drawPageNumber(), so that reference() can paint a page without
    // changing the number of draws a test expects from the engine.
    ++drawCalls;
    drawPageNumber(c, m_page);
}

void BlockPageSource::drawPageNumber(CGContext &c, int page)
{
    const CGRect r = contentRect();
    const float w = r.size.width, h = r.size.height;
    c.setShouldAntialias(false);
    c.setFillColor(1, 1);
    c.fillRect(CGRectMake(0, 0, w, h));
    // Gives 0.1, 0.4 or 0.7, so neighbouring pages differ, while pages 0 and 3 look the same.
    const float shade = 0.1f + 0.3f * float(page % 3);
    if (m_color) {
        c.setFillColor(0.9f, shade, 0.1f, 1);
        // The y axis points up: the block starts at h - 120 and is 90 high, so its upper edge lies
        // 30 below the top of the page.
        c.fillRect(CGRectMake(20, h - 120, 150, 90)); // near the top left
        c.setFillColor(0.1f, 0.2f + shade, 0.8f, 1);
        c.fillRect(CGRectMake(w - 200, 40, 160, 130)); // near the bottom right
        c.setFillColor(0.2f, 0.7f, 0.3f, 1);
        c.fillRect(CGRectMake(40, h / 2 - 70, w - 80, 60)); // a band across the middle
    } else {
        c.setFillColor(0, 1);
        c.fillRect(CGRectMake(20, h - 120, 150, 90));
        c.setFillColor(shade, 1);
        c.fillRect(CGRectMake(w - 200, 40, 160, 130));
        c.setFillColor(0.5f, 1);
        c.fillRect(CGRectMake(40, h / 2 - 70, w - 80, 60));
    }
    // A dark strip over the page's last rows and the rows above them, so a
    // band buffer that is not refilled white would show it below the page.
    const int bottomBand = int(h) % 64;
    // A page of 200 rows leaves 200 % 64 = 8, so the strip is 16 high and reaches 8 rows into the
    // band above. A height that is a multiple of 64 has no short last band and gets no strip.
    if (bottomBand > 0) {
        c.setFillColor(0.25f, 1);
        c.fillRect(CGRectMake(0, 0, w, float(bottomBand + 8)));
    }
}

QImage BlockPageSource::reference(int page)
{
    const CGRect r = contentRect();
    QImage image(int(r.size.width), int(r.size.height), m_color ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    image.fill(Qt::white);
    // The context draws straight into the image's own memory, with no copy. It is therefore
    // released before the image is returned, while those pixels are still in place.
    auto context = CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()),
                                           m_color ? PixelFormat::RGB32 : PixelFormat::Gray8);
    drawPageNumber(*context, page);
    context.reset();
    return image;
}

// ---- recording transport and encoder

bool RecordingSender::open()
{
    log(QStringLiteral("open"));
    // Runs before the answer is read, so the hook can still change openAnswer for this very call.
    if (onOpen)
        onOpen();
    return openAnswer;
}

bool RecordingSender::prologue()
{
    log(QStringLiteral("prologue"));
    return prologueAnswer;
}

bool RecordingSender::epilogue()
{
    log(QStringLiteral("epilogue"));
    return true;
}

void RecordingSender::close() { log(QStringLiteral("close")); }

long RecordingSender::send(const uint8_t *bytes, size_t length)
{
    std::lock_guard lock(m_mutex);
    // All the bytes are kept even when shortBy lowers the answer: 100 bytes with shortBy 1 answer
    // 99, yet bytes() holds all 100.
    m_bytes.append(reinterpret_cast<const char *>(bytes), qsizetype(length));
    return long(length) - shortBy;
}

int FakePrinter::printerBeginPage()
{
    if (pageProgressProbe)
        pageProgressSeen.push_back(pageProgressProbe());
    return step(QStringLiteral("beginPage"));
}

int FakePrinter::printerSendImage(oKarunDraw *, const DrawCallback &)
{
    // Raised before the hook runs, so the first page is number 1. The hook's answer, and not that
    // of step(), becomes the result.
    ++pagesSent;
    step(QStringLiteral("sendImage"));
    return onSendImage ? onSendImage(pagesSent) : 0;
}

namespace {
// Passes each resolve call to the factory's function with the attempt number, from 1, and ignores
// the arguments of the call. It holds a plain pointer, so the factory must live longer than the
// resolver.
class LambdaResolver : public PrinterResolver {
public:
    explicit LambdaResolver(RecordingFactory *f) : m_factory(f) {}
    std::optional<Service> resolve(const QVariantMap &, double) override
    {
        return m_factory->resolve(++m_factory->resolveAttempts);
    }

private:
    RecordingFactory *m_factory;
};
} // namespace

std::shared_ptr<Sender> RecordingFactory::makeTransport(const QString &className)
{
    transportName = className;
    transport = transportMaker ? transportMaker(className) : std::make_shared<RecordingSender>(&log);
    return transport;
}

std::shared_ptr<Printer> RecordingFactory::makeEncoder(const QString &className, Sender *sender)
{
    encoderName = className;
    // Cleared first, so that a real encoder or an empty name leaves the member null and a test
    // can't mistake an earlier fake for the current one.
    encoder.reset();
    if (realEncoders)
        return PrintFactory::makeEncoder(className, sender);
    if (className.isEmpty())
        return nullptr;
    encoder = std::make_shared<FakePrinter>(sender, &log);
    // The test adjusts the fake before the engine receives it, so hooks and settings are in place
    // for the first call.
    if (setUpEncoder)
        setUpEncoder(*encoder);
    return encoder;
}

namespace {
// A Qt message handler is a plain function with no object attached, so the captured list has to be
// global. For that reason only one WarningCapture may live at a time.
std::mutex g_warningsMutex;
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Messages of other types are dropped here and not handed to the previous handler, so they
    // don't appear while a capture lives.
    if (type != QtWarningMsg)
        return;
    std::lock_guard lock(g_warningsMutex);
    g_warnings << message;
}
} // namespace

WarningCapture::WarningCapture()
{
    std::lock_guard lock(g_warningsMutex);
    g_warnings.clear();
    g_previousHandler = qInstallMessageHandler(collectWarning);
}

WarningCapture::~WarningCapture() { qInstallMessageHandler(g_previousHandler); }

QStringList WarningCapture::warnings() const
{
    std::lock_guard lock(g_warningsMutex);
    return g_warnings;
}

std::unique_ptr<PrinterResolver> RecordingFactory::makeResolver()
{
    if (!resolve)
        return nullptr;
    return std::make_unique<LambdaResolver>(this);
}

// ---- loopback printer

namespace {

// Starts a connection without waiting for it to complete; the result of connect is ignored because
// a non-blocking one may still be in progress. The caller owns the descriptor and must close it.
int connectNonBlocking(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(uint16_t(port));
    ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    return fd;
}

// Also true when the peer has hung up or the socket has an error, so the read that follows may
// return 0 or -1. A timeout gives false.
bool readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

LoopbackPrinter::LoopbackPrinter(Mode mode, bool rawRange) : m_mode(mode)
{
    // On a port of the raw range when rawRange is set, so that the engine's
    // port rules choose the raw transport.
    m_listenFd = test::listeningSocket(rawRange ? test::PortRange::Raw : test::PortRange::Any, &m_port,
                                       mode == Mode::NeverAccept ? 0 : 4, mode == Mode::NeverRead ? 4096 : 0);
    // No thread is started in this mode, so nothing accepts, m_done stays false and waitForData()
    // can only run into its timeout.
    if (mode == Mode::NeverAccept) {
        // Fill the accept queue so that further connection attempts get no answer.
        for (int i = 0; i < 4; ++i)
            m_fillers.push_back(connectNonBlocking(m_port));
        // The filling connections were only started, not awaited; the pause gives them time to
        // take their places before the test connects.
        QThread::msleep(200);
        return;
    }
    // Started in the body because m_stop, m_mutex and m_data are declared after m_thread, and
    // serve() must not touch them before they are constructed.
    m_thread = std::thread([this] { serve(); });
}

LoopbackPrinter::~LoopbackPrinter()
{
    // The order matters: the thread polls the listening socket, so it is stopped and joined before
    // that descriptor is closed. The join may last as long as a poll or a SlowRead pause.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_fillers)
        ::close(fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void LoopbackPrinter::serve()
{
    int fd = -1;
    while (!m_stop && fd < 0) {
        // Waits in steps of 100 ms instead of blocking in accept, so that the destructor's stop
        // flag is noticed even when nobody connects.
        if (readable(m_listenFd, 100))
            fd = ::accept(m_listenFd, nullptr, nullptr);
    }
    char buffer[65536];
    // SlowRead: three times, stop reading for 1.5 s, then read for 0.5 s.
    int pauses = m_mode == Mode::SlowRead ? 3 : 0;
    auto readingSince = std::chrono::steady_clock::now();
    while (!m_stop && fd >= 0) {
        // The connection stays open but unread, so the sender's data backs up. Hold enters this
        // state after its first read, of at most 64 KB. m_data is read without the lock because
        // this thread alone changes it.
        if (m_mode == Mode::NeverRead || (m_mode == Mode::Hold && !m_letGo && !m_data.isEmpty())) {
            QThread::msleep(50);
            continue;
        }
        // The clock starts at the accept, so 0.5 s of reading comes before the first pause. It is
        // restarted after each sleep, or the pause itself would count as reading time.
        if (pauses > 0 && std::chrono::steady_clock::now() - readingSince > std::chrono::milliseconds(500)) {
            --pauses;
            QThread::msleep(1500);
            readingSince = std::chrono::steady_clock::now();
        }
        if (!readable(fd, 100))
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // 0 means that the peer closed, a negative value that the read failed; both end the
        // capture and keep what came before.
        if (n <= 0)
            break;
        std::lock_guard lock(m_mutex);
        m_data.append(buffer, n);
    }
    if (fd >= 0)
        ::close(fd);
    std::lock_guard lock(m_mutex);
    // Set under the lock after the last append, so whoever sees it true also sees the complete
    // data.
    m_done = true;
}

QByteArray LoopbackPrinter::waitForData(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        {
            // The lock lasts only for this inner block; held during the sleep, it would keep
            // serve() from storing data.
            std::lock_guard lock(m_mutex);
            if (m_done)
                return m_data;
        }
        QThread::msleep(20);
    }
    // A timeout marks the test as failed but doesn't stop it, and the caller gets the bytes
    // received so far.
    ADD_FAILURE() << "the loopback printer's peer did not close the connection";
    std::lock_guard lock(m_mutex);
    return m_data;
}

bool LoopbackPrinter::waitForFirstBytes(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_data.isEmpty())
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

int FloodPrinter::printerSendImage(oKarunDraw *, const DrawCallback &)
{
    const QByteArray piece(64 * 1024, 'x');
    for (int i = 0; i < m_pieces; ++i) {
        if (int r = sendText(piece))
            return r;
        // Checked after each piece, so one piece goes out even when cancel was set beforehand. A
        // send error takes precedence over cancel.
        if (printCancel())
            return PrintResult::Cancelled;
    }
    return 0;
}

// ---- Ghostscript and the PostScript filters

std::vector<QImage> renderWithGhostscript(const QByteArray &postscript, bool color)
{
    std::vector<QImage> pages;
    QTemporaryDir dir;
    QFile job(dir.filePath(QStringLiteral("job.ps")));
    if (!job.open(QIODevice::WriteOnly) || job.write(postscript) != postscript.size()) {
        ADD_FAILURE() << "cannot write the job for Ghostscript";
        return pages;
    }
    // Closing flushes the buffered bytes to disk; without it Ghostscript could read a cut-off job.
    job.close();
    QByteArray output;
    const int rc = run(QStringLiteral("gs"),
                       {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                        QStringLiteral("-r300"), QStringLiteral("-dGraphicsAlphaBits=1"),
                        QStringLiteral("-sDEVICE=") + (color ? QStringLiteral("ppmraw") : QStringLiteral("pgmraw")),
                        QStringLiteral("-sOutputFile=") + dir.filePath(QStringLiteral("page-%d.pnm")), job.fileName()},
                       &output);
    if (rc != 0) {
        ADD_FAILURE() << "Ghostscript failed (" << rc << "): " << output.toStdString();
        return pages;
    }
    for (int i = 1;; ++i) {
        // Ghostscript numbers its output files from 1, so the first number that doesn't load marks
        // the end of the pages. The images are in memory by then, and the folder may vanish on
        // return.
        QImage page(dir.filePath(QStringLiteral("page-%1.pnm").arg(i)));
        if (page.isNull())
            break;
        pages.push_back(page);
    }
    return pages;
}

QByteArray ascii85Decode(const QByteArray &text)
{
    QByteArray out;
    uint32_t group = 0;
    int n = 0;
    for (char c : text) {
        // Short form for four zero bytes, valid only between groups. Within a group it falls to
        // the range test below, which also skips line breaks.
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            continue;
        group = group * 85 + uint32_t(c - '!');
        if (++n == 5) {
            for (int s = 24; s >= 0; s -= 8)
                out.append(char(group >> s));
            group = 0;
            n = 0;
        }
    }
    // A last group of n characters holds n - 1 bytes. Filling up with the highest digit, 84, makes
    // up for the digits cut off: "5l" is 20 * 85 + 75 = 1775, and after three fills the top byte
    // is 65, "A".
    if (n > 0) {
        const int bytes = n - 1;
        for (int k = n; k < 5; ++k)
            group = group * 85 + 84;
        for (int i = 0; i < bytes; ++i)
            out.append(char(group >> (24 - 8 * i)));
    }
    return out;
}

QByteArray runLengthDecode(const QByteArray &data)
{
    QByteArray out;
    for (qsizetype i = 0; i < data.size();) {
        const int length = uint8_t(data[i++]);
        if (length == 128)
            break;
        // A length byte of 2 copies the next 3 bytes as they are; 254 repeats the next byte 257 -
        // 254 = 3 times. 128 ends the data, and what follows it is ignored.
        if (length < 128) {
            out.append(data.mid(i, length + 1));
            i += length + 1;
        } else {
            out.append(257 - length, data[i++]);
        }
    }
    return out;
}

std::vector<PsBand> psBands(const QByteArray &job)
{
    std::vector<PsBand> bands;
    qsizetype from = 0;
    for (;;) {
        const qsizetype dict = job.indexOf("<<\n /ImageType 1\n", from);
        if (dict < 0)
            break;
        const qsizetype image = job.indexOf(">>\nimage\n", dict);
        const qsizetype end = job.indexOf("~>\n", image);
        if (image < 0 || end < 0)
            break;
        const QByteArray header = job.mid(dict, image - dict);
        PsBand band;
        band.runLength = header.contains("/RunLengthDecode");
        const qsizetype m = header.indexOf("/ImageMatrix [");
        // 14 is the length of "/ImageMatrix [". The last number must stand directly before the
        // bracket: "[8 0 0 8 0 64]" gives 64 rows, while a space before the bracket would give 0.
        const QList<QByteArray> numbers = header.mid(m + 14, header.indexOf(']', m) - m - 14).split(' ');
        band.matrixRows = numbers.isEmpty() ? 0 : numbers.last().toInt();
        // Skips the 9 characters of ">>\nimage\n", so the text starts at the first ASCII85
        // character.
        const qsizetype textStart = image + 9;
        band.data = ascii85Decode(job.mid(textStart, end - textStart));
        // ASCII85 is the outer layer, so run lengths can be undone only after it.
        if (band.runLength)
            band.data = runLengthDecode(band.data);
        bands.push_back(band);
        from = end;
    }
    return bands;
}

int firstDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    // Checked first, so the loop can index both rasters with one counter.
    if (a.size() != b.size())
        return -2;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return int(i);
    return -1;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The file is closed, and so flushed, when it goes out of scope; the caller can read it at
    // once. The path is returned even if opening failed, which is then recorded as a test failure.
    return file.fileName();
}

QString writePicture(const QTemporaryDir &dir, const QString &name, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(qRgb(200, 60, 30));
    const QString path = dir.filePath(name);
    // JPEG is lossy, so pixels read back may differ slightly from 200, 60, 30.
    EXPECT_TRUE(picture.save(path, "JPEG", 90));
    return path;
}

QByteArrayList printjobReasons(const QByteArray &output)
{
    QByteArrayList reasons;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("printjob: "))
            reasons << line;
    }
    return reasons;
}

} // namespace tw::test
