// PDF printing over IPP against cupsd on port 631 of its own network
// namespace: jobs, pages, refusals and the PPD's page sizes, read back with
// ipptool, qpdf, pdfinfo and pdftoppm.
#include "PdfIppTestSupport.h"
#include "TransportFakes.h"

#include "engine/encoders/pdf/PrinterPDF.h"
#include "engine/job/PrinterKind.h"
#include "engine/job/oKarun.h"
#include "engine/query/oKarunInformation.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tw;
using namespace tw::test;

namespace {

const CGRect kContent = CGRectMake(0, 0, 540, 792); // 750 x 1100 pixels at 100 dpi
const QVariantMap kService{{"Domain", "local."}, {"Type", "_ipp._tcp."}, {"Name", "tw @ host"}};

// The path has no leading slash: queue tw gives printers/tw, and the slash is added when the
// request line is built.
PrinterResolver::Service queueService(const QString &queue)
{
    return {QStringLiteral("127.0.0.1"), 631, QStringLiteral("printers/") + queue};
}

// The engine's Bonjour printer resolves to a queue of the peer.
class QueueFactory : public PrintFactory {
public:
    // Each makeResolver call builds a new FixedResolver from m_queue alone, so the Bonjour service
    // named in the job's parameters has no part in choosing the queue.
    explicit QueueFactory(const QString &queue) : m_queue(queue) {}
    std::unique_ptr<PrinterResolver> makeResolver() override { return std::make_unique<FixedResolver>(queueService(m_queue)); }

private:
    QString m_queue;
};

// The tests fill this with designated initializers, which must follow the order of declaration:
// {.orientation = 1, .pdfSource = true} compiles only while orientation stands before pdfSource.
// The defaults describe one portrait copy of a drawn page without a connection check.
struct JobOptions {
    int copies = 1;
    unsigned orientation = 0;
    bool pdfSource = false;
    bool connectionCheck = false;
};

QVariantMap jobParams(const JobOptions &o)
{
    // pdfSource sets two keys that have to agree: with it PrintMode is 6 and IsPDF true, without
    // it PrintMode is 2 and IsPDF false. PrinterKind and BonjourMode stay the same for every job,
    // so the queue is reached through the factory's resolver.
    return {{oKarunKey::PrinterKind, int(KindPdf)},
            {oKarunKey::BonjourMode, true},
            {oKarunKey::BonjourInformation, kService},
            {oKarunKey::Resolution, PrinterPDF::PageResolution},
            {oKarunKey::PaperCode, QVariantMap{{"Code", 0}, {"Command", "A4"}}},
            {oKarunKey::Orientation, o.orientation},
            {oKarunKey::InformationCopies, o.copies},
            {oKarunKey::PrintMode, o.pdfSource ? 6 : 2},
            {oKarunKey::IsPDF, o.pdfSource},
            {oKarunKey::ConnectionCheck, o.connectionCheck}};
}

// Runs one whole job on an engine of its own, so no state passes from one call to the next. The
// result is the engine's: 0 for success, a negative number for a refusal. The source is handed
// over by address as well as through its callback, so it must live until the call returns.
int printTo(const QString &queue, ProportionalPageSource &source, const JobOptions &o)
{
    oKarun engine;
    engine.setFactory(std::make_shared<QueueFactory>(queue));
    return runJob(engine, jobParams(o), &source, source.callback());
}

// The first column of a row is the job's id. Ids are sorted as numbers, since as text 10 would
// come before 9. cupsd numbers jobs upwards, so the sorted list is the order in which the pages
// were sent.
QList<int> jobIds(const QList<QStringList> &rows)
{
    QList<int> ids;
    for (const QStringList &row : rows)
        ids << row.value(0).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// What pdfinfo says of a document: its page count and first page size.
struct PdfInfo {
    int pages = 0;
    double width = 0, height = 0;
};

// A fatal ASSERT needs a function returning void, so a failed pdfinfo is only recorded here and
// the function goes on. A pattern that finds nothing captures an empty string, which converts to
// 0, so the caller's own checks then fail on 0 pages or a size of 0.
PdfInfo pdfInfo(const QString &path)
{
    QByteArray out;
    EXPECT_EQ(run(QStringLiteral("pdfinfo"), {path}, &out), 0) << path.toStdString();
    PdfInfo info;
    const QString text = QString::fromUtf8(out);
    info.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text).captured(1).toInt();
    // pdfinfo pads its labels with a varying number of spaces, hence the \s+. A line reading "Page
    // size:   568.8 x 820.8 pts" gives 568.8 and 820.8.
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(text);
    info.width = size.captured(1).toDouble();
    info.height = size.captured(2).toDouble();
    return info;
}

// The document rendered by pdftoppm at 100 dpi.
QImage rendered(const QString &path)
{
    // The directory and the PNG in it are deleted on return; the image has been read into memory
    // by then. With -singlefile pdftoppm adds no page number, so the file is exactly page.png. If
    // it was not written, the returned image is null.
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/page");
    EXPECT_EQ(run(QStringLiteral("pdftoppm"), {"-r", "100", "-png", "-singlefile", path, base}), 0);
    return QImage(base + QStringLiteral(".png"));
}

// The checks every spooled page passes: a sound PDF of one page, the content
// plus the margin, that looks like the page source's page.
void expectPrintedPage(const QString &document, const ProportionalPageSource &source, int page)
{
    SCOPED_TRACE(document.toStdString());
    QByteArray out;
    EXPECT_EQ(run(QStringLiteral("qpdf"), {"--check", document}, &out), 0) << out.constData();
    const PdfInfo info = pdfInfo(document);
    EXPECT_EQ(info.pages, 1);
    // The margin is 14.4 points, or 20 pixels at 100 dpi, on each of the four sides, which adds
    // 28.8 to both dimensions: 540 x 792 becomes 568.8 x 820.8 points.
    EXPECT_NEAR(info.width, kContent.size.width + 28.8, 0.01);
    EXPECT_NEAR(info.height, kContent.size.height + 28.8, 0.01);
    // Both images are made at 100 dpi and the reference includes the same 14.4 point margin, so
    // they line up. The check accepts a differing share below 0.02 instead of asking for equal
    // pixels.
    EXPECT_LT(differingShare(rendered(document), source.reference(page, 100, 14.4f), 60), 0.02);
}

} // namespace

