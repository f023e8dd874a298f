#pragma once
// What the tests of PDF printing over IPP share: an ipp connection without a
// socket that answers from a script, a page source that draws the same page
// at any scale, IPP replies, and cupsd (tests/peers/cupsd.sh) in a network
// namespace of its own, which the test process joins.
#include "engine/job/EncoderFactory.h"
#include "engine/job/oKarunDraw.h"
#include "engine/transport/ipp.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tw::test {

// "HTTP/1.1 200 OK" with an IPP body: the status and the given attributes,
// answering the request of that id.
QByteArray ippReply(uint16_t status, const QByteArray &attributes = {}, uint32_t requestId = 1);
// An attribute in the operation group of a reply.
QByteArray ippAttribute(uint8_t tag, const QByteArray &name, const QByteArray &value);

// An ipp connection that sends nowhere: it keeps what is sent (accepting
// only acceptBytes in all, to fail a write) and answers each receive with
// the next reply of the script (an empty one: closed), then with
// afterReplies. Each look whether the printer closed the connection takes
// the next answer of closedLooks (then false); reopening counts, and the new
// connection takes every byte.
class ScriptedIpp : public ipp {
public:
    ScriptedIpp();
    bool open() override { return true; }
    void close() override {}
    long send(const uint8_t *bytes, size_t length) override;
    using ipp::readData;
    long readData(void *buffer, size_t capacity, int waitMs) override;
    uint64_t bytesWritten() const override;
    bool peerClosed() override { return !closedLooks.isEmpty() && closedLooks.takeFirst(); }
    bool reopen() override;

    QList<QByteArray> replies;
    long afterReplies = 0; // 0: closed; negative: a failed receive, with errno afterError
    int afterError = ETIMEDOUT;
    size_t acceptBytes = std::numeric_limits<size_t>::max();
    QList<bool> closedLooks;
    int reopens = 0;
    std::vector<QByteArray> sends;
    int reads = 0;
    // Everything sent, one array.
    QByteArray sent() const;
};

// Pages of colour blocks placed in fractions of the content rectangle, so
// that a page drawn at any size shows the same picture. Anti-aliasing off.
class ProportionalPageSource : public oKarunDraw {
public:
    ProportionalPageSource(CGRect content, int pages);

    void beginJob() override { m_page = 0; }
    void endPage() override { ++m_page; }
    bool isEndPage() override { return m_page >= m_pages; }
    unsigned pageNumber() override { return unsigned(m_pages); }

    DrawCallback callback();
    // Page (0-based) drawn at dpi with the margin of a PDF page around it,
    // as a PDF renderer shows the printed page.
    QImage reference(int page, int dpi, float marginPoints) const;

    std::atomic<int> drawCalls{0};
    std::vector<CGRect> contentRects; // as each call saw it
    std::function<void()> onDraw; // run inside each call

private:
    void drawPage(CGContext &c, CGRect content, int page) const;
    int m_pages;
    int m_page = 0;
};

// The share of pixels whose channels differ by more than tolerance; the
// images must have the same size (else 1).
double differingShare(const QImage &a, const QImage &b, int tolerance);

// A resolver that answers one service.
class FixedResolver : public PrinterResolver {
public:
    explicit FixedResolver(std::optional<Service> service) : m_service(std::move(service)) {}
    std::optional<Service> resolve(const QVariantMap &, double) override { return m_service; }

private:
    std::optional<Service> m_service;
};

// cupsd on 127.0.0.1:631 of a network namespace that this thread (and every
// thread and program it starts afterwards) joins. With idleTimeoutSeconds,
// the daemon closes a keep-alive connection idle that long.
class CupsPeer {
public:
    explicit CupsPeer(int idleTimeoutSeconds = 0);
    bool started() const { return m_started; }
    QString error() const { return m_error; }
    QString dir() const { return m_dir; }

    // Runs ipptool with the test file tests/peers/cupsd/<test> against the
    // queue, with -c (CSV) and the variables; the CSV rows after the head.
    QList<QStringList> ipptool(const QString &queue, const QString &test, const QStringList &variables = {});
    // The queue's jobs that are completed (or, with all, in any state): id and name.
    QList<QStringList> jobs(const QString &queue, bool all = false);
    // Waits until the queue holds count completed jobs (at most a minute).
    bool waitForCompleted(const QString &queue, int count);
    // A job's attributes, as DISPLAYed by job-attributes.test.
    QStringList jobAttributes(const QString &queue, int jobId);
    // The preserved document of a job.
    QString document(int jobId) const;

private:
    Peer m_peer;
    bool m_started = false;
    QString m_error;
    QString m_dir;
};

} // namespace tw::test
