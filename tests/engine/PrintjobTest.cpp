// printjob from the command line: jobs to loopback printers and to output
// files, read back by Ghostscript, pdftoppm and our own checks.
#include "EngineTestSupport.h"

#include "support/ChildProcess.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

#include "platform/graphics/UIImage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw::test;

TEST(Printjob, TestPatternPrintsThroughGhostscript)
{
    LoopbackPrinter printer;
    QByteArray output;
    ASSERT_EQ(
        run(tw::test::builtProgram(PRINTJOB_BINARY),
            {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4", "--color", "--test-pattern"},
            &output),
        0)
        << output.toStdString();
    EXPECT_TRUE(output.contains("result 0"));
    const std::vector<QImage> pages = renderWithGhostscript(printer.waitForData(), true);
    ASSERT_EQ(pages.size(), 1u);
    const QImage &page = pages[0];
    // The pattern sits 60 pixels in from the top left: grey steps, then colour patches.
    for (int i = 0; i < 6; ++i) {
        const QRgb grey = page.pixel(260 + 200 * i, 260);
        EXPECT_NEAR(qRed(grey), 255 * i / 6, 2) << i;
        EXPECT_EQ(qRed(grey), qBlue(grey));
    }
    const QRgb colours[6] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),
                             qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 0)};
    for (int i = 0; i < 6; ++i) {
        const QRgb got = page.pixel(260 + 200 * i, 560);
        EXPECT_NEAR(qRed(got), qRed(colours[i]), 2) << i;
        EXPECT_NEAR(qGreen(got), qGreen(colours[i]), 2) << i;
        EXPECT_NEAR(qBlue(got), qBlue(colours[i]), 2) << i;
    }
    // Ten one-pixel lines, ten pixels apart, and a line of text below them.
    int lines = 0;
    for (int y = 755; y < 860; ++y)
        lines += qRed(page.pixel(700, y)) < 128;
    EXPECT_EQ(lines, 10);
    int ink = 0;
    for (int y = 905; y < 1000; ++y)
        for (int x = 160; x < 1000; ++x)
            ink += qRed(page.pixel(x, y)) < 128;
    EXPECT_GT(ink, 2000);
    // White elsewhere.
    EXPECT_EQ(page.pixel(2000, 3000), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(30, 30), qRgb(255, 255, 255));
}

TEST(Printjob, BadArgumentsShowUsage)
{
    for (const QStringList &args : {QStringList{"--address"}, QStringList{"--address", "127.0.0.1"},
                                    QStringList{"--address", "127.0.0.1", "--kind", "x", "--test-pattern"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "a.png"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--resolution", "2147483647"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--resolution", "0"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--resolution", "-300"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--copies", "0"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--copies", "-2"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--port", "0"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--port", "65536"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--port", "-9100"}}) {
        QByteArray output;
        EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), args, &output), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(output.contains("usage: printjob --address A")) << output.toStdString();
    }
}

TEST(Printjob, AnUnreachablePrinterExitsWithItsResultCode)
{
    QByteArray output;
    const int rc =
        run(tw::test::builtProgram(PRINTJOB_BINARY),
            {"--address", "127.0.0.1", "--port", QString::number(closedPort(PortRange::Raw)), "--test-pattern"}, &output);
    // -2 as an exit status.
    EXPECT_EQ(rc, 254) << output.toStdString();
}

TEST(Printjob, RawOutsideTheRawRangeAndOutputFileCarryTheSameStream)
{
    // A raw port outside 9000-9999 stays raw instead of turning into LPR.
    LoopbackPrinter printer(LoopbackPrinter::Mode::Capture, false);
    ASSERT_FALSE(printer.port() >= 9000 && printer.port() <= 9999);
    QByteArray output;
    ASSERT_EQ(
        run(tw::test::builtProgram(PRINTJOB_BINARY),
            {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "8", "--color", "--test-pattern"},
            &output),
        0)
        << output.toStdString();
    const QByteArray raw = printer.waitForData();
    EXPECT_TRUE(raw.startsWith("\x1b%-12345X")) << raw.left(40).toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("job.pcl");
    ASSERT_EQ(
        run(tw::test::builtProgram(PRINTJOB_BINARY), {"--output", path, "--kind", "8", "--color", "--test-pattern"}, &output), 0)
        << output.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), raw);

    // The ink-jet library writes through its own connection: no file for kind 3.
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), {"--output", path, "--kind", "3", "--test-pattern"}, &output), 2);
}