// Two pages in two copies make four jobs. The copies are separate jobs sent by the engine, not a
// count left to the printer.
TEST(PdfIppCups, EveryPageOfEveryCopyIsAJobOfItsOwn)
{
    CupsPeer cups;
    ASSERT_TRUE(cups.started()) << cups.error().toStdString();
    ProportionalPageSource source(kContent, 2);
    EXPECT_EQ(printTo("tw", source, {.copies = 2}), 0);
    ASSERT_TRUE(cups.waitForCompleted("tw", 4));
    const QList<int> ids = jobIds(cups.jobs("tw"));
    ASSERT_EQ(ids.size(), 4);
    QStringList names;
    for (int i = 0; i < ids.size(); ++i) {
        // The list is read by position: 0 job name, 1 state, 2 orientation, 3 media, 4 document
        // format, 5 user. value() gives an empty string past the end, so a short list fails the
        // comparison instead of reading out of range.
        const QStringList attributes = cups.jobAttributes("tw", ids[i]);
        names << attributes.value(0);
        EXPECT_EQ(attributes.value(1), "completed");
        EXPECT_EQ(attributes.value(2), "portrait");
        EXPECT_EQ(attributes.value(4), "application/pdf");
        EXPECT_EQ(attributes.value(5), "oKarun");
        // In order of id the jobs hold pages 0, 1, 0, 1, which is i % 2 for two pages.
        expectPrintedPage(cups.document(ids[i]), source, i % 2);
    }
    // Page numbers start again with each copy.
    EXPECT_EQ(names, QStringList({"oKarun Job 1", "oKarun Job 2", "oKarun Job 1", "oKarun Job 2"}));
}

