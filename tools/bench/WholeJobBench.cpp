// Whole jobs as a user runs them, process against process: printjob prints
// one 12-megapixel JPEG fitted on A4 into a file on tmpfs, and Ghostscript
// decodes the same JPEG (DCTDecode) onto A4 for the matching device into a
// file beside it. Five rounds after a round of warm-up, printjob and
// Ghostscript in turn, each round starting with the next; the
// counters are the medians of wall time to the last byte written
// ("ms_last", "gs_ms_last"), to the first ("ms_first", "gs_ms_first"),
// processor time of the whole process ("cpu_ms", "gs_cpu_ms"), its peak
// resident size ("peak_MB", "gs_peak_MB"; each program's own, measured as
// support/ChildProcess.h says), and how many times faster printjob is
// ("x_wall", "x_cpu"). The Document rows print an
// 8-page A4 PDF of text and pictures (made here with Qt's PDF writer, its
// pictures JPEG) through printjob's document road (--document, the page
// filled, format 603) beside Ghostscript printing the same PDF with the
// matching device, and beside pdftoppm rendering it at the resolution into
// files that Ghostscript then prints with that device (its viewpbm.ps,
// one file pixel a device pixel: "pg_" counters, the two processes'
// times added, their peak the larger); beside ps2write, pdftops writes
// the PDF as PostScript too ("pt_" counters). Both write vector
// PostScript where printjob draws raster pages: other work, as the label
// says. The machine's other
// load shows in wall time more than in processor time ("cpu_ms"). The
// PhotoLayout rows time
// printjob alone through the photo layouts (--photos) with one photo and
// with ten, for the first byte; the Startup row times printjob shown no
// arguments, which starts, makes its Qt application and ends: an upper
// bound of its start-up to main; "Startup job to a closed port" a job's
// own start (its checks, its temporary home and what removes it after a
// crash, its application) up to the failed connection, with its page
// faults ("faults"). The DocumentPeak rows give the peak of a document job
// against the document's size ("over_input_MB"): 1, 8 and 64 pages, and one
// page in a file of 300 MB; the MemoPeak rows the peak of a memo of as many
// emoji as a memo holds, in one paragraph and in lines.
//
//   build/tools/bench/tidewren_bench --benchmark_filter=WholeJob
// TW_PRINTJOB=PATH times another printjob binary; TW_PRINTJOB_BEFORE=PATH
// times an older build too, in the same rounds ("before_" counters, and
// "vs_before_cpu": printjob's processor time over the older one's).
#include "engine/job/PrinterKind.h"
#include "stores/TWFileManager.h"

#include "BenchPhoto.h"
#include "FirstBytePort.h"
#include "GhostscriptPairs.h"
#include "ProcessRun.h"

#include "support/PdfFixtures.h"
#include "support/TestPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tw;
using namespace tw::bench;

namespace {

constexpr int kRounds = 5;
constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;
constexpr int kDocumentPages = 8;

QString printjobBinary()
{
    const QString chosen = qEnvironmentVariable("TW_PRINTJOB");
    return chosen.isEmpty() ? QStringLiteral(PRINTJOB_BINARY) : chosen;
}

// An older printjob timed beside it, or empty.
QString printjobBefore() { return qEnvironmentVariable("TW_PRINTJOB_BEFORE"); }

// A folder on tmpfs when the machine has one, so that the disk times nothing.
QTemporaryDir &workFolder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/tidewren-bench-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/tidewren-bench-XXXXXX"));
    return dir;
}

// Photo-like JPEGs of 12 megapixels (quality 90), each a little wider than
// the one before, so that no two are the same file.
QString photoFile(int index)
{
    const QString path = workFolder().filePath(QStringLiteral("photo%1.jpg").arg(index));
    if (!QFile::exists(path))
        photoLikeImage(kPhotoWidth + 8 * index, kPhotoHeight).save(path, "JPEG", 90);
    return path;
}

