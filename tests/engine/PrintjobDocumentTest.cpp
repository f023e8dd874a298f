// printjob --document with PDF files: passwords in any letters, and a file
// that another program changes while the job prints it.
#include "EngineTestSupport.h"
#include "TransportFakes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <future>

using namespace tw::test;

namespace {

// A PDF of `pages` A4 pages, each with a block of grain that does not
// compress: some megabytes for a few pages.
QString grainyPdf(const QTemporaryDir &dir, const QString &name, int pages)
{
    const QString path = dir.filePath(name);
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    uint32_t seed = 7;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        QImage grain(600, 600, QImage::Format_RGB32);
        for (int y = 0; y < grain.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(grain.scanLine(y));
            for (int x = 0; x < grain.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = qRgb(int(seed >> 24), int(seed >> 16) & 255, (page * 40) & 255);
            }
        }
        painter.drawImage(QRect(40, 40, 500, 500), grain);
        painter.fillRect(QRect(40, 600, 200, 100), Qt::black);
    }
    return painter.end() ? path : QString();
}

QString writeText(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() ? file.fileName() : QString();
}

QStringList documentJob(const QString &output, const QString &document)
{
    return {"--output", output, "--kind", "4", "--document", document, "--format", "603"};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PrintjobDocument, APasswordInOtherLettersPrintsTheDocument)
{
    // AES-256 takes its passwords as UTF-8: the right one, the user's or the
    // owner's, prints the pages of the plain document; a wrong one ends the
    // job before it connects.
    QTemporaryDir dir;
    const QString plain = grainyPdf(dir, "plain.pdf", 2), locked = dir.filePath("locked.pdf");
    ASSERT_FALSE(plain.isEmpty());
    QByteArray out;
    ASSERT_EQ(run("qpdf", {"--encrypt", "pässwörd", "пароль", "256", "--", plain, locked}, &out), 0) << out.toStdString();
    const QString output = dir.filePath("job.ps");
    ASSERT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), documentJob(output, plain), &out), 0) << out.toStdString();
    const std::vector<QImage> expected = renderWithGhostscript(contents(output), false);
    ASSERT_EQ(expected.size(), 2u);
    for (const char *password : {"pässwörd", "пароль"}) {
        SCOPED_TRACE(password);
        const QString file = writeText(dir, "password", QByteArray(password) + "\n");
        ASSERT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), documentJob(output, locked) + QStringList{"--password-file", file},
                      &out),
                  0)
            << out.toStdString();
        EXPECT_TRUE(renderWithGhostscript(contents(output), false) == expected);
    }
    const QString wrong = writeText(dir, "wrong", "пароли\n");
    EXPECT_EQ(
        run(tw::test::builtProgram(PRINTJOB_BINARY), documentJob(output, locked) + QStringList{"--password-file", wrong}, &out),
        2)
        << out.toStdString();
    EXPECT_TRUE(out.contains("locked document")) << out.toStdString();
}

TEST(PrintjobDocument, ADocumentCutShortWhileItPrintsFailsTheJob)
{
    // Another program cuts the PDF to a third once the printer has the
    // job's first bytes: the job stops and fails, naming the file (never a
    // signal, never pages of what the file became, never success).
    QTemporaryDir dir;
    const QString pdf = grainyPdf(dir, "long.pdf", 12);
    ASSERT_FALSE(pdf.isEmpty());
    LoopbackPrinter printer(LoopbackPrinter::Mode::Hold);
    QProcess job;
    job.setProcessChannelMode(QProcess::MergedChannels);
    job.start(tw::test::builtProgram(PRINTJOB_BINARY),
              {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4", "--document", pdf, "--format",
               "603"});
    ASSERT_TRUE(printer.waitForFirstBytes()) << job.readAll().toStdString();
    ASSERT_TRUE(QFile::resize(pdf, QFileInfo(pdf).size() / 3));
    printer.letGo();
    ASSERT_TRUE(job.waitForFinished(workWaitMs()));
    const QByteArray output = job.readAll();
    EXPECT_EQ(job.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(job.exitCode(), 250) << output.toStdString(); // -6
    EXPECT_TRUE(output.contains(pdf.toUtf8() + " changed while the job printed it")) << output.toStdString();
}

TEST(PrintjobDocument, ADocumentCutBeforeItsFirstPageSaysItChanged)
{
    // The job has counted the document's pages and reached its printer (an
    // LPR daemon that holds its first answer) when another program cuts the
    // document to a few bytes; the daemon then lets the job go on at once.
    // The job's first page finds no document to draw: it fails, saying that
    // the file changed while the job printed it, not that there was nothing
    // to print.
    QTemporaryDir dir;
    const QString pdf = grainyPdf(dir, "short.pdf", 3);
    ASSERT_FALSE(pdf.isEmpty());
    std::promise<void> reached, cut;
    std::shared_future<void> cutDone = cut.get_future().share();
    ScriptedPeer daemon([&](PeerConnection &c) {
        c.readLine();
        reached.set_value();
        cutDone.wait();
        for (QByteArray line = "\n"; !line.isEmpty(); line = c.readLine())
            c.write(QByteArray(1, '\0'));
    });
    QProcess job;
    job.setProcessChannelMode(QProcess::MergedChannels);
    job.start(tw::test::builtProgram(PRINTJOB_BINARY),
              {"--address", "127.0.0.1", "--port", QString::number(daemon.port()), "--lpr", "tw", "--kind", "4", "--document",
               pdf, "--format", "603"});
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::milliseconds(workWaitMs())), std::future_status::ready)
        << job.readAll().toStdString();
    ASSERT_TRUE(QFile::resize(pdf, 10));
    cut.set_value();
    ASSERT_TRUE(job.waitForFinished(workWaitMs()));
    const QByteArray output = job.readAll();
    EXPECT_EQ(job.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(job.exitCode(), 250) << output.toStdString(); // -6
    // The job's one reason: the change (the engine's log names the empty page).
    EXPECT_EQ(printjobReasons(output), QByteArrayList{"printjob: " + pdf.toUtf8() + " changed while the job printed it"})
        << output.toStdString();
}
