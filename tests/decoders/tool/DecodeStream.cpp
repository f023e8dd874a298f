// decode_stream pcl|lips FILE [PREFIX]: decodes a captured stream, prints one
// line per page, and with PREFIX writes PREFIX-<page>.pgm (grey) or .ppm (RGB).
#include "lips/LipsDecoder.h"
#include "pcl/PclDecoder.h"

#include <QFile>

#include <cstdio>

using namespace tw::decoders;

static bool writeImage(const DecodedRaster &page, const QString &prefix, int number)
{
    const bool rgb = page.channels == 3;
    QFile file(QStringLiteral("%1-%2.%3").arg(prefix).arg(number).arg(rgb ? "ppm" : "pgm"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray(rgb ? "P6\n" : "P5\n") + QByteArray::number(page.width) + ' '
               + QByteArray::number(page.height) + "\n255\n");
    file.write(reinterpret_cast<const char *>(page.pixels.data()), qint64(page.pixels.size()));
    return true;
}

static void describe(const DecodedRaster &page, int number, const QString &extra)
{
    std::printf("page %d: %d x %d dots at %d dpi, %s, origin at (%d, %d) of the canvas%s\n", number, page.width,
                page.height, page.resolution, page.channels == 3 ? "RGB" : "grey", page.originX, page.originY,
                qPrintable(extra));
}

int main(int argc, char **argv)
{
    if (argc < 3 || (qstrcmp(argv[1], "pcl") && qstrcmp(argv[1], "lips"))) {
        std::fprintf(stderr, "usage: decode_stream pcl|lips FILE [PREFIX]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QByteArray stream = file.readAll();
    const QString prefix = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QString error;
    std::vector<const DecodedRaster *> pages;
    std::optional<PclJob> pcl;
    std::optional<LipsJob> lips;
    if (!qstrcmp(argv[1], "pcl") && (pcl = decodePclJob(stream, &error))) {
        for (const PclPage &page : pcl->pages) {
            describe(page, page.number, QStringLiteral(", page size %1, orientation %2, %3 raster blocks")
                                            .arg(page.settings.pageSize).arg(page.settings.orientation)
                                            .arg(page.blocks.size()));
            pages.push_back(&page);
        }
    } else if (!qstrcmp(argv[1], "lips") && (lips = decodeLipsJob(stream, &error))) {
        for (const LipsPage &page : lips->pages) {
            describe(page, page.number, QStringLiteral(", paper %1%2, %3 images").arg(page.settings.paperName)
                                            .arg(page.settings.landscape ? " landscape" : "").arg(page.images.size()));
            pages.push_back(&page);
        }
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (size_t i = 0; i < pages.size() && !prefix.isEmpty(); ++i)
        if (!writeImage(*pages[i], prefix, int(i) + 1)) {
            std::fprintf(stderr, "cannot write page %zu\n", i + 1);
            return 1;
        }
    return 0;
}