namespace {

// Starts a job to a printer that never reads, so that the job waits on one
// of its first pages (small pages fit in the connection's buffers), and
// answers its output up to the first "page N (...)", which comes once the
// job is connected and a page drawn.
QByteArray startJobWaitingOnItsFirstPage(QProcess &job, const LoopbackPrinter &printer, const QStringList &contentArguments)
{
    job.setProcessChannelMode(QProcess::MergedChannels);
    job.start(tw::test::builtProgram(PRINTJOB_BINARY),
              QStringList{"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "8", "--color",
                          "--resolution", "600"} +
                  contentArguments);
    QByteArray output;
    while (!output.contains("page ") && job.state() != QProcess::NotRunning && job.waitForReadyRead(workWaitMs()))
        output += job.readAll();
    return output;
}

// A plain 1600 x 1200 JPEG photo saved in the folder; empty when it cannot be.
QString savedPhoto(const QTemporaryDir &dir)
{
    const QString photo = dir.filePath("photo.jpg");
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(qRgb(40, 120, 200));
    return picture.save(photo, "JPEG", 90) ? photo : QString();
}

// The libraries mapped into a printjob process once its job has begun
// sending: the process waits on its first page while /proc/PID/maps is
// read, and is then ended.
QByteArray mapsOfRunningJob(const QStringList &contentArguments, rlim_t addressSpaceLimit = RLIM_INFINITY)
{
    LoopbackPrinter printer(LoopbackPrinter::Mode::NeverRead);
    QProcess job;
    job.setChildProcessModifier([addressSpaceLimit] {
        const rlimit limit{addressSpaceLimit, addressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
    });
    const QByteArray output = startJobWaitingOnItsFirstPage(job, printer, contentArguments);
    // A job that printjob hands on runs in its child, printjob-capture.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(job.processId()));
    const QByteArray child = children.open(QIODevice::ReadOnly) ? children.readAll().trimmed() : QByteArray();
    QFile maps(
        QStringLiteral("/proc/%1/maps").arg(child.isEmpty() ? QString::number(job.processId()) : QString::fromLatin1(child)));
    const QByteArray mapped = output.contains("page ") && maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    job.terminate();
    if (!job.waitForFinished(workWaitMs()))
        job.kill();
    job.waitForFinished();
    EXPECT_FALSE(mapped.isEmpty()) << "the job did not begin: " << output.toStdString();
    return mapped;
}

} // namespace

TEST(Printjob, UnderAnAddressSpaceLimitTheJobsThreadsShareTheMainHeap)
{
    // glibc's malloc gives a thread that allocates a heap of its own,
    // reserving 64 MB of address space at a time (a region that ends on a
    // 64 MB boundary, its unused part mapped without access). Near an
    // address-space limit no further heap can be reserved, and each
    // allocation of a thread whose heap is full asked for one in vain before
    // mapping the allocation alone: the job crawled. Under a limit the job's
    // threads (its picture's decoding, its lanes) keep to the main heap.
    QTemporaryDir dir;
    const QString photo = savedPhoto(dir);
    ASSERT_FALSE(photo.isEmpty());
    // A heap of a thread fills a 64 MB-aligned region with anonymous
    // mappings: the part in use, then the rest without access to the region's
    // end. (A thread's stack guard alone may end on such a boundary by chance.)
    const auto threadHeaps = [](const QByteArray &maps) {
        constexpr quint64 kHeapSize = quint64(64) << 20;
        int heaps = 0;
        quint64 usedFrom = 0, usedTo = 0; // the anonymous read-write mapping just before
        for (const QByteArray &line : maps.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 5)
                continue;
            const qsizetype dash = fields[0].indexOf('-');
            const quint64 start = fields[0].left(dash).toULongLong(nullptr, 16);
            const quint64 end = fields[0].mid(dash + 1).toULongLong(nullptr, 16);
            const bool anonymous = fields.size() == 5;
            if (anonymous && fields[1] == "---p" && end % kHeapSize == 0)
                heaps += start == end - kHeapSize || (usedTo == start && usedFrom == end - kHeapSize);
            const bool used = anonymous && fields[1] == "rw-p";
            usedFrom = used ? start : 0;
            usedTo = used ? end : 0;
        }
        return heaps;
    };
    EXPECT_GT(threadHeaps(mapsOfRunningJob({photo})), 0) << "no heap of a thread to be seen without a limit";
    EXPECT_EQ(threadHeaps(mapsOfRunningJob({photo}, rlim_t(8) << 30)), 0);
}

TEST(Printjob, PhotoAndDocumentJobsStartWithoutTheWebEngine)
{
    QTemporaryDir dir;
    const QString photo = savedPhoto(dir);
    ASSERT_FALSE(photo.isEmpty());
    for (const QStringList &content : {QStringList{photo}, QStringList{"--photos", photo}}) {
        const QByteArray maps = mapsOfRunningJob(content);
        EXPECT_TRUE(maps.contains("libQt6Gui")) << content.join(' ').toStdString();
        EXPECT_FALSE(maps.contains("libQt6WebEngineCore")) << content.join(' ').toStdString();
        EXPECT_FALSE(maps.contains("libQt6Quick")) << content.join(' ').toStdString();
        EXPECT_FALSE(maps.contains("libpoppler")) << content.join(' ').toStdString();
        // Nor the network stack: HTTP and DNS-SD load only for the jobs that use them.
        EXPECT_FALSE(maps.contains("libQt6Network")) << content.join(' ').toStdString();
        EXPECT_FALSE(maps.contains("libavahi")) << content.join(' ').toStdString();
    }
    // The same picture as a document, and a PDF document, are read by
    // printjob itself; a PDF loads the PDF reader when it is opened.
    EXPECT_FALSE(mapsOfRunningJob({"--document", photo}).contains("libQt6WebEngineCore"));
    const QString pdf = dir.filePath("document.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 2000, 2000), QColor(40, 120, 200));
    }
    const QByteArray pdfMaps = mapsOfRunningJob({"--document", pdf});
    EXPECT_TRUE(pdfMaps.contains("libpoppler"));
    EXPECT_FALSE(pdfMaps.contains("libQt6WebEngineCore"));
    // Any other document goes through a web view, in the program that loads
    // the web engine.
    const QString html = dir.filePath("page.html");
    QFile page(html);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body style='background:#2878c8'><p>A page</p></body></html>");
    page.close();
    EXPECT_TRUE(mapsOfRunningJob({"--document", html}).contains("libQt6WebEngineCore"));
}