// An A4 document of text and pictures: a heading, five blocks of serif text
// and a JPEG photo with a filled box a page.
QString documentFile(int pages = kDocumentPages)
{
    const QString path = workFolder().filePath(QStringLiteral("document%1.pdf").arg(pages));
    if (QFile::exists(path))
        return path;
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    const QString sentence = QStringLiteral("Printing a document means laying out every glyph at the printer's "
                                            "resolution. The quick brown fox jumps over the lazy dog; pack my box "
                                            "with five dozen liquor jugs. ");
    const QString block = sentence.repeated(6);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 18, QFont::Bold));
        p.drawText(QRect(200, 150, 2000, 120), QStringLiteral("Chapter %1: text and pictures").arg(page + 1));
        p.setFont(QFont(QStringLiteral("DejaVu Serif"), 10));
        for (int k = 0; k < 5; ++k)
            p.drawText(QRect(200, 320 + 400 * k, 2080, 380), Qt::TextWordWrap, block);
        p.drawImage(QRect(200, 2340, 1300, 975), photoLikeImage(1600 + 8 * page, 1200));
        p.fillRect(QRect(1550, 2340, 700, 300), QColor(40 + 20 * page, 90, 160));
        p.drawText(QRect(200, 3340, 2080, 100), Qt::AlignCenter, QStringLiteral("Page %1").arg(page + 1));
    }
    return p.end() ? path : QString();
}

// A PostScript program that draws the JPEG fitted on an A4 page (12-point
// margins, centred) through DCTDecode.
QString ghostscriptJpegProgram(const QString &jpeg)
{
    const QString path = workFolder().filePath(QStringLiteral("photo-a4.ps"));
    if (QFile::exists(path))
        return path;
    const double pageW = 595, pageH = 842, margin = 12;
    const double scale = std::min((pageW - 2 * margin) / kPhotoWidth, (pageH - 2 * margin) / kPhotoHeight);
    const double w = kPhotoWidth * scale, h = kPhotoHeight * scale;
    QFile ps(path);
    if (!ps.open(QIODevice::WriteOnly))
        return QString();
    ps.write(QStringLiteral("%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
                            "gsave %1 %2 translate %3 %4 scale /DeviceRGB setcolorspace\n"
                            "<< /ImageType 1 /Width %5 /Height %6 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
                            "/ImageMatrix [%5 0 0 -%6 0 %6] /DataSource (%7) (r) file /DCTDecode filter >> image\n"
                            "grestore showpage\n")
                 .arg((pageW - w) / 2, 0, 'f', 3)
                 .arg((pageH - h) / 2, 0, 'f', 3)
                 .arg(w, 0, 'f', 3)
                 .arg(h, 0, 'f', 3)
                 .arg(kPhotoWidth)
                 .arg(kPhotoHeight)
                 .arg(jpeg)
                 .toUtf8());
    return path;
}

struct Medians {
    std::vector<double> first, last, wall, cpu, peak, faults;
    void add(const ProcessRun &run)
    {
        first.push_back(run.firstByteSeconds);
        last.push_back(run.lastByteSeconds);
        wall.push_back(run.wallSeconds);
        cpu.push_back(run.cpuSeconds);
        peak.push_back(run.peakMegabytes);
        faults.push_back(run.pageFaults);
    }
};

// Runs the command with its output in `output`, which is removed afterwards.
ProcessRun runInto(const QStringList &command, const QString &output)
{
    QFile::remove(output);
    const ProcessRun run = runProcess(command, output);
    QFile::remove(output);
    return run;
}

// A command timed in the rounds, the file it writes, and its runs.
struct Contender {
    QStringList command; // empty: not run
    QString output;
    const char *failure; // the error when a run fails
    Medians runs;
};

