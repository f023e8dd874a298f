/*
 * Supplies the pieces the PDF and IPP tests share: builders for IPP bytes, a connection that
 * replays a script, a page source with a predictable picture, an image comparison, and a handle on
 * a running CUPS printer. A test queues replies on the scripted connection, lets the encoder send
 * and read, then inspects the bytes it recorded. The page source draws the same picture for the
 * encoder and for the reference image, so the two can be compared pixel by pixel. The CUPS handle
 * has to join the printer's network namespace before its queries can reach it over loopback.
 */
#include "PdfIppTestSupport.h"

#include "engine/encoders/pdf/PrinterPDF.h"
#include "platform/graphics/CGContext.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace tw::test {

QByteArray ippAttribute(uint8_t tag, const QByteArray &name, const QByteArray &value)
{
    QByteArray out;
    PrinterPDF::setAttribute(out, tag, name, value);
    return out;
}

// Status and request id go out high byte first, so status 0x0506 becomes the bytes 05 06. The
// attributes follow the 0x01 group tag exactly as given, and 0x03 ends the message.
QByteArray ippReply(uint16_t status, const QByteArray &attributes, uint32_t requestId)
{
    QByteArray body = QByteArray::fromHex("0101");
    body.append(char(status >> 8)).append(char(status & 0xff));
    for (int shift = 24; shift >= 0; shift -= 8)
        body.append(char(requestId >> shift));
    body.append('\x01');
    body.append(attributes);
    body.append('\x03');
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
        body;
}

ScriptedIpp::ScriptedIpp()
{
    setAddress(QStringLiteral("127.0.0.1"));
    setrp(QStringLiteral("printers/tw"));
}

long ScriptedIpp::send(const uint8_t *bytes, size_t length)
{
    size_t already = 0;
    for (const QByteArray &s : sends)
        already += size_t(s.size());
    // acceptBytes is a budget for all sends together: at 700 with 650 already held, a write of 100
    // takes 50 and the next takes 0. The comparison keeps the unsigned subtraction from wrapping.
    const size_t taken = std::min(length, acceptBytes > already ? acceptBytes - already : 0);
    // A write that takes nothing still adds an empty entry, so the size of sends counts calls.
    sends.emplace_back(reinterpret_cast<const char *>(bytes), qsizetype(taken));
    return long(taken);
}

// Lifts the byte limit but keeps the recorded sends and the remaining replies, so sent() spans
// both connections.
bool ScriptedIpp::reopen()
{
    ++reopens;
    acceptBytes = std::numeric_limits<size_t>::max();
    return true;
}

uint64_t ScriptedIpp::bytesWritten() const { return uint64_t(sent().size()); }

long ScriptedIpp::readData(void *buffer, size_t capacity, int)
{
    ++reads;
    // Once the script runs out, afterReplies decides every read: 0 looks like a close, a negative
    // value like a failure with errno set.
    if (replies.isEmpty()) {
        if (afterReplies < 0)
            errno = afterError;
        return afterReplies;
    }
    QByteArray &reply = replies.first();
    // One read never crosses into the next reply. An empty reply yields 0, a close, and is then
    // dropped, so the following read gets the reply behind it.
    const qsizetype n = std::min<qsizetype>(reply.size(), qsizetype(capacity));
    memcpy(buffer, reply.constData(), size_t(n));
    reply.remove(0, n);
    if (reply.isEmpty())
        replies.removeFirst();
    return long(n);
}

QByteArray ScriptedIpp::sent() const
{
    QByteArray all;
    for (const QByteArray &s : sends)
        all += s;
    return all;
}

ProportionalPageSource::ProportionalPageSource(CGRect content, int pages) : m_pages(pages) { setContentRect(content); }

DrawCallback ProportionalPageSource::callback()
{
    return [this](CGContext &c) {
        ++drawCalls;
        contentRects.push_back(contentRect());
        // Runs before any drawing, so a test can cancel the job from inside a draw call.
        if (onDraw)
            onDraw();
        drawPage(c, contentRect(), m_page);
    };
}