namespace {

// A vCard file of `count` people with addresses, one a page in format 101.
QString savedContacts(const QTemporaryDir &dir, int count)
{
    QByteArray cards;
    for (int i = 0; i < count; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person" + QByteArray::number(i) + ";Ann;;;\r\nFN:Ann Person" +
            QByteArray::number(i) + "\r\nADR;TYPE=HOME:;;" + QByteArray::number(i) +
            " High Street;Town;;12345;Land\r\nEND:VCARD\r\n";
    QFile file(dir.filePath("people.vcf"));
    return file.open(QIODevice::WriteOnly) && file.write(cards) == cards.size() ? file.fileName() : QString();
}

} // namespace

TEST(Printjob, AJobEndedByASignalIsCancelledAndRemovesItsPrivateHome)
{
    // The job waits on its first page, its private home (in the temporary
    // folder it is given) holding what it stores, until the signal comes:
    // the job is cancelled (a contacts job one a page must not draw a page
    // from a store already removed), says so, removes its home and ends by
    // the signal. A job ended by SIGKILL, as by a crash, runs nothing of its
    // own: what it leaves is removed once it has ended.
    QTemporaryDir dir;
    const QString photo = savedPhoto(dir), people = savedContacts(dir, 400);
    ASSERT_FALSE(photo.isEmpty());
    ASSERT_FALSE(people.isEmpty());
    const struct {
        int signal;
        QStringList content;
    } cases[] = {
        {SIGTERM, {"--photos", photo}},
        {SIGINT, {"--photos", photo}},
        {SIGINT, {"--contacts", people, "--format", "101"}},
        {SIGHUP, {"--contacts", people, "--format", "101"}},
        {SIGKILL, {"--contacts", people, "--format", "101"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signal);
        SCOPED_TRACE(c.content.join(' ').toStdString());
        QTemporaryDir temporary;
        const auto homes = [&] { return QDir(temporary.path()).entryList({"printjob-*"}, QDir::Dirs); };
        LoopbackPrinter printer(LoopbackPrinter::Mode::NeverRead);
        QProcess job;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temporary.path());
        job.setProcessEnvironment(environment);
        QByteArray output = startJobWaitingOnItsFirstPage(job, printer, c.content);
        ASSERT_TRUE(output.contains("page ")) << output.toStdString();
        EXPECT_EQ(homes().size(), 1);
        kill(pid_t(job.processId()), c.signal);
        ASSERT_TRUE(job.waitForFinished(workWaitMs()));
        output += job.readAll();
        EXPECT_EQ(job.exitStatus(), QProcess::CrashExit);
        if (c.signal == SIGKILL) {
            // Removed by the process that outlives the job.
            pollUntil([&] { return homes().isEmpty(); });
            EXPECT_TRUE(homes().isEmpty()) << homes().join(' ').toStdString();
            continue;
        }
        EXPECT_TRUE(output.contains("result -1\n") && output.contains("printjob: cancelled")) << output.toStdString();
        EXPECT_FALSE(output.contains("nothing to print")) << output.toStdString();
        EXPECT_TRUE(homes().isEmpty()) << homes().join(' ').toStdString();
    }
}

namespace {

// Bytes the process has read so far, its libraries and fonts included.
qint64 bytesRead(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

} // namespace

// A cancel while the cards of a large vCard file (the most a file may hold)
// are read ends the job at the next card, long before the cards could all
// be read, let alone stored: the job says it was cancelled, never tries its
// printer, ends by the signal, and its private home is gone as it ends.
TEST(Printjob, ACancelDuringALargeContactsImportEndsItAndLeavesNothing)
{
    QTemporaryDir dir;
    QByteArray cards;
    for (int i = 0; i < 100000; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person" + QByteArray::number(i) + ";Ann;;;\r\nFN:Ann Person" +
            QByteArray::number(i) + "\r\nTEL:+1 555 " + QByteArray::number(i) + "\r\nADR;TYPE=HOME:;;" + QByteArray::number(i) +
            " High Street;Town;;12345;Land\r\nNOTE:" + QByteArray(400, 'n') + "\r\nEND:VCARD\r\n";
    const QString people = writeFile(dir, "people.vcf", cards);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir temporary;
        const auto homes = [&] { return QDir(temporary.path()).entryList({"printjob-*"}, QDir::Dirs); };
        QProcess job;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temporary.path());
        job.setProcessEnvironment(environment);
        job.setProcessChannelMode(QProcess::MergedChannels);
        // A job that got as far as its printer would say so: nothing listens there.
        job.start(tw::test::builtProgram(PRINTJOB_BINARY),
                  {"--address", "127.0.0.1", "--port", QString::number(closedPort()), "--kind", "4", "--contacts", people,
                   "--format", "101"});
        ASSERT_TRUE(job.waitForStarted(waitLimitMs(kEndWaitMs)));
        // Once the file has been read whole, its cards are being read.
        ASSERT_TRUE(pollUntil([&] { return bytesRead(job.processId()) >= cards.size(); })) << job.readAll().toStdString();
        kill(pid_t(job.processId()), signal);
        ASSERT_TRUE(job.waitForFinished(waitLimitMs(kEndWaitMs)));
        const QByteArray output = job.readAll();
        EXPECT_EQ(job.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(output.contains("printjob: cancelled")) << output.toStdString();
        EXPECT_FALSE(output.contains("result ")) << output.toStdString();
        EXPECT_TRUE(homes().isEmpty()) << homes().join(' ').toStdString();
    }
}

namespace {

// A PNG of width x height one-bit grey pixels, all black: small on disk,
// far past what a page may decode once drawn in 32-bit colour.
QByteArray hugePng(int width, int height)
{
    const auto crc = [](const QByteArray &bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            c ^= uint8_t(byte);
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    const auto bigEndian = [](uint32_t v) {
        const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        return bigEndian(uint32_t(data.size())) + body + bigEndian(crc(body));
    };
    const QByteArray header = bigEndian(uint32_t(width)) + bigEndian(uint32_t(height)) + QByteArray("\x01\x00\x00\x00\x00", 5);
    const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(rows, 9).mid(4)) +
        chunk("IEND", QByteArray());
}

} // namespace

TEST(Printjob, AWebJobEndedByASignalIsCancelledAsOthersAre)
{
    // A web page prints through printjob-capture. A script's "&" starts a
    // job with SIGINT and SIGQUIT ignored; sent on purpose, they end it all
    // the same, as they end every other job, and SIGTERM too: the job is
    // cancelled, says so, ends by the signal and leaves nothing behind.
    QTemporaryDir dir;
    const QString page = writeFile(dir, "page.html", "<html><body style='background:#2878c8'><p>A page</p></body></html>");
    const struct {
        int signal;
        bool startedIgnoringIt;
    } cases[] = {{SIGINT, true}, {SIGQUIT, true}, {SIGTERM, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signal);
        QTemporaryDir temporary;
        LoopbackPrinter printer(LoopbackPrinter::Mode::NeverRead);
        QProcess job;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temporary.path());
        job.setProcessEnvironment(environment);
        if (c.startedIgnoringIt)
            job.setChildProcessModifier([] {
                std::signal(SIGINT, SIG_IGN);
                std::signal(SIGQUIT, SIG_IGN);
            });
        QByteArray output = startJobWaitingOnItsFirstPage(job, printer, {"--document", page});
        ASSERT_TRUE(output.contains("page ")) << output.toStdString();
        kill(pid_t(job.processId()), c.signal);
        ASSERT_TRUE(job.waitForFinished(workWaitMs()));
        output += job.readAll();
        EXPECT_EQ(job.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(output.contains("result -1\n") && output.contains("printjob: cancelled")) << output.toStdString();
        EXPECT_TRUE(QDir(temporary.path()).isEmpty()) << QDir(temporary.path()).entryList().join(' ').toStdString();
    }
}

TEST(Printjob, NothingStaysInTheTemporaryFolderOfAJobKilledOrOfAnyWithoutARuntimeFolder)
{
    // Without XDG_RUNTIME_DIR, Qt makes a runtime folder as the application
    // starts: the run's own, which goes with it. A web job killed (SIGKILL)
    // while it prints leaves printjob-capture cancelling, which may write in
    // the run's folder until it ends: the folder goes once both have ended.
    QTemporaryDir dir;
    const QString page = writeFile(dir, "page.html", "<html><body><p>A page</p></body></html>");
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "a web job killed" : "a job without a runtime folder");
        QTemporaryDir temporary;
        const auto left = [&] {
            return QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        LoopbackPrinter printer(LoopbackPrinter::Mode::NeverRead);
        QProcess job;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temporary.path());
        environment.remove("XDG_RUNTIME_DIR");
        job.setProcessEnvironment(environment);
        if (!web) {
            job.start(tw::test::builtProgram(PRINTJOB_BINARY),
                      {"--output", dir.filePath("job.ps"), "--kind", "4", "--test-pattern"});
            ASSERT_TRUE(job.waitForFinished(workWaitMs()));
            EXPECT_EQ(job.exitCode(), 0) << job.readAll().toStdString();
        } else {
            const QByteArray output = startJobWaitingOnItsFirstPage(job, printer, {"--document", page});
            ASSERT_TRUE(output.contains("page ")) << output.toStdString();
            QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(job.processId()));
            ASSERT_TRUE(children.open(QIODevice::ReadOnly));
            const QString capture = QStringLiteral("/proc/") + QString::fromLatin1(children.readAll().trimmed());
            kill(pid_t(job.processId()), SIGKILL);
            ASSERT_TRUE(job.waitForFinished(workWaitMs()));
            pollUntil([&] { return !QFileInfo::exists(capture); });
            ASSERT_FALSE(QFileInfo::exists(capture)) << "the capture did not end";
        }
        pollUntil([&] { return left().isEmpty(); });
        EXPECT_TRUE(left().isEmpty()) << left().join(' ').toStdString();
    }
}