// Runs the contenders in turn, kRounds rounds after a round of warm-up
// that counts nothing (the files read come into the page cache); each round
// starts one contender further, so that none always runs first or right
// after the same other one. False (the benchmark stopped with the
// contender's failure) when a run failed.
bool runRounds(benchmark::State &state, std::vector<Contender> &contenders)
{
    std::vector<Contender *> running;
    for (Contender &c : contenders) {
        if (!c.command.isEmpty())
            running.push_back(&c);
    }
    for (auto _ : state) {
        for (int round = -1; round < kRounds; ++round) {
            for (size_t k = 0; k < running.size(); ++k) {
                Contender &c = *running[(size_t(round + 1) + k) % running.size()];
                const ProcessRun run = runInto(c.command, c.output);
                if (!run.ok) {
                    state.SkipWithError(c.failure);
                    return false;
                }
                if (round >= 0)
                    c.runs.add(run);
            }
        }
    }
    return true;
}

// The medians of the runs as counters, their names after `prefix`: the
// first and last byte written, processor time and the peak resident size of
// the program.
void reportMedians(benchmark::State &state, const std::string &prefix, const Medians &runs)
{
    state.counters[prefix + "ms_first"] = 1e3 * median(runs.first);
    state.counters[prefix + "ms_last"] = 1e3 * median(runs.last);
    state.counters[prefix + "cpu_ms"] = 1e3 * median(runs.cpu);
    state.counters[prefix + "peak_MB"] = median(runs.peak);
}

// The older printjob's medians, and printjob's processor time over its.
void reportBefore(benchmark::State &state, const Medians &ours, const Medians &before)
{
    reportMedians(state, "before_", before);
    state.counters["vs_before_cpu"] = median(ours.cpu) / median(before.cpu);
}

// A run's medians without a file written: wall time to its exit, processor
// time, peak resident size and page faults.
void reportRun(benchmark::State &state, const std::string &prefix, const Medians &runs)
{
    state.counters[prefix + "ms"] = 1e3 * median(runs.wall);
    state.counters[prefix + "cpu_ms"] = 1e3 * median(runs.cpu);
    state.counters[prefix + "peak_MB"] = median(runs.peak);
    state.counters[prefix + "faults"] = median(runs.faults);
}

QStringList printjobCommand(int kind, bool colour, int dpi, const QString &output, const QStringList &files,
                            const QString &binary = printjobBinary())
{
    QStringList command{binary,
                        QStringLiteral("--output"),
                        output,
                        QStringLiteral("--kind"),
                        QString::number(kind),
                        QStringLiteral("--resolution"),
                        QString::number(dpi)};
    if (colour)
        command << QStringLiteral("--color");
    return command + files;
}

void runWholeJob(benchmark::State &state, const GhostscriptPair &pair)
{
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    const QString jpeg = photoFile(0);
    const QString program = ghostscriptJpegProgram(jpeg);
    if (gs.isEmpty() || program.isEmpty()) {
        state.SkipWithError("no Ghostscript, or no room for its input");
        return;
    }
    const QString ours = workFolder().filePath(QStringLiteral("ours.out"));
    const QString theirs = workFolder().filePath(QStringLiteral("theirs.out"));
    const QStringList printjob = printjobCommand(pair.kind, pair.colour, pair.dpi, ours, {jpeg});
    const QStringList ghostscript{gs,
                                  QStringLiteral("-q"),
                                  QStringLiteral("-dBATCH"),
                                  QStringLiteral("-dNOPAUSE"),
                                  QStringLiteral("-dNOSAFER"),
                                  QStringLiteral("-sDEVICE=%1").arg(QLatin1StringView(pair.device)),
                                  QStringLiteral("-r%1").arg(pair.deviceDpi),
                                  QStringLiteral("-sOutputFile=") + theirs,
                                  program};
    const QStringList older = printjobBefore().isEmpty()
        ? QStringList()
        : printjobCommand(pair.kind, pair.colour, pair.dpi, ours, {jpeg}, printjobBefore());
    std::vector<Contender> runs{{printjob, ours, "printjob failed", {}},
                                {ghostscript, theirs, "Ghostscript failed", {}},
                                {older, ours, "the older printjob failed", {}}};
    if (!runRounds(state, runs))
        return;
    const Medians &us = runs[0].runs, &them = runs[1].runs;
    reportMedians(state, "", us);
    reportMedians(state, "gs_", them);
    if (!older.isEmpty())
        reportBefore(state, us, runs[2].runs);
    state.counters["x_wall"] = median(them.last) / median(us.last);
    state.counters["x_cpu"] = median(them.cpu) / median(us.cpu);
    if (pair.differentWork)
        state.SetLabel(std::string("different work: ") + pair.differentWork);
}