TEST(PdfIppCups, APageDrawnPastTheKeepAliveTimeGoesOverANewConnection)
{
    // The daemon closes a connection idle for 2 s; the second page takes 4 s
    // to draw, so its Print-Job finds the first page's connection closed.
    CupsPeer cups(2);
    ASSERT_TRUE(cups.started()) << cups.error().toStdString();
    ProportionalPageSource source(kContent, 2);
    source.onDraw = [&source] {
        // The first page must be drawn without delay, so that its connection exists and then falls
        // idle. The 4 s have to stay longer than the 2 s given to CupsPeer, or the second page
        // would find the connection still open.
        if (source.drawCalls == 2)
            QThread::sleep(4);
    };
    EXPECT_EQ(printTo("tw", source, {}), 0);
    ASSERT_TRUE(cups.waitForCompleted("tw", 2));
    const QList<int> ids = jobIds(cups.jobs("tw"));
    // Exactly two: sending the second page over a new connection must not leave a duplicate job.
    ASSERT_EQ(ids.size(), 2);
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(cups.jobAttributes("tw", ids[page]).value(0), QStringLiteral("oKarun Job %1").arg(page + 1));
        expectPrintedPage(cups.document(ids[page]), source, page);
    }
}

TEST(PdfIppCups, OrientationAndPdfSourcesReachThePrinter)
{
    CupsPeer cups;
    ASSERT_TRUE(cups.started()) << cups.error().toStdString();
    struct Case {
        const char *what;
        JobOptions options;
        const char *orientation;
    };
    const Case cases[] = {
        {"portrait", {}, "portrait"},
        {"landscape", {.orientation = 1}, "landscape"},
        {"a PDF source's page", {.pdfSource = true}, "portrait"},
        {"a landscape PDF source", {.orientation = 1, .pdfSource = true}, "landscape"},
    };
    // One daemon serves all the cases and its completed jobs add up, so each case waits for one
    // more than the last. This is why a failed print ends the test at once: the later counts would
    // be wrong. The highest id is then the job just printed.
    int jobs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProportionalPageSource source(kContent, 1);
        ASSERT_EQ(printTo("tw", source, c.options), 0);
        ASSERT_TRUE(cups.waitForCompleted("tw", ++jobs));
        const int id = jobIds(cups.jobs("tw")).last();
        EXPECT_EQ(cups.jobAttributes("tw", id).value(2), c.orientation);
        expectPrintedPage(cups.document(id), source, 0);
    }
}

TEST(PdfIppCups, RefusingQueuesFailTheJobBeforeAnyPage)
{
    CupsPeer cups;
    ASSERT_TRUE(cups.started()) << cups.error().toStdString();
    struct Case {
        const char *queue;
        bool check;
        int result;
        int jobs;
    };
    // The order matters for twstopped: the row with the check expects an empty queue, so it must
    // come before the row without it, which leaves two jobs there.
    const Case cases[] = {
        {"twrejecting", false, -3, 0},
        {"twstopped", true, -5, 0},
        {"twunshared", true, -3, 0},
        // Without the check a stopped queue takes the pages and holds them.
        {"twstopped", false, 0, 2},
    };
    for (const Case &c : cases) {
        ProportionalPageSource source(kContent, 2);
        EXPECT_EQ(printTo(c.queue, source, {.connectionCheck = c.check}), c.result) << c.queue;
        // There is no wait for completion before this count, because the jobs held by a stopped
        // queue do not complete.
        EXPECT_EQ(cups.jobs(c.queue, true).size(), c.jobs) << c.queue;
    }
}