TEST(Printjob, RefusesWhatItCannotPrintBeforeConnecting)
{
    // Each job goes to a closed port: refused, it exits with 2; one that
    // passes its checks fails to connect instead (-2, exit status 254).
    QTemporaryDir dir;
    const QString good = writePicture(dir, "good.jpg", QSize(400, 300));
    const QString tall = writePicture(dir, "tall.jpg", QSize(300, 400));
    const QString huge = writeFile(dir, "huge.png", hugePng(20000, 20000));
    const QString text = writeFile(dir, "text.jpg", "not a picture\n");
    const QString empty = writeFile(dir, "empty.vcf", "");
    const QString emptyMemo = writeFile(dir, "empty.txt", "");
    const QString blankMemo = writeFile(dir, "blank.txt", QByteArray("\xef\xbb\xbf \r\n\t\n"));
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString document = writeFile(dir, "document.pdf", "%PDF-1.4\n");
    // 40 MB of text: more than a memo note holds once stored as UTF-16.
    const QString longMemo = writeFile(dir, "long.txt", QByteArray("Forty megabytes of memo. ").repeated((40 << 20) / 25));
    const QString noAddress = writeFile(dir, "names.vcf",
                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\n"
                                        "N:Lovelace;Ada;;;\r\nTEL:+44 20 7946 0000\r\nEND:VCARD\r\n");
    const struct {
        QStringList job;
        int status;
        const char *message;
    } cases[] = {
        {{good, huge, good}, 2, "cannot decode the image"},
        {{good, text}, 2, "cannot decode the image"},
        {{"--photos", good, huge}, 2, "cannot decode the image"},
        {{"--card", "Hello", huge}, 2, "cannot decode the image"},
        {{"--contacts", empty}, 2, "no contact"},
        // Empty contents refuse as empty contacts do: a memo with no text, a
        // mail file without a header field.
        {{"--memo", emptyMemo}, 2, "holds no text to print"},
        {{"--memo", blankMemo}, 2, "holds no text to print"},
        {{"--mail", empty}, 2, "holds no mail"},
        {{"--mail", good}, 2, "holds no mail"},
        // Anything but a regular file is refused before it is opened (a
        // FIFO would block the open until something writes into it).
        {{fifo}, 2, "is not a regular file"},
        {{"--photos", good, fifo}, 2, "is not a regular file"},
        {{"--contacts", fifo}, 2, "is not a regular file"},
        {{"--memo", fifo}, 2, "is not a regular file"},
        {{"--mail", fifo}, 2, "is not a regular file"},
        {{"--memo", dir.path()}, 2, "is not a regular file"},
        {{"--document", document, "--password-file", fifo}, 2, "is not a regular file"},
        {{"--memo", longMemo}, 2, "is too long for a memo"},
        {{"--contacts", noAddress, "--format", "102"}, 2, "postal address"},
        {{"--contacts", noAddress, "--format", "100"}, 254, ""},
        // Borderless layouts turn the page for a wide picture, which PCL cannot.
        {{"--kind", "8", "--photos", "--format", "300", good}, 2, "cannot do"},
        {{"--kind", "8", "--photos", "--format", "300", tall}, 254, ""},
        {{"--kind", "8", "--card", "Hello", "--format", "507", good}, 2, "cannot do"},
        {{"--kind", "9", "--photos", "--format", "300", good}, 254, ""},
        {{"--kind", "4", "--photos", "--format", "300", good}, 254, ""},
        {{good, tall}, 254, ""},
        // A kind whose encoder places its pages at one resolution takes no
        // other; one that names the resolution to the printer takes any.
        {{"--kind", "3", "--resolution", "300", good}, 2, "places its pages at 360 dpi"},
        {{"--kind", "100", "--resolution", "300", good}, 2, "places its pages at 72 dpi"},
        {{"--kind", "4", "--resolution", "300", good}, 254, ""},
        {{"--kind", "8", "--resolution", "600", good}, 254, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.job.join(' ').toStdString());
        QByteArray output;
        EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                      QStringList{"--address", "127.0.0.1", "--port", QString::number(closedPort(PortRange::Raw))} + c.job,
                      &output),
                  c.status)
            << output.toStdString();
        EXPECT_TRUE(output.contains(c.message)) << output.toStdString();
    }
}

