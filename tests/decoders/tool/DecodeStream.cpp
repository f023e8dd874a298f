// decode_stream LANGUAGE FILE [PREFIX]: decodes a captured stream, prints one
// line per page, and with PREFIX writes PREFIX-<page>.pgm (grey) or .ppm (RGB);
// ink planes go to PREFIX-<page>-<ink>.pgm. MPrint lines are shown as sent
// (mirrored).
#include "escp/EscpDecoder.h"
#include "escp2/Escp2Decoder.h"
#include "escpage/EscPageDecoder.h"
#include "lips/LipsDecoder.h"
#include "mprint/MPrintDecoder.h"
#include "pcl/PclDecoder.h"
#include "pcl3gui/Pcl3guiDecoder.h"

#include <QFile>

#include <cstdio>

using namespace tw::decoders;

// Writes a binary Netpbm image: the magic number, width, height and 255 as the largest sample
// value, then the samples with nothing between. A 10 x 4 RGB page starts with "P6\n10 4\n255\n".
// False means that the file could not be opened.
static bool writeImage(const DecodedRaster &page, const QString &name)
{
    const bool rgb = page.channels == 3;
    // Both markers are filled in one call, so a "%1" inside the user's prefix is not itself
    // replaced.
    QFile file(QStringLiteral("%1.%2").arg(name, rgb ? "ppm" : "pgm"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray(rgb ? "P6\n" : "P5\n") + QByteArray::number(page.width) + ' ' + QByteArray::number(page.height) +
               "\n255\n");
    file.write(reinterpret_cast<const char *>(page.pixels.data()), qint64(page.pixels.size()));
    return true;
}

static void describe(const DecodedRaster &page, int number, const QString &extra)
{
    std::printf("page %d: %d x %d dots at %d dpi, %s, origin at (%d, %d) of the canvas%s\n", number, page.width, page.height,
                page.resolution, page.channels == 3 ? "RGB" : "grey", page.originX, page.originY, qPrintable(extra));
}

int main(int argc, char **argv)
{
    static const QByteArrayList languages{"pcl", "lips", "escp2", "escp", "escpage", "pcl3gui", "mprint"};
    // The argument count is tested first, because argv[1] and argv[2] are read from here on. A
    // usage error exits with 2; failures to read, decode or write exit with 1.
    if (argc < 3 || !languages.contains(argv[1])) {
        std::fprintf(stderr, "usage: decode_stream %s FILE [PREFIX]\n", languages.join('|').constData());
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
    // The rasters are not owned here: each pointer leads into a page of one of the jobs below.
    std::vector<std::pair<QString, const DecodedRaster *>> images; // file name suffix, raster
    // The suffix is the place in the list, counted from 1, not page.number. The address of the
    // argument is kept, so callers must loop over the pages by reference; a copy would be gone
    // before the images are written.
    const auto addPage = [&](const DecodedRaster &page) { images.emplace_back(QString::number(images.size() + 1), &page); };
    // Queues one image per used ink and prints a single line for the page. The loop runs downwards
    // and prepends, so the names print in rising ink order and the size comes from the lowest used
    // ink. If no ink is used, the Black plane supplies the size and nothing is queued.
    const auto addPlanes = [&](const InkPlanes &planes, int number, int resolution) {
        QStringList inks;
        const DecodedRaster *any = &planes.planes[Black];
        for (int ink = inkCount - 1; ink >= 0; --ink)
            if (planes.used[ink]) {
                any = &planes.planes[ink];
                inks.prepend(QString::fromLatin1(inkName(ink)));
                // inks.first() is the name prepended just above, so page 2 gets the suffix "2-"
                // and that name.
                images.emplace_back(QStringLiteral("%1-%2").arg(number).arg(inks.first()), any);
            }
        std::printf("page %d: %d x %d dots at %d dpi, planes: %s, origin at (%d, %d) of the canvas\n", number, any->width,
                    any->height, resolution, qPrintable(inks.join(", ")), any->originX, any->originY);
    };
    // These live until main ends because images points into their pages; declared inside the
    // branches, they would be destroyed before the writing loop.
    std::optional<PclJob> pcl;
    std::optional<LipsJob> lips;
    std::optional<Escp2Job> escp2;
    std::optional<EscpJob> escp;
    std::optional<EscPageJob> escpage;
    std::optional<Pcl3guiJob> pcl3gui;
    std::optional<MPrintJob> mprint;
    // qstrcmp gives 0 for equal text, and the && keeps the other decoders from running. When the
    // chosen decoder returns nothing, the later names do not match either, and control falls
    // through to the error test.
    if (!qstrcmp(argv[1], "pcl") && (pcl = decodePclJob(stream, &error))) {
        for (const PclPage &page : pcl->pages) {
            describe(page, page.number,
                     QStringLiteral(", page size %1, orientation %2, %3 raster blocks")
                         .arg(page.settings.pageSize)
                         .arg(page.settings.orientation)
                         .arg(page.blocks.size()));
            addPage(page);
        }
    } else if (!qstrcmp(argv[1], "lips") && (lips = decodeLipsJob(stream, &error))) {
        for (const LipsPage &page : lips->pages) {
            describe(page, page.number,
                     QStringLiteral(", paper %1%2, %3 images")
                         .arg(page.settings.paperName)
                         .arg(page.settings.landscape ? " landscape" : "")
                         .arg(page.images.size()));
            addPage(page);
        }
    } else if (!qstrcmp(argv[1], "escp2") && (escp2 = decodeEscp2(stream, &error))) {
        for (const Escp2Page &page : escp2->pages)
            addPlanes(page, page.number, page.resolution);
    } else if (!qstrcmp(argv[1], "escp") && (escp = decodeEscp(stream, &error))) {
        for (const EscpPage &page : escp->pages)
            addPlanes(page, page.number, escpResolution);
    } else if (!qstrcmp(argv[1], "escpage") && (escpage = decodeEscPage(stream, &error))) {
        for (const EscPagePage &page : escpage->pages) {
            describe(page, page.number, QStringLiteral(", %1 bands").arg(page.bands.size()));
            addPage(page);
        }
    } else if (!qstrcmp(argv[1], "pcl3gui") && (pcl3gui = decodePcl3gui(stream, &error))) {
        for (const Pcl3guiPage &page : pcl3gui->pages) {
            describe(page, page.number, QStringLiteral(", %1 rows of %2 pixels").arg(page.rows.size()).arg(page.rowWidth));
            addPage(page);
        }
    } else if (!qstrcmp(argv[1], "mprint") && (mprint = decodeMPrint(stream, 0, &error))) {
        for (const MPrintPage &page : mprint->pages) {
            describe(page, page.number,
                     QStringLiteral(", %1 printed and %2 blank lines").arg(page.printedLines).arg(page.blankLines));
            addPage(page);
        }
    }
    // The error text decides here, not whether a job came back: once it is set no image is
    // written, even if page lines were printed.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Rasters of zero width are listed but get no file. The first failure stops the loop and
    // leaves the files already written.
    for (const auto &[suffix, raster] : images)
        if (!prefix.isEmpty() && raster->width && !writeImage(*raster, prefix + '-' + suffix)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(suffix));
            return 1;
        }
    return 0;
}