// Every shape is a fraction of the content size, so the picture scales with it. The page number
// changes one green level and one width: at 200 points wide that bar is 40 for page 0 and 60 for
// page 1. Pages 0 and 3 look alike.
void ProportionalPageSource::drawPage(CGContext &c, CGRect content, int page) const
{
    const float w = content.size.width, h = content.size.height;
    c.setShouldAntialias(false);
    c.setFillColor(1, 1);
    c.fillRect(CGRectMake(0, 0, w, h));
    c.setFillColor(0.9f, 0.1f + 0.3f * float(page % 3), 0.1f, 1);
    c.fillRect(CGRectMake(0.1f * w, 0.6f * h, 0.35f * w, 0.3f * h));
    c.setFillColor(0.1f, 0.3f, 0.8f, 1);
    c.fillRect(CGRectMake(0.5f * w, 0.1f * h, (0.2f + 0.1f * float(page % 3)) * w, 0.25f * h));
    c.setFillColor(0, 1);
    c.fillRect(CGRectMake(0.1f * w, 0.45f * h, 0.8f * w, 0.05f * h));
}

QImage ProportionalPageSource::reference(int page, int dpi, float marginPoints) const
{
    const CGRect content = contentRect();
    const float scale = float(dpi) / 72.0f;
    // Content of 200 x 300 points with a margin of 14.4 at 72 dpi gives 228.8 x 328.8, rounded to
    // 229 x 329 pixels.
    QImage image(qRound((content.size.width + 2 * marginPoints) * scale),
                 qRound((content.size.height + 2 * marginPoints) * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    auto c = CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()), PixelFormat::RGB32);
    c->scaleCTM(scale, scale);
    // Coming after the scaling, this shift is in points, not pixels.
    c->translateCTM(marginPoints, marginPoints);
    drawPage(*c, content, page);
    // The context draws straight into the image's pixels, so it is released before the image is
    // handed out.
    c.reset();
    return image;
}

double differingShare(const QImage &a, const QImage &b, int tolerance)
{
    // Images of different size, or null ones, count as wholly different, which fails any upper
    // limit below 1.
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // One channel beyond the tolerance is enough: at 60, a difference of 60 still matches
            // and 61 does not.
            if (std::abs(qRed(p[col]) - qRed(q[col])) > tolerance || std::abs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > tolerance)
                ++differing;
        }
    }
    return double(differing) / double(qint64(x.width()) * x.height());
}

CupsPeer::CupsPeer(int idleTimeoutSeconds)
    : m_peer(QStringLiteral("cupsd.sh"),
             idleTimeoutSeconds > 0 ? QStringList{"--idle-timeout", QString::number(idleTimeoutSeconds)} : QStringList{})
{
    if (!m_peer.started()) {
        m_error = m_peer.error();
        return;
    }
    m_dir = m_peer.value(QStringLiteral("DIR"));
    // The printer listens on port 631 of its own namespace; joining it puts
    // this thread, and what it starts from now on, beside the printer.
    const QByteArray path = "/proc/" + QByteArray::number(m_peer.pid()) + "/ns/net";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
        // The error text is built before the descriptor is closed, since closing may change errno.
        m_error = QStringLiteral("cannot join the network namespace of cupsd: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::close(fd);
    m_started = true;
}

QList<QStringList> CupsPeer::ipptool(const QString &queue, const QString &test, const QStringList &variables)
{
    QStringList args{QStringLiteral("-c")};
    for (const QString &v : variables)
        args << QStringLiteral("-d") << v;
    args << QStringLiteral("ipp://127.0.0.1:631/printers/") + queue << sourceDir() + QStringLiteral("/tests/peers/cupsd/") + test;
    QByteArray output;
    run(QStringLiteral("ipptool"), args, &output);
    QList<QStringList> rows;
    const QList<QByteArray> lines = output.split('\n');
    // Row 0 of the CSV output holds the column names, so empty output gives no rows.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        QStringList fields;
        for (const QByteArray &f : lines[i].split(','))
            fields << QString::fromUtf8(f).remove(u'"');
        rows << fields;
    }
    return rows;
}

QList<QStringList> CupsPeer::jobs(const QString &queue, bool all)
{
    return ipptool(queue, QStringLiteral("jobs.test"),
                   {QStringLiteral("which=") + (all ? QStringLiteral("all") : QStringLiteral("completed"))});
}

bool CupsPeer::waitForCompleted(const QString &queue, int count)
{
    // Each poll runs ipptool afresh, and more jobs than count also satisfy it.
    return pollUntil([&] { return jobs(queue).size() >= count; });
}

QStringList CupsPeer::jobAttributes(const QString &queue, int jobId)
{
    // Without a row in the answer this is an empty list.
    return ipptool(queue, QStringLiteral("job-attributes.test"), {QStringLiteral("job_id=%1").arg(jobId)}).value(0);
}

QString CupsPeer::document(int jobId) const
{
    // The job number is padded to five digits: job 7 gives d00007-001.
    return m_dir + QStringLiteral("/spool/d%1-001").arg(jobId, 5, 10, QLatin1Char('0'));
}

} // namespace tw::test