TEST(Printjob, AFileOverTheSizeLimitIsRefusedBeforeConnecting)
{
    // A picture or PDF larger than a job reads (1024 MB) is refused with
    // that reason before the job connects: the printer sees no connection.
    // The files begin as a real picture and document and go on as holes,
    // which take no room on the disk.
    QTemporaryDir dir;
    const qint64 over = (qint64(1) << 30) + 1;
    const auto grown = [&](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(over)) << path.toStdString();
        return path;
    };
    const QString jpeg = grown(writePicture(dir, "huge.jpg", QSize(400, 300)));
    const QString pdf = grown(writeFile(dir, "huge.pdf", topThirdBlackPdf()));
    const QStringList jobs[] = {{jpeg}, {"--photos", jpeg}, {"--document", jpeg}, {"--document", pdf}};
    for (const QStringList &job : jobs) {
        SCOPED_TRACE(job.join(' ').toStdString());
        const int printer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(printer, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(listen(printer, 4), 0);
        ASSERT_EQ(getsockname(printer, reinterpret_cast<sockaddr *>(&address), &length), 0);
        QByteArray output;
        EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                      QStringList{"--address", "127.0.0.1", "--port", QString::number(ntohs(address.sin_port))} + job, &output),
                  2)
            << output.toStdString();
        EXPECT_TRUE(output.contains("is larger than 1024 MB")) << output.toStdString();
        EXPECT_LT(accept(printer, nullptr, nullptr), 0) << "the job connected";
        close(printer);
    }
}

// PostScript pages are placed at 300 dpi: a job that asks for another
// resolution is refused (at 600 dpi only the lower left quarter of the page
// would be on the paper), and a picture drawn at 300 dpi lies whole on the
// A4 paper, its bounding box (Ghostscript's) filling the paper inside the
// margins, whether or not the job names the resolution.
TEST(Printjob, APostScriptPageLiesWholeOnThePaper)
{
    QTemporaryDir dir;
    const QString picture = writePicture(dir, "a4.jpg", QSize(1050, 1485));
    const QString job = dir.filePath("job.ps");
    QByteArray refusal;
    EXPECT_EQ(
        run(tw::test::builtProgram(PRINTJOB_BINARY), {"--output", job, "--kind", "4", "--resolution", "600", picture}, &refusal),
        2);
    EXPECT_TRUE(refusal.contains("printjob: the encoder of kind 4 (PS) places its pages at 300 dpi; drawn at 600 dpi they "
                                 "would print 2 times their size"))
        << refusal.toStdString();
    EXPECT_FALSE(QFile::exists(job));
    for (const QStringList &resolution : {QStringList{}, QStringList{"--resolution", "300"}}) {
        SCOPED_TRACE(resolution.join(' ').toStdString());
        QByteArray log;
        ASSERT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                      QStringList{"--output", job, "--kind", "4"} + resolution + QStringList{picture}, &log),
                  0)
            << log.toStdString();
        QByteArray box;
        ASSERT_EQ(run(QStringLiteral("gs"), {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=bbox", job}, &box), 0);
        const qsizetype at = box.indexOf("%%HiResBoundingBox:");
        ASSERT_GE(at, 0) << box.toStdString();
        const QList<QByteArray> edges = box.mid(at + 19, box.indexOf('\n', at) - at - 19).simplified().split(' ');
        ASSERT_EQ(edges.size(), 4) << box.toStdString();
        const double left = edges[0].toDouble(), bottom = edges[1].toDouble(), right = edges[2].toDouble(),
                     top = edges[3].toDouble();
        EXPECT_GT(left, 0);
        EXPECT_GT(bottom, 0);
        EXPECT_LT(right, 595);
        EXPECT_LT(top, 842);
        EXPECT_GT(right - left, 500) << box.toStdString();
        EXPECT_GT(top - bottom, 700) << box.toStdString();
    }
}

// Contacts on A7 (paper 13) print their records in every contact layout:
// Ghostscript shows the text on the page.
TEST(Printjob, ContactsOnA7PrintTheirRecords)
{
    QTemporaryDir dir;
    const QString vcf = writeFile(dir, "people.vcf",
                                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada;;;\r\nTEL:+44 20 7946 0000\r\n"
                                  "ADR:;;12 St James Sq;London;;SW1Y 4JH;UK\r\nEND:VCARD\r\n");
    for (const char *format : {"100", "101", "102", "103"}) {
        SCOPED_TRACE(format);
        const QString out = dir.filePath(QStringLiteral("a7-%1.ps").arg(QLatin1StringView(format)));
        QByteArray output;
        ASSERT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                      {"--output", out, "--kind", "4", "--paper", "13", "--contacts", vcf, "--format", format}, &output),
                  0)
            << output.toStdString();
        const std::vector<QImage> pages = renderWithGhostscript(readFile(out), false);
        ASSERT_EQ(pages.size(), 1u);
        int ink = 0;
        for (int y = 0; y < pages[0].height(); ++y)
            for (int x = 0; x < pages[0].width(); ++x)
                ink += qGray(pages[0].pixel(x, y)) < 128;
        EXPECT_GT(ink, 500);
    }
}

