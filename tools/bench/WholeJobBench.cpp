// Whole jobs as a user runs them, process against process: printjob prints
// one 12-megapixel JPEG fitted on A4 into a file on tmpfs, and Ghostscript
// decodes the same JPEG (DCTDecode) onto A4 for the matching device into a
// file beside it. Five rounds after a round of warm-up, printjob and
// Ghostscript in turn, each round starting with the next; the
// counters are the medians of wall time to the last byte written
// ("ms_last", "gs_ms_last"), to the first ("ms_first", "gs_ms_first"),
// processor time of the whole process ("cpu_ms", "gs_cpu_ms"), and how many
// times faster printjob is ("x_wall", "x_cpu"). The Document rows print an
// 8-page A4 PDF of text and pictures (made here with Qt's PDF writer, its
// pictures JPEG) through printjob's document road (--document, the page
// filled, format 603) beside Ghostscript printing the same PDF with the
// matching device, and beside pdftoppm rendering it at the resolution into
// files that Ghostscript then prints with that device (its viewpbm.ps,
// one file pixel a device pixel: "pg_" counters, the two processes'
// times added, their peak the larger); beside ps2write, pdftops writes
// the PDF as PostScript too ("pt_" counters). Both write vector
// PostScript where printjob draws raster pages: other work, as the label
// says. "peak_MB" is each one's peak resident size. The machine's other
// load shows in wall time more than in processor time ("cpu_ms"). The
// PhotoLayout rows time
// printjob alone through the photo layouts (--photos) with one photo and
// with ten, for the first byte; the Startup row times printjob shown no
// arguments, which starts, makes its Qt application and ends: an upper
// bound of its start-up to main.
//
//   build/tools/bench/tidewren_bench --benchmark_filter=WholeJob
// TW_PRINTJOB=PATH times another printjob binary; TW_PRINTJOB_BEFORE=PATH
// times an older build too, in the same rounds ("before_" counters).
#include "engine/job/PrinterKind.h"

#include "BenchPhoto.h"
#include "FirstBytePort.h"
#include "GhostscriptPairs.h"
#include "ProcessRun.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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
    std::vector<double> first, last, cpu, peak;
    void add(const ProcessRun &run)
    {
        first.push_back(run.firstByteSeconds);
        last.push_back(run.lastByteSeconds);
        cpu.push_back(run.cpuSeconds);
        peak.push_back(run.peakMegabytes);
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

// The medians of the runs as counters, their names after `prefix`.
void reportMedians(benchmark::State &state, const std::string &prefix, const Medians &runs)
{
    state.counters[prefix + "ms_first"] = 1e3 * median(runs.first);
    state.counters[prefix + "ms_last"] = 1e3 * median(runs.last);
    state.counters[prefix + "cpu_ms"] = 1e3 * median(runs.cpu);
}

// The median peak resident size, for the rows that report memory.
void reportPeak(benchmark::State &state, const std::string &prefix, const Medians &runs)
{
    state.counters[prefix + "peak_MB"] = median(runs.peak);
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
        reportMedians(state, "before_", runs[2].runs);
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
    reportPeak(state, "", us);
    reportMedians(state, "gs_", them);
    reportPeak(state, "gs_", them);
    reportMedians(state, "pg_", twoStep);
    reportPeak(state, "pg_", twoStep);
    if (!older.isEmpty()) {
        reportMedians(state, "before_", runs[3].runs);
        reportPeak(state, "before_", runs[3].runs);
    }
    state.counters["x_wall"] = median(them.last) / median(us.last);
    state.counters["x_cpu"] = median(them.cpu) / median(us.cpu);
    state.counters["x_pg_wall"] = median(twoStep.last) / median(us.last);
    state.counters["x_pg_cpu"] = median(twoStep.cpu) / median(us.cpu);
    if (!viaPdftops.isEmpty()) {
        reportMedians(state, "pt_", runs[4].runs);
        reportPeak(state, "pt_", runs[4].runs);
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
        reportMedians(state, "before_", runs[1].runs);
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
                const FirstBytePort::Clock::time_point start = FirstBytePort::Clock::now();
                ProcessRun run = runProcess(commands[i]);
                if (!run.ok || printer.jobsRead() == jobs || printer.firstByte() < start) {
                    state.SkipWithError("printjob failed, or the port received nothing");
                    return;
                }
                run.firstByteSeconds = std::chrono::duration<double>(printer.firstByte() - start).count();
                run.lastByteSeconds = run.wallSeconds;
                runs[i].add(run);
            }
        }
    }
    reportMedians(state, "", runs[0]);
    if (runs.size() > 1)
        reportMedians(state, "before_", runs[1]);
}

void runStartup(benchmark::State &state)
{
    std::vector<double> wall, cpu, beforeWall, beforeCpu;
    for (auto _ : state) {
        for (int round = 0; round < 4 * kRounds; ++round) {
            const ProcessRun run = runProcess({printjobBinary()});
            const ProcessRun old = printjobBefore().isEmpty() ? ProcessRun{} : runProcess({printjobBefore()});
            if (run.exitStatus != 2) {
                state.SkipWithError("printjob did not answer its usage");
                return;
            }
            wall.push_back(run.wallSeconds);
            cpu.push_back(run.cpuSeconds);
            beforeWall.push_back(old.wallSeconds);
            beforeCpu.push_back(old.cpuSeconds);
        }
    }
    state.counters["ms"] = 1e3 * median(wall);
    state.counters["cpu_ms"] = 1e3 * median(cpu);
    if (!printjobBefore().isEmpty()) {
        state.counters["before_ms"] = 1e3 * median(beforeWall);
        state.counters["before_cpu_ms"] = 1e3 * median(beforeCpu);
    }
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
        if (device != "cljet5c" && device != "ljet4" && device != "ps2write")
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
    benchmark::RegisterBenchmark("WholeJob/PhotoLayout PCL colour 300 dpi", runPhotoLayout)
        ->Arg(1)
        ->Arg(10)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return true;
}();

} // namespace
