// printjob under memory limits (prlimit): a limit that cannot hold what the
// job needs refuses it before it starts, with the reason; one just above
// what the check asks for lets the job print, or end with the reason that
// memory ran short and a status of its own: never a signal, never an abort,
// and nothing left in the temporary folder either way. The inputs are small,
// the limits scaled to them.
#include "EngineTestSupport.h"

#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tw::test;

namespace {

constexpr int kMemoryShortStatus = 252; // -4

struct LimitedRun {
    int status = -1;
    QByteArray output;
    QStringList left; // in the temporary folder once the run has ended
};

// printjob under `limit` (prlimit's option, "--as=N"), its temporary folder
// a fresh one.
LimitedRun runLimited(const QString &limit, const QStringList &job)
{
    QTemporaryDir temporary;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temporary.path());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("prlimit", QStringList{limit, builtProgram(PRINTJOB_BINARY)} + job);
    LimitedRun o;
    if (!process.waitForFinished(workWaitMs()))
        process.kill();
    process.waitForFinished();
    o.output = process.readAll();
    o.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1000 + process.exitCode();
    const auto left = [&] { return QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
    pollUntil([&] { return left().isEmpty(); }, 10000);
    o.left = left();
    return o;
}

// The megabytes the refusal says the job needs; 0 when it says none.
qint64 megabytesNeeded(const QByteArray &output)
{
    static const QRegularExpression needs(QStringLiteral("needs at least ([0-9]+) MB of"));
    return needs.match(QString::fromUtf8(output)).captured(1).toLongLong();
}

} // namespace

TEST(PrintjobMemory, ALimitRefusesWhatItCannotHoldAndAJobThatMeetsItSaysMemoryRanShort)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("document.pdf");
    writePdf(pdf, 2, [](QPainter &, QRect, int) {});
    ASSERT_TRUE(growPdf(pdf, 12 << 20));
    const QString photo = writePicture(dir, "photo.jpg", QSize(1600, 1200));
    // Small on disk, 4000 x 5000 pixels once decoded for the page: more than
    // what the check counts for a picture's file.
    const QString wide = writePicture(dir, "large.jpg", QSize(4000, 5000));
    QByteArray memo;
    for (int i = 0; i < 2000; ++i)
        memo += "Une ligne du mémo, 🙂 et encore une, numéro " + QByteArray::number(i) + ".\n";
    const QString memoFile = writeFile(dir, "memo.txt", memo);
    QByteArray cards;
    for (int i = 0; i < 40; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person" + QByteArray::number(i) + ";Ann;;;\r\nFN:Ann Person" +
            QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    const QString vcf = writeFile(dir, "people.vcf", cards);
    const QString mail = writeFile(dir, "mail.eml",
                                   "From: a@example.org\r\nTo: b@example.org\r\nSubject: Hello\r\n"
                                   "Content-Type: text/plain; charset=utf-8\r\n\r\nA short mail.\r\n");
    const QString output = dir.filePath("job.out");
    const struct {
        const char *kind;
        QStringList job;
        bool shortOfMemory; // the job just above the check's figure runs short of memory
    } cases[] = {
        {"a PDF document", {"--document", pdf}, false},
        {"a picture file", {photo}, false},
        {"a picture decoded larger than its file", {"--kind", "8", "--resolution", "600", "--photos", wide}, true},
        {"a memo", {"--memo", memoFile}, false},
        {"contacts", {"--contacts", vcf}, false},
        {"a mail", {"--mail", mail}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QStringList job =
            QStringList{"--output", output} + (c.job.contains("--kind") ? QStringList() : QStringList{"--kind", "4"}) + c.job;
        // The program loads in 100 MB of address space, and needs more for any job.
        const LimitedRun refused = runLimited("--as=" + QString::number(100 << 20), job);
        EXPECT_EQ(refused.status, kMemoryShortStatus) << refused.output.toStdString();
        EXPECT_TRUE(refused.output.contains("of address space")) << refused.output.toStdString();
        EXPECT_TRUE(refused.left.isEmpty()) << refused.left.join(' ').toStdString();
        const qint64 needed = megabytesNeeded(refused.output);
        ASSERT_GT(needed, 100) << refused.output.toStdString();

        const LimitedRun ran = runLimited("--as=" + QString::number((needed + 1) << 20), job);
        if (c.shortOfMemory || ran.status != 0) {
            EXPECT_EQ(ran.status, kMemoryShortStatus) << ran.output.toStdString();
            EXPECT_TRUE(ran.output.contains("printjob: memory ran short")) << ran.output.toStdString();
        }
        EXPECT_TRUE(ran.left.isEmpty()) << ran.left.join(' ').toStdString();
    }
}

TEST(PrintjobMemory, OtherLimitsAndTheWebEngineAreCheckedBeforeTheJobStarts)
{
    QTemporaryDir dir;
    const QString photo = writePicture(dir, "photo.jpg", QSize(1600, 1200));
    const QString page = writeFile(dir, "page.html", "<html><body><p>A page</p></body></html>");
    const struct {
        const char *limit;
        QStringList job;
        const char *says;
    } cases[] = {
        // A data limit below what the job's pages take.
        {"--data=16777216", {photo}, "of data ("},
        // The web engine's page process reserves far more address space than a
        // job's limit of a gigabyte holds.
        {"--as=1073741824", {"--document", page}, "the web engine that captures this job's pages needs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        const LimitedRun o = runLimited(c.limit, QStringList{"--output", dir.filePath("job.out"), "--kind", "4"} + c.job);
        EXPECT_EQ(o.status, kMemoryShortStatus) << o.output.toStdString();
        EXPECT_TRUE(o.output.contains(c.says)) << o.output.toStdString();
        EXPECT_TRUE(o.left.isEmpty()) << o.left.join(' ').toStdString();
    }
}