TEST(Printjob, AMailJobLeavesNoTemporaryFilesHoweverItEnds)
{
    // A mail's attachment is saved in the run's home, among the temporary
    // files of the run and of its web engine: none stays behind, whether
    // the job prints, is refused, or its web engine cannot start.
    QTemporaryDir dir, temporary;
    const QString eml = writeFile(dir, "mail.eml",
                                  "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nbody\r\n"
                                  "--b\r\nContent-Type: text/plain; name=a.txt\r\n\r\nattached text\r\n"
                                  "--b\r\nContent-Type: application/zip; name=b.zip\r\n\r\nPK\r\n--b--\r\n");
    const struct {
        const char *name;
        const char *attachment;
        QString helper; // where the web engine looks for its helper program, or empty
        int status; // -1: any failure
    } cases[] = {
        {"printed", "1", {}, 0},
        {"refused", "2", {}, 2},
        {"no web engine", "1", dir.filePath("missing"), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        if (!c.helper.isEmpty())
            environment.insert(QStringLiteral("QTWEBENGINEPROCESS_PATH"), c.helper);
        QProcess job;
        job.setProcessEnvironment(environment);
        job.setProcessChannelMode(QProcess::MergedChannels);
        job.start(tw::test::builtProgram(PRINTJOB_BINARY),
                  {"--output", dir.filePath("mail.ps"), "--kind", "4", "--mail", eml, "--attachment", c.attachment});
        ASSERT_TRUE(job.waitForFinished(workWaitMs()));
        const bool succeeded = job.exitStatus() == QProcess::NormalExit && job.exitCode() == 0;
        if (c.status >= 0)
            EXPECT_EQ(job.exitCode(), c.status) << job.readAll().toStdString();
        else
            EXPECT_FALSE(succeeded);
        EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

TEST(Printjob, KeepsOutOfTheApplicationsHome)
{
    // Without TIDEWREN_HOME a run keeps its image store in a home of its own:
    // the application's picked photos stay as they are, and nothing is added.
    QTemporaryDir dir;
    const QString photo = writePicture(dir, "photo.jpg", QSize(400, 300));
    const QString images = dir.filePath("data/tidewren/Library/Preferences/Images");
    ASSERT_TRUE(QDir().mkpath(images));
    const QString planted = writeFile(dir, "data/tidewren/Library/Preferences/Images/00000000.jpg", "picked\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TIDEWREN_HOME"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath("data"));
    for (const QStringList &content :
         {QStringList{"--photos", photo}, QStringList{"--card", "Hello", photo}, QStringList{"--calendar", "2024-02", photo}}) {
        SCOPED_TRACE(content.join(' ').toStdString());
        QProcess job;
        job.setProcessEnvironment(environment);
        job.setProcessChannelMode(QProcess::MergedChannels);
        job.start(tw::test::builtProgram(PRINTJOB_BINARY),
                  QStringList{"--output", dir.filePath("job.ps"), "--kind", "4"} + content);
        ASSERT_TRUE(job.waitForFinished(workWaitMs()));
        EXPECT_EQ(job.exitCode(), 0) << job.readAll().toStdString();
        EXPECT_EQ(QDir(images).entryList(QDir::Files), QStringList{"00000000.jpg"});
        QFile kept(planted);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "picked\n");
    }
}

TEST(Printjob, OutputMakesANewFilePrivateAndLeavesOtherFilesModesAlone)
{
    QTemporaryDir dir;
    const QStringList job{"--kind", "8", "--test-pattern"};
    const auto mode = [](const QString &path) {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    // A new file is the user's alone.
    const QString fresh = dir.filePath("fresh.pcl");
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), QStringList{"--output", fresh} + job), 0);
    EXPECT_EQ(mode(fresh), 0600u);
    // An existing one is emptied and written, its mode kept.
    const QString shared = writeFile(dir, "shared.pcl", QByteArray(100000, 'x'));
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 0644), 0);
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), QStringList{"--output", shared} + job), 0);
    EXPECT_EQ(mode(shared), 0644u);
    QFile a(fresh), b(shared);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    // A device it may write is written as it is.
    const unsigned nullMode = mode(QStringLiteral("/dev/null"));
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), QStringList{"--output", "/dev/null"} + job), 0);
    EXPECT_EQ(mode(QStringLiteral("/dev/null")), nullMode);
    // Anything else is refused before the job starts.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &other : {fifo, dir.path()}) {
        QByteArray output;
        EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), QStringList{"--output", other} + job, &output), 2)
            << other.toStdString();
        EXPECT_TRUE(output.contains("neither a file nor a device")) << output.toStdString();
    }
    EXPECT_EQ(mode(fifo), 0600u);
}

namespace {

// printjob's peak resident size in megabytes for the arguments; -1 when it
// did not exit with `status`. The job runs on one processor: it draws in as
// many lanes as the machine's load leaves free, each holding its bands, so
// that two jobs compared run alike only on a set number of processors.
double peakMegabytes(const QStringList &arguments, int status = 0)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int cpu = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &allowed))
            ++cpu;
    }
    const ChildExit child = runChild(
        QStringList{"/usr/bin/taskset", "-c", QString::number(cpu), tw::test::builtProgram(PRINTJOB_BINARY)} + arguments);
    return child.exitCode() == status ? child.peakMegabytes() : -1;
}

double megabytesOf(const QString &file) { return double(QFileInfo(file).size()) / (1 << 20); }

} // namespace

TEST(Printjob, ADocumentIsHeldOnce)
{
    // A PDF of 128 MB (one page, and a stream of as many random bytes that
    // nothing uses): the job holds the document's bytes once, and a
    // working set that does not grow with it.
    QTemporaryDir dir;
    const QString pdf = writeFile(dir, "large.pdf", topThirdBlackPdf());
    ASSERT_TRUE(growPdf(pdf, qint64(128) << 20));
    const double peak = peakMegabytes({"--output", dir.filePath("job.ps"), "--kind", "4", "--document", pdf});
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, megabytesOf(pdf) + 80) << peak << " MB for a document of " << megabytesOf(pdf);
}

TEST(Printjob, AMemoOfOneLongParagraphTakesASmallMultipleOfItsText)
{
    // Four million emoji in one paragraph (16 MB), read, stored and laid
    // out before the job connects; this one's printer is a closed port (exit
    // status 254).
    QTemporaryDir dir;
    const QString memo = writeFile(dir, "emoji.txt", QStringLiteral("\U0001F600").toUtf8().repeated(1 << 22));
    const double peak = peakMegabytes(
        {"--address", "127.0.0.1", "--port", QString::number(closedPort(PortRange::Raw)), "--kind", "8", "--memo", memo}, 254);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 5 * megabytesOf(memo)) << peak << " MB for a memo of " << megabytesOf(memo);
}