// The document printed by printjob, by Ghostscript from the same PDF, and
// by pdftoppm then Ghostscript from the pages pdftoppm rendered.
void runDocument(benchmark::State &state, const GhostscriptPair &pair)
{
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString document = documentFile();
    if (gs.isEmpty() || pdftoppm.isEmpty() || document.isEmpty()) {
        state.SkipWithError("no Ghostscript or pdftoppm, or no room for the document");
        return;
    }
    const QString ours = workFolder().filePath(QStringLiteral("document-ours.out"));
    const QString theirs = workFolder().filePath(QStringLiteral("document-theirs.out"));
    const QString rendered = workFolder().filePath(QStringLiteral("document-pdftoppm.out"));
    const QStringList documentArgs{QStringLiteral("--document"), document, QStringLiteral("--format"), QStringLiteral("603")};
    const QStringList printjob = printjobCommand(pair.kind, pair.colour, pair.dpi, ours, documentArgs);
    const QString device = QStringLiteral("-sDEVICE=%1").arg(QLatin1StringView(pair.device));
    const QString dpi = QString::number(pair.deviceDpi);
    const QStringList ghostscript{gs,
                                  QStringLiteral("-q"),
                                  QStringLiteral("-dBATCH"),
                                  QStringLiteral("-dNOPAUSE"),
                                  QStringLiteral("-dNOSAFER"),
                                  device,
                                  QStringLiteral("-r") + dpi,
                                  QStringLiteral("-sOutputFile=") + theirs,
                                  document};
    // pdftoppm's pages go into files (their names sort in page order), which
    // Ghostscript prints and which are removed after.
    const QString pages = workFolder().filePath(QStringLiteral("pdftoppm-page"));
    const QString script =
        QStringLiteral(
            "\"$1\" -r %1 %2 \"$3\" \"$4\" && \"$2\" -q -dBATCH -dNOPAUSE -dNOSAFER %3 -r%1 -sPAPERSIZE=a4 -dFIXEDMEDIA "
            "-dSCALE=1 -sOutputFile=\"$5\" -- viewpbm.ps \"$4\"-*; s=$?; rm -f \"$4\"-*; exit $s")
            .arg(dpi, pair.colour ? QString() : QStringLiteral("-gray"), device);
    const QStringList viaPdftoppm{QStandardPaths::findExecutable(QStringLiteral("sh")),
                                  QStringLiteral("-c"),
                                  script,
                                  QStringLiteral("sh"),
                                  pdftoppm,
                                  gs,
                                  document,
                                  pages,
                                  rendered};
    const QStringList older = printjobBefore().isEmpty()
        ? QStringList()
        : printjobCommand(pair.kind, pair.colour, pair.dpi, ours, documentArgs, printjobBefore());
    // PostScript from the PDF by Poppler, beside Ghostscript's.
    const bool postScript = QLatin1StringView(pair.device) == QLatin1StringView("ps2write");
    const QString pdftops = QStandardPaths::findExecutable(QStringLiteral("pdftops"));
    const QString converted = workFolder().filePath(QStringLiteral("document-pdftops.out"));
    const QStringList viaPdftops = postScript && !pdftops.isEmpty()
        ? QStringList{pdftops, QStringLiteral("-paper"), QStringLiteral("A4"), document, converted}
        : QStringList();
    std::vector<Contender> runs{{printjob, ours, "printjob failed", {}},
                                {ghostscript, theirs, "Ghostscript failed", {}},
                                {viaPdftoppm, rendered, "pdftoppm or Ghostscript failed", {}},
                                {older, ours, "the older printjob failed", {}},
                                {viaPdftops, converted, "pdftops failed", {}}};
    if (!runRounds(state, runs))
        return;
    const Medians &us = runs[0].runs, &them = runs[1].runs, &twoStep = runs[2].runs;
    reportMedians(state, "", us);
    reportMedians(state, "gs_", them);
    reportMedians(state, "pg_", twoStep);
    if (!older.isEmpty())
        reportBefore(state, us, runs[3].runs);
    state.counters["x_wall"] = median(them.last) / median(us.last);
    state.counters["x_cpu"] = median(them.cpu) / median(us.cpu);
    state.counters["x_pg_wall"] = median(twoStep.last) / median(us.last);
    state.counters["x_pg_cpu"] = median(twoStep.cpu) / median(us.cpu);
    if (!viaPdftops.isEmpty()) {
        reportMedians(state, "pt_", runs[4].runs);
        state.counters["x_pt_cpu"] = median(runs[4].runs.cpu) / median(us.cpu);
    }
    if (postScript)
        state.SetLabel("different work: ps2write and pdftops (pt_) write the PDF's vector PostScript, ours raster pages");
    else if (pair.differentWork)
        state.SetLabel(std::string("different work: ") + pair.differentWork);
}