TEST(PdfIppCups, PaperSizesComeFromTheQueuesPpd)
{
    CupsPeer cups;
    ASSERT_TRUE(cups.started()) << cups.error().toStdString();
    // Flattens each entry to Code:Command:Name, so that a whole list is compared at once, order
    // included. The last two strings go into one arg() call, which keeps a percent sign in the
    // first from being taken for a placeholder.
    auto entries = [](const QVariantList &list) {
        QStringList out;
        for (const QVariant &v : list) {
            const QVariantMap e = v.toMap();
            out << QStringLiteral("%1:%2:%3")
                       .arg(e.value("Code").toInt())
                       .arg(e.value("Command").toString(), e.value("Name").toString());
        }
        return out;
    };
    // The codes have gaps, 3 being followed by 5 and 7 by 10, so a code is not a position in the
    // list. The last entry shows that the command, 4x6in, and the name, KG, can differ.
    const QStringList fixture = {"0:A4:A4", "1:Letter:Letter", "2:A3:A3", "3:A5:A5", "5:B5:B5", "7:Legal:Legal", "10:4x6in:KG"};
    FixedResolver withPpd(queueService("twppd"));
    EXPECT_EQ(entries(PrinterPDF::sharedPrinterPaperSizes(kService, withPpd)), fixture);
    FixedResolver raw(queueService("tw"));
    EXPECT_EQ(entries(PrinterPDF::sharedPrinterPaperSizes(kService, raw)), QStringList({"0:A4:A4", "1:Letter:Letter"}));

    // The print dialog's list of a kind-100 printer.
    QVariantMap asked;
    oKarunInformation::setSharedPrinterPaperSizeReader([&](const QVariantMap &service) {
        asked = service;
        return PrinterPDF::sharedPrinterPaperSizes(service, withPpd);
    });
    EXPECT_EQ(entries(oKarunInformation::paperSizeFromKind(KindPdf, kService)), fixture);
    EXPECT_EQ(asked, kService);
    // The reader refers to the locals asked and withPpd, and it is set on the class, so it must be
    // removed before they go out of scope. The checks since it was set are all EXPECT, so none of
    // them can return early and skip this line.
    oKarunInformation::setSharedPrinterPaperSizeReader(nullptr);
}

TEST(PdfIppCups, PrintjobPrintsToAQueue)
{
    CupsPeer cups;
    ASSERT_TRUE(cups.started()) << cups.error().toStdString();
    QByteArray out;
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                  {"--address", "127.0.0.1", "--kind", "100", "--rp", "printers/tw", "--media", "A4", "--test-pattern"}, &out),
              0)
        << out.constData();
    // The program's exit only says that the job was sent; the spooled document and its attributes
    // are read once cupsd reports the job completed.
    ASSERT_TRUE(cups.waitForCompleted("tw", 1));
    const int id = jobIds(cups.jobs("tw")).first();
    EXPECT_EQ(cups.jobAttributes("tw", id).value(3), "A4");
    EXPECT_EQ(run(QStringLiteral("qpdf"), {"--check", cups.document(id)}), 0);
    EXPECT_EQ(pdfInfo(cups.document(id)).pages, 1);
}

TEST(PdfIppCups, APhotoLayoutKeepsItsPaperWithAMediaKeyword)
{
    // --media names the paper to the printer; the page is still laid out on
    // the paper --paper chose (1: Letter), not on A4.
    CupsPeer cups;
    ASSERT_TRUE(cups.started()) << cups.error().toStdString();
    QTemporaryDir dir;
    // The picture is wider than high, while the page is still expected upright, so its shape does
    // not decide the page's.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(qRgb(30, 90, 200));
    const QString photo = dir.filePath("photo.jpg");
    ASSERT_TRUE(picture.save(photo, "JPEG", 90));
    QByteArray out;
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                  {"--address", "127.0.0.1", "--kind", "100", "--rp", "printers/tw", "--paper", "1", "--media",
                   "na_letter_8.5x11in", "--photos", photo},
                  &out),
              0)
        << out.constData();
    ASSERT_TRUE(cups.waitForCompleted("tw", 1));
    const PdfInfo info = pdfInfo(cups.document(jobIds(cups.jobs("tw")).first()));
    // Letter is 8.5 x 11 inches, at 72 points an inch 612 x 792. A4 is about 595 x 842, far
    // outside the tolerance of 1 point, so the two papers cannot be confused.
    EXPECT_NEAR(info.width, 612, 1);
    EXPECT_NEAR(info.height, 792, 1);
}