TEST(Printjob, PeakMemoryStaysFlatWhateverTheNumberOfPictures)
{
    // A job holds the pictures of the page it prints and of the next one:
    // twelve pictures cost what four do, within one decoded picture (the
    // peak moves by some megabytes from run to run with the threads'
    // timing; a picture kept past its page would add eight).
    QTemporaryDir dir;
    QStringList pictures;
    for (int i = 0; i < 12; ++i) {
        QImage picture(3000 + 8 * i, 2000, QImage::Format_RGB32);
        picture.fill(qRgb(20 * i, 120, 200));
        pictures << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        ASSERT_TRUE(picture.save(pictures.last(), "JPEG", 90));
    }
    for (const QStringList &road : {QStringList{}, QStringList{"--photos"}}) {
        SCOPED_TRACE(road.join(' ').toStdString());
        const QStringList job = QStringList{"--output", dir.filePath("job.pcl"), "--kind", "8", "--color"} + road;
        const double four = peakMegabytes(job + pictures.mid(0, 4)), twelve = peakMegabytes(job + pictures);
        ASSERT_GT(four, 0);
        ASSERT_GT(twelve, 0);
        const double picture = 3000.0 * 2000 * 4 / (1 << 20);
        EXPECT_LT(twelve, four + picture) << four << " MB for four pictures, " << twelve << " for twelve";
    }
}

namespace {

constexpr QSize kGrainySize(3000, 2000);

// A photo-like picture (6 megapixels unless told): gradients with grain, so
// that every band of the page differs from the next.
QImage grainyPicture(QSize size = kGrainySize)
{
    QImage picture(size, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28);
            row[x] = qRgb((x / 16 + grain) & 255, (y / 12 + grain) & 255, ((x + y) / 28) & 255);
        }
    }
    return picture;
}

// A grainy picture of the size as a JPEG file in the folder (quality 90).
QString writeGrainyJpeg(const QTemporaryDir &dir, const QString &name, QSize size = kGrainySize)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(grainyPicture(size).save(path, "JPEG", 90));
    return path;
}

QByteArray printedBytes(const QStringList &job, const QString &picture, const QString &output)
{
    QByteArray log;
    if (run(tw::test::builtProgram(PRINTJOB_BINARY), QStringList{"--output", output} + job + QStringList{picture}, &log) != 0)
        return "printjob failed: " + log;
    QFile file(output);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("no output");
}

} // namespace

TEST(Printjob, APictureDrawnWhileItDecodesPrintsAsTheWholePictureDoes)
{
    // A JPEG's bands are drawn as its rows come; the same pixels as a PNG
    // are drawn only once whole. Drawn larger than stored, both print the
    // decoded pixels as they are, so the jobs' bytes must be the same; a
    // band drawn before the rows it reads, or after they were let go, would
    // print what was there before.
    QTemporaryDir dir;
    const QString jpegPath = writeGrainyJpeg(dir, "photo.jpg"), turnedPath = dir.filePath("turned.jpg");
    // Half as large, drawn larger than stored on a page of 300 dpi.
    const QString smallPath = writeGrainyJpeg(dir, "small.jpg", QSize(1500, 1000));
    {
        // Stored on its side: shown turned, whole once decoded.
        const QByteArray sideways = tw::setJPEGOrientationTag(readFile(jpegPath), 6);
        QFile turned(turnedPath);
        ASSERT_TRUE(turned.open(QIODevice::WriteOnly) && turned.write(sideways) == sideways.size());
    }
    struct Case {
        const char *name;
        QString jpeg;
        QStringList job;
    };
    const Case cases[] = {
        {"PCL colour", jpegPath, {"--kind", "8", "--color", "--resolution", "600"}},
        {"PCL grey", jpegPath, {"--kind", "8", "--resolution", "600"}},
        {"PCL colour, a turned picture", turnedPath, {"--kind", "8", "--color", "--resolution", "600"}},
        // This model takes A4 long edge first: its upright page is drawn in
        // strips across the picture, not in bands down it.
        {"ESC/Page-S colour on a paper fed sideways",
         smallPath,
         {"--kind", "11", "--color", "--param", "oKarun Model Name=EPSON LP-S5000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString png = dir.filePath("decoded.png"); // quality 100: stored, not compressed
        ASSERT_TRUE(tw::UIImage::imageWithContentsOfFile(c.jpeg).uprightImage().save(png, "PNG", 100));
        const QByteArray whole = printedBytes(c.job, png, dir.filePath("whole.out"));
        ASSERT_GT(whole.size(), 1 << 20) << whole.left(200).toStdString();
        for (int round = 0; round < 2; ++round)
            EXPECT_TRUE(printedBytes(c.job, c.jpeg, dir.filePath("streamed.out")) == whole) << "round " << round;
    }
}

TEST(Printjob, BandsDownAnUprightPageHoldOnlyAFewRowsOfThePicture)
{
    // Bands down an upright page hold a few bands' rows of the picture at
    // once; a turned page, drawn in strips across it, holds it whole.
    QTemporaryDir dir;
    const QString jpegPath = writeGrainyJpeg(dir, "photo.jpg");
    const QStringList job{"--output", dir.filePath("memory.out"), "--kind", "8", "--color", "--resolution", "600", jpegPath};
    const double inBands = peakMegabytes(job), whole = peakMegabytes(job + QStringList{"--orientation", "1"});
    ASSERT_GT(inBands, 0);
    ASSERT_GT(whole, 0);
    EXPECT_LT(inBands, whole - 3000.0 * 2000 * 4 / (1 << 20) / 2) << inBands << " MB in bands, " << whole << " whole";
}

TEST(Printjob, APictureThatStopsDecodingPartwayFailsTheJob)
{
    // A file cut short, or one whose data meets a marker partway, would
    // print its top and a grey rest: the job fails instead (-6, exit status
    // 250), in the plain and in the rendered photo layout alike. Extraneous
    // bytes before a marker are only a warning: that picture prints as the
    // clean file does.
    QTemporaryDir dir;
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && grainyPicture().save(&buffer, "JPEG", 90));
    }
    qsizetype middle = jpeg.size() / 2;
    while (uint8_t(jpeg[middle - 1]) == 0xFF)
        ++middle;
    const QByteArray duplicateFrame("\xFF\xC0\x00\x05\x08\x00", 6);
    const QString clean = writeFile(dir, "clean.jpg", jpeg);
    const QString cut = writeFile(dir, "cut.jpg", jpeg.left(jpeg.size() * 6 / 10));
    const QString corrupt = writeFile(dir, "corrupt.jpg", jpeg.left(middle) + duplicateFrame + jpeg.mid(middle));
    const QString extraneous = writeFile(dir, "extraneous.jpg", jpeg.chopped(2) + QByteArray("\x12\x34\x56", 3) + jpeg.right(2));
    for (const QStringList &road : {QStringList{}, QStringList{"--photos"}}) {
        const QStringList job = QStringList{"--kind", "8", "--color"} + road;
        for (const QString &broken : {cut, corrupt}) {
            SCOPED_TRACE((road.join(' ') + ' ' + QFileInfo(broken).fileName()).toStdString());
            QByteArray log;
            EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                          QStringList{"--output", dir.filePath("broken.out")} + job + QStringList{broken}, &log),
                      250)
                << log.toStdString();
            EXPECT_TRUE(log.contains("does not decode whole")) << log.toStdString();
        }
        SCOPED_TRACE((road.join(' ') + " extraneous bytes").toStdString());
        const QByteArray printed = printedBytes(job, clean, dir.filePath("clean.out"));
        ASSERT_GT(printed.size(), 1 << 16) << printed.left(200).toStdString();
        EXPECT_TRUE(printedBytes(job, extraneous, dir.filePath("extraneous.out")) == printed);
    }
}

