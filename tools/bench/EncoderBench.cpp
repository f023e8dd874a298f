/*
 * Supplies the photo page, the Ghostscript runs and the counting printer port that encoder
 * benchmarks measure with. Pictures are generated once per resolution and cached for the life of
 * the process, and the page object refers to the cached image instead of holding its own. For
 * Ghostscript the same pixels go to a raw file, which a small PostScript program images; its path
 * then travels as the last argument to the process. Failures there come back as text, and an empty
 * string means success.
 */
#include "EncoderBench.h"

#include "engine/encoders/escpr/EscprHost.h"
#include "engine/encoders/postscript/PrinterPostscript.h"
#include "render/DrawContents.h"

#include "BenchPhoto.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

namespace tw::bench {

namespace {

// Ghostscript's pages a run, so that the start of the process weighs a third.
constexpr int kGhostscriptPages = 3;

} // namespace

QString ghostscriptPhotoInput(int dpi, int pages, QTemporaryDir &dir)
{
    const QImage &image = a4Photo(dpi);
    const QString raw = dir.filePath(QStringLiteral("photo%1.rgb").arg(dpi));
    const qint64 rawBytes = qint64(image.width()) * image.height() * 3;
    // A missing file has size 0 and a partly written one the wrong size, so both are rewritten,
    // while a complete one is reused. At 600 dpi the size is 4960 x 7015 x 3 = 104,383,200 bytes.
    if (QFileInfo(raw).size() != rawBytes) {
        QFile rawFile(raw);
        if (!rawFile.open(QIODevice::WriteOnly))
            return QString();
        QByteArray row;
        for (int y = 0; y < image.height(); ++y) {
            row.clear();
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                row.append(char(qRed(line[x])));
                row.append(char(qGreen(line[x])));
                row.append(char(qBlue(line[x])));
            }
            rawFile.write(row);
        }
    }
    const QString ps = dir.filePath(QStringLiteral("photo%1-%2.ps").arg(dpi).arg(pages));
    QFile psFile(ps);
    if (!psFile.open(QIODevice::WriteOnly))
        return QString();
    // Page size in points, 72 to the inch: 4960 pixels at 600 dpi make 595.2 points, so a device
    // at the same resolution gets one pixel per dot.
    const double w = 72.0 * image.width() / dpi, h = 72.0 * image.height() / dpi;
    // The negative height in ImageMatrix puts the first row at the top. The raw file is opened
    // inside the procedure, so every page reads it from the start. The path is substituted last,
    // so a percent sign in it cannot be taken for a place marker.
    psFile.write(QStringLiteral("%!PS\n<< /PageSize [%1 %2] >> setpagedevice\n"
                                "/page { gsave %1 %2 scale /DeviceRGB setcolorspace\n"
                                "<< /ImageType 1 /Width %3 /Height %4 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
                                "/ImageMatrix [%3 0 0 -%4 0 %4] /DataSource (%5) (r) file >> image grestore showpage } def\n")
                     .arg(w, 0, 'f', 3)
                     .arg(h, 0, 'f', 3)
                     .arg(image.width())
                     .arg(image.height())
                     .arg(raw)
                     .toUtf8());
    for (int i = 0; i < pages; ++i)
        psFile.write("page\n");
    return ps;
}

// Fractions are cut off, not rounded: at 600 dpi 4960.6 x 7015.7 becomes 4960 x 7015.
QSize a4(int dpi) { return QSize(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi)); }

const QImage &a4Photo(int dpi)
{
    // Map entries do not move when others are added and none is erased, so returned references
    // stay valid; PhotoPage relies on that.
    static std::map<int, QImage> cache;
    auto it = cache.find(dpi);
    if (it == cache.end())
        it = cache.emplace(dpi, photoLikeImage(a4(dpi).width(), a4(dpi).height())).first;
    return it->second;
}

const std::vector<uint8_t> &a4PhotoRgb(int dpi)
{
    static std::map<int, std::vector<uint8_t>> cache;
    auto it = cache.find(dpi);
    if (it == cache.end()) {
        const QImage rgb = a4Photo(dpi).convertToFormat(QImage::Format_RGB888);
        std::vector<uint8_t> bytes;
        // Copies only the pixel bytes of each row, since QImage pads rows to four bytes. At 200
        // dpi a row has 1653 x 3 = 4959 bytes and one of padding, which would shift every later
        // row.
        for (int y = 0; y < rgb.height(); ++y)
            bytes.insert(bytes.end(), rgb.constScanLine(y), rgb.constScanLine(y) + 3 * rgb.width());
        it = cache.emplace(dpi, std::move(bytes)).first;
    }
    return it->second;
}