// printjob's first and last byte through the photo layouts, one photo a page.
void runPhotoLayout(benchmark::State &state)
{
    QStringList photos;
    for (int i = 0; i < int(state.range(0)); ++i)
        photos << photoFile(i);
    const QString output = workFolder().filePath(QStringLiteral("photos.out"));
    const QStringList layout = QStringList{QStringLiteral("--photos")} + photos;
    const QStringList command = printjobCommand(KindPcl, true, 300, output, layout);
    const QStringList older =
        printjobBefore().isEmpty() ? QStringList() : printjobCommand(KindPcl, true, 300, output, layout, printjobBefore());
    std::vector<Contender> runs{{command, output, "printjob failed", {}}, {older, output, "the older printjob failed", {}}};
    if (!runRounds(state, runs))
        return;
    reportMedians(state, "", runs[0].runs);
    if (!older.isEmpty())
        reportBefore(state, runs[0].runs, runs[1].runs);
}

// A one-page PDF printed to a loopback raw port: from printjob's start to
// the port's first byte, and to printjob's exit.
void runFirstByte(benchmark::State &state)
{
    const QString document = documentFile(1);
    FirstBytePort printer;
    if (document.isEmpty() || !printer.port()) {
        state.SkipWithError("no room for the document, or no free raw port");
        return;
    }
    const QStringList job{QStringLiteral("--address"),
                          QStringLiteral("127.0.0.1"),
                          QStringLiteral("--port"),
                          QString::number(printer.port()),
                          QStringLiteral("--kind"),
                          QString::number(KindPcl),
                          QStringLiteral("--color"),
                          QStringLiteral("--resolution"),
                          QStringLiteral("600"),
                          QStringLiteral("--document"),
                          document,
                          QStringLiteral("--format"),
                          QStringLiteral("603")};
    std::vector<QStringList> commands{QStringList{printjobBinary()} + job};
    if (!printjobBefore().isEmpty())
        commands.push_back(QStringList{printjobBefore()} + job);
    std::vector<Medians> runs(commands.size());
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < commands.size(); ++i) {
                const int jobs = printer.jobsRead();
                ProcessRun run = runProcess(commands[i]);
                if (!run.ok || printer.jobsRead() == jobs || printer.firstByte() < run.started) {
                    state.SkipWithError("printjob failed, or the port received nothing");
                    return;
                }
                run.firstByteSeconds = std::chrono::duration<double>(printer.firstByte() - run.started).count();
                run.lastByteSeconds = run.wallSeconds;
                runs[i].add(run);
            }
        }
    }
    reportMedians(state, "", runs[0]);
    if (runs.size() > 1)
        reportBefore(state, runs[0], runs[1]);
}

// A port of 127.0.0.1 that nothing listens on, held for the whole run: a
// job to it starts, makes its application, reads and checks its contents,
// and fails to connect.
int closedPrinterPort()
{
    static const int port = test::closedPort();
    return port;
}