namespace {

// The PDF document inside a job's bytes (its IPP request), rendered at dpi;
// null when there is none.
QImage renderedPdf(const QByteArray &job, const QTemporaryDir &dir, int dpi)
{
    const qsizetype start = job.indexOf("%PDF-"), end = job.lastIndexOf("%%EOF");
    if (start < 0 || end < start)
        return QImage();
    const QString pdf = writeFile(dir, "page.pdf", job.mid(start, end + 5 - start));
    const QString base = dir.filePath("page");
    if (run(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-png", "-singlefile", pdf, base}) != 0)
        return QImage();
    return QImage(base + ".png");
}

// The share of the image's pixels within 40 of the colour in every channel.
double shareNear(const QImage &image, QRgb colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qsizetype near = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            near += std::abs(qRed(row[x]) - qRed(colour)) <= 40 && std::abs(qGreen(row[x]) - qGreen(colour)) <= 40 &&
                std::abs(qBlue(row[x]) - qBlue(colour)) <= 40;
        }
    }
    return double(near) / double(std::max<qsizetype>(1, qsizetype(rgb.width()) * rgb.height()));
}

} // namespace

TEST(Printjob, ALargePictureOnThePdfKindPrintsWhole)
{
    // The PDF kind draws a page whole in one call, not in bands down it: a
    // 12-megapixel picture must print whole there, its top half red and its
    // bottom half blue (each about a quarter of the A4 page).
    QTemporaryDir dir;
    QImage picture(4000, 3000, QImage::Format_RGB32);
    picture.fill(qRgb(220, 30, 30));
    for (int y = 1500; y < 3000; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(picture.scanLine(y)), 4000, qRgb(30, 30, 220));
    const QString photo = dir.filePath("big.jpg");
    ASSERT_TRUE(picture.save(photo, "JPEG", 90));
    const QString output = dir.filePath("job.out");
    QByteArray log;
    ASSERT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), {"--output", output, "--kind", "100", photo}, &log), 0)
        << log.toStdString();
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QImage page = renderedPdf(file.readAll(), dir, 30);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(shareNear(page, qRgb(220, 30, 30)), 0.2);
    EXPECT_GT(shareNear(page, qRgb(30, 30, 220)), 0.2);
}

TEST(Printjob, AFixedClockMakesTwoRunsOfAJobWriteTheSameBytes)
{
    // Kind 12 stamps its job identifier with the time of year to the
    // millisecond: SOURCE_DATE_EPOCH stops that clock for printjob (0: the
    // first of January, "!*j/" and "0000"), so that two runs of a job
    // compare byte for byte. Every other raster kind writes the same bytes
    // run after run without it.
    QTemporaryDir dir;
    const QString photo = writePicture(dir, "photo.jpg", QSize(800, 600));
    struct Case {
        QStringList job;
        bool fixedClock;
    };
    const QStringList escpageS{"--kind", "11", "--param", "oKarun Model Name=EPSON LP-S5000"};
    const Case cases[] = {
        {{"--kind", "12", "--color"}, true},
        {{"--kind", "12"}, true},
        {{"--kind", "1", "--color"}, false},
        {{"--kind", "2"}, false},
        {{"--kind", "4", "--color"}, false},
        {{"--kind", "5", "--color"}, false},
        {{"--kind", "6"}, false},
        {{"--kind", "7", "--color"}, false},
        {{"--kind", "8", "--color"}, false},
        {{"--kind", "8"}, false},
        {{"--kind", "9", "--color"}, false},
        {{"--kind", "10"}, false},
        {escpageS + QStringList{"--color"}, false},
        {escpageS, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.job.join(' ').toStdString());
        c.fixedClock ? qputenv("SOURCE_DATE_EPOCH", "0") : qunsetenv("SOURCE_DATE_EPOCH");
        const QByteArray first = printedBytes(c.job, photo, dir.filePath("first.out"));
        ASSERT_GT(first.size(), 1000) << first.left(200).toStdString();
        EXPECT_TRUE(printedBytes(c.job, photo, dir.filePath("second.out")) == first);
        if (c.fixedClock) {
            EXPECT_TRUE(first.contains("00!*j/0000")) << "the job identifier carries the fixed time";
        }
    }
    qunsetenv("SOURCE_DATE_EPOCH");
}