PhotoPage::PhotoPage(int dpi) : m_image(a4Photo(dpi)) { setContentRect(CGRectMake(0, 0, m_image.width(), m_image.height())); }

DrawCallback PhotoPage::callback() const
{
    // The callback captures this, so the page must outlive every use of it.
    return [this](CGContext &c) { c.drawImage(CGRectMake(0, 0, m_image.width(), m_image.height()), m_image); };
}

void ghostscriptPhotoPages(benchmark::State &state, const char *device, const QString &output, int outputDpi)
{
    const int dpi = int(state.range(0));
    QTemporaryDir dir;
    const QString input = ghostscriptPhotoInput(dpi, kGhostscriptPages, dir);
    runGhostscript(state, ghostscriptDeviceArgs(device, outputDpi ? outputDpi : dpi, output, input));
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations() * kGhostscriptPages), benchmark::Counter::kIsRate);
    // Each run overwrites the output, so the file holds one run's three pages, however many
    // iterations ran: 30 MB gives 10 MB/page.
    if (!output.isEmpty())
        state.counters["MB/page"] = double(QFile(output).size()) / 1e6 / kGhostscriptPages;
}

QStringList ghostscriptDeviceArgs(const char *device, int dpi, const QString &output, const QString &input)
{
    return {QStringLiteral("-sDEVICE=%1").arg(QLatin1StringView(device)), QStringLiteral("-r%1").arg(dpi),
            QStringLiteral("-sOutputFile=") + (output.isEmpty() ? QStringLiteral("/dev/null") : output), input};
}

QString ghostscriptOnce(const QStringList &args)
{
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    // An empty last argument is how a failed ghostscriptPhotoInput shows up here; an empty list
    // yields an empty value too.
    if (gs.isEmpty() || args.value(args.size() - 1).isEmpty())
        return QStringLiteral("no Ghostscript");
    QProcess process;
    // NOSAFER lets the PostScript program open the raw photo by its path.
    process.start(
        gs,
        QStringList{QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dNOSAFER")} +
            args);
    // Waits up to ten minutes. The suffix keeps the result non-empty even when Ghostscript printed
    // nothing, so a silent failure is not read as success.
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError().left(200)) + QStringLiteral(" (Ghostscript)");
    return QString();
}

void runGhostscript(benchmark::State &state, const QStringList &args)
{
    for (auto _ : state) {
        const QString error = ghostscriptOnce(args);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toLocal8Bit().constData());
            break;
        }
    }
}

// The port's lambdas capture nothing, so the count lives in this static. It keeps growing across
// jobs unless a caller resets it through the reference.
std::size_t &escprBytes()
{
    static std::size_t bytes = 0;
    return bytes;
}

// Starts from the host's operations and replaces the five below, so that no real socket is opened.
EscprPortOperations countingEscprPort()
{
    EscprPortOperations ops = escprHostPortOperations();
    ops.socket = [](int, int) { return 1000; };
    ops.close = [](int) { return 0; };
    ops.connect = [](int, const char *, int) { return 0; };
    ops.shutdown = [](int, int) { return 0; };
    // Reports the full length as written, so the library has no remainder to send again.
    ops.write = [](int, const uint8_t *, int length, int) {
        escprBytes() += std::size_t(length);
        return length;
    };
    return ops;
}

// The renderer opens its job and page before the encoder does and closes the page first too, but
// its job ends last, after the encoder has finished. A failed image still runs the closing calls,
// so each begin keeps its end.
void printRendererPage(DrawContents &renderer, Sender &sink, benchmark::State &state)
{
    PrinterPostscript encoder(&sink);
    encoder.setColor(true);
    encoder.setDraw(&renderer);
    renderer.beginJob();
    encoder.printerBeginJob();
    renderer.beginPage();
    encoder.printerBeginPage();
    if (encoder.printerSendImage(&renderer, renderer.callback()) != 0)
        state.SkipWithError("encoding failed");
    renderer.endPage();
    encoder.printerEndPage();
    encoder.printerEndJob();
    renderer.endJob();
}

} // namespace tw::bench
