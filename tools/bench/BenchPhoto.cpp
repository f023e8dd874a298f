#include "BenchPhoto.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>

namespace tw::bench {

QImage photoLikeImage(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double fx = double(x) / width, fy = double(y) / height;
            const int r = int(128 + 100 * std::sin(6 * fx + 2 * fy)) + grain;
            const int g = int(128 + 90 * std::cos(4 * fy - 3 * fx)) + grain;
            const int b = int(120 + 80 * std::sin(9 * fx * fy + 1)) + grain;
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return img;
}

QSize a4Size(int dpi)
{
    return QSize(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi));
}

const QImage &a4Photo(int dpi)
{
    static std::map<int, QImage> cache;
    auto it = cache.find(dpi);
    if (it == cache.end())
        it = cache.emplace(dpi, photoLikeImage(a4Size(dpi).width(), a4Size(dpi).height())).first;
    return it->second;
}

QString ghostscriptPhotoInput(int dpi, int pages, QTemporaryDir &dir)
{
    const QImage &image = a4Photo(dpi);
    const QString raw = dir.filePath(QStringLiteral("photo%1.rgb").arg(dpi));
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
    rawFile.close();
    const QString ps = dir.filePath(QStringLiteral("photo%1.ps").arg(dpi));
    QFile psFile(ps);
    if (!psFile.open(QIODevice::WriteOnly))
        return QString();
    const double w = 72.0 * image.width() / dpi, h = 72.0 * image.height() / dpi;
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

void runGhostscript(benchmark::State &state, const QStringList &args)
{
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty() || args.value(args.size() - 1).isEmpty()) {
        state.SkipWithError("no Ghostscript");
        return;
    }
    const QStringList all = QStringList{QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                        QStringLiteral("-dNOSAFER")} + args;
    for (auto _ : state) {
        QProcess process;
        process.start(gs, all);
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().left(200).constData());
            break;
        }
    }
}

} // namespace tw::bench