QStringList toClosedPort(const QString &binary, const QStringList &job)
{
    return QStringList{binary, QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                       QString::number(closedPrinterPort())} +
        job;
}

// Runs printjob, and the older one when there is one, in turn, answering
// whether every run exited with `status`; the medians as counters.
bool runAgainstBefore(benchmark::State &state, int rounds, int status, const std::function<QStringList(const QString &)> &command)
{
    std::vector<QString> binaries{printjobBinary()};
    if (!printjobBefore().isEmpty())
        binaries.push_back(printjobBefore());
    std::vector<Medians> runs(binaries.size());
    for (auto _ : state) {
        for (int round = -1; round < rounds; ++round) {
            for (size_t k = 0; k < binaries.size(); ++k) {
                const size_t i = (size_t(round + 1) + k) % binaries.size();
                const ProcessRun run = runProcess(command(binaries[i]));
                if (run.exitStatus != status) {
                    state.SkipWithError("printjob did not exit as it should");
                    return false;
                }
                if (round >= 0)
                    runs[i].add(run);
            }
        }
    }
    reportRun(state, "", runs[0]);
    if (runs.size() > 1) {
        reportRun(state, "before_", runs[1]);
        state.counters["vs_before_cpu"] = median(runs[0].cpu) / median(runs[1].cpu);
    }
    return true;
}

// printjob shown no arguments: it starts, makes its Qt application and
// ends, an upper bound of its start-up to main.
void runStartup(benchmark::State &state)
{
    runAgainstBefore(state, 4 * kRounds, 2, [](const QString &binary) { return QStringList{binary}; });
}

// A job's start: the test pattern to a closed port, which the job checks,
// starts (its temporary home, what removes it after a crash, its
// application) and fails to connect to (-2, exit status 254).
void runJobStart(benchmark::State &state)
{
    runAgainstBefore(state, 4 * kRounds, 254, [](const QString &binary) {
        return toClosedPort(
            binary,
            {QStringLiteral("--kind"), QString::number(KindPcl), QStringLiteral("--color"), QStringLiteral("--test-pattern")});
    });
}

// An A4 PDF of `pages` pages (documentFile) grown to at least `megabytes`
// by an incremental update that adds one stream of random bytes which no
// page uses: the document a job reads is that large, its pages as they were.
QString largeDocumentFile(int pages, int megabytes)
{
    const QString path = workFolder().filePath(QStringLiteral("document%1-%2MB.pdf").arg(pages).arg(megabytes));
    if (QFile::exists(path))
        return path;
    const QString base = documentFile(pages);
    return !base.isEmpty() && QFile::copy(base, path) && test::growPdf(path, qint64(megabytes) << 20) ? path : QString();
}

// The peak memory of a document job (PCL colour at 600 dpi into a file on
// tmpfs) against the document's size: a job holds the document once, and a
// working set that does not grow with it. "over_input_MB": the peak less
// the document's size.
void runDocumentPeak(benchmark::State &state, int pages, int megabytes)
{
    const QString document = megabytes > 0 ? largeDocumentFile(pages, megabytes) : documentFile(pages);
    if (document.isEmpty()) {
        state.SkipWithError("no room for the document");
        return;
    }
    const QString output = workFolder().filePath(QStringLiteral("document-peak.out"));
    const auto command = [&](const QString &binary) {
        return printjobCommand(KindPcl, true, 600, output, {QStringLiteral("--document"), document}, binary);
    };
    std::vector<Contender> runs{
        {command(printjobBinary()), output, "printjob failed", {}},
        {printjobBefore().isEmpty() ? QStringList() : command(printjobBefore()), output, "the older printjob failed", {}}};
    const double input = double(QFileInfo(document).size()) / (1 << 20);
    const bool ran = runRounds(state, runs);
    if (megabytes > 0)
        QFile::remove(document);
    if (!ran)
        return;
    state.counters["input_MB"] = input;
    reportMedians(state, "", runs[0].runs);
    state.counters["over_input_MB"] = median(runs[0].runs.peak) - input;
    if (!printjobBefore().isEmpty()) {
        reportBefore(state, runs[0].runs, runs[1].runs);
        state.counters["before_over_input_MB"] = median(runs[1].runs.peak) - input;
    }
}

// A memo of as many emoji as a memo holds (16.8 million in one paragraph,
// 67 MB of UTF-8 at 4 bytes each; 16.6 million in lines of `perLine`, the
// line breaks counted against the note's length), printed to a closed
// port: the job reads, stores and lays out the whole memo before it
// connects. Its peak against the memo file's size.
void runMemoPeak(benchmark::State &state, int perLine)
{
    const QString memo = workFolder().filePath(QStringLiteral("emoji%1.txt").arg(perLine));
    // Each emoji is 4 bytes of UTF-8 and 2 characters of the note, a line break 1 and 1.
    const qsizetype emojis =
        perLine > 0 ? TWFileManager::kMaxNoteLength * perLine / (2 * perLine + 1) : TWFileManager::kMaxNoteBytes / 4 - 1;
    {
        QFile file(memo);
        const QByteArray emoji = QStringLiteral("\U0001F600").toUtf8();
        QByteArray text;
        text.reserve(emojis * 5);
        for (qsizetype i = 0; i < emojis; ++i) {
            text += emoji;
            if (perLine > 0 && (i + 1) % perLine == 0 && i + 1 < emojis)
                text += '\n';
        }
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            state.SkipWithError("no room for the memo");
            return;
        }
    }
    const double input = double(QFileInfo(memo).size()) / (1 << 20);
    const bool ran = runAgainstBefore(state, 2, 254, [&memo](const QString &binary) {
        return toClosedPort(binary, {QStringLiteral("--kind"), QString::number(KindPcl), QStringLiteral("--memo"), memo});
    });
    QFile::remove(memo);
    if (ran)
        state.counters["input_MB"] = input;
}

const bool kRegistered = [] {
    for (const GhostscriptPair &pair : ghostscriptPairs()) {
        // The ink-jet library opens its own connection, so it writes no file.
        if (!pair.device || pair.kind == KindEscPR)
            continue;
        benchmark::RegisterBenchmark((std::string("WholeJob/") + pair.name).c_str(),
                                     [&pair](benchmark::State &state) { runWholeJob(state, pair); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    // The documents road on the pairs whose devices print a PDF as such a printer would.
    for (const GhostscriptPair &pair : ghostscriptPairs()) {
        const std::string device = pair.device ? pair.device : "";
        if (device != "cljet5c" && device != "ljet4" && device != "lips4v" && device != "escpage" && device != "ps2write")
            continue;
        benchmark::RegisterBenchmark((std::string("WholeJob/Document ") + pair.name).c_str(),
                                     [&pair](benchmark::State &state) { runDocument(state, pair); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("WholeJob/FirstByte one-page PDF PCL colour 600 dpi", runFirstByte)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("WholeJob/Startup", runStartup)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("WholeJob/Startup job to a closed port", runJobStart)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    for (const int pages : {1, 8, 64}) {
        benchmark::RegisterBenchmark(("WholeJob/DocumentPeak " + std::to_string(pages) + " pages").c_str(),
                                     [pages](benchmark::State &state) { runDocumentPeak(state, pages, 0); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("WholeJob/DocumentPeak 1 page in 300 MB",
                                 [](benchmark::State &state) { runDocumentPeak(state, 1, 300); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    for (const int perLine : {0, 64}) {
        benchmark::RegisterBenchmark(
            (std::string("WholeJob/MemoPeak emoji ") + (perLine ? "in lines of 64" : "in one paragraph")).c_str(),
            [perLine](benchmark::State &state) { runMemoPeak(state, perLine); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("WholeJob/PhotoLayout PCL colour 300 dpi", runPhotoLayout)
        ->Arg(1)
        ->Arg(10)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return true;
}();

} // namespace
