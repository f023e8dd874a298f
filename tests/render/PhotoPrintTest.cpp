// Photos of solid colours printed through the engine as PostScript to a
// loopback raw port; Ghostscript renders what arrived, and every photo's
// colour must fill the rectangle the layout recorded, with white elsewhere;
// sepia tones the photos, and a borderless wide photo turns the page.
#include "render/DrawContents.h"
#include "render/PageLayout.h"
#include "support/PrintCapture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

using test::RecordingRenderer;

struct Photo {
    QColor color;
    QSize size;
};

const int kMargin = test::kPostScriptMargin;
using test::closeTo;
using test::onPage;

// Every pixel of each rect (less 2 pixels on each side) has its photo's
// colour; every pixel outside the rects (and the allowed lines), grown by 2,
// is white.
void checkPage(const QImage &page, const std::vector<std::pair<QRect, QColor>> &photos, const std::vector<QRect> &lines)
{
    QImage mask(page.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (const auto &[rect, color] : photos) {
        const QRect inside = rect.adjusted(2, 2, -2, -2).intersected(page.rect());
        int wrong = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                wrong += !closeTo(page.pixel(x, y), color, 12);
        EXPECT_EQ(wrong, 0) << "photo " << color.name().toStdString() << " at " << rect.x() << "," << rect.y();
        const QRect grown = rect.adjusted(-2, -2, 2, 2).intersected(page.rect());
        for (int y = grown.top(); y <= grown.bottom(); ++y)
            std::fill_n(mask.scanLine(y) + grown.left(), grown.width(), 255);
    }
    for (const QRect &line : lines) {
        const QRect grown = line.adjusted(-3, -3, 3, 3).intersected(page.rect());
        for (int y = grown.top(); y <= grown.bottom(); ++y)
            std::fill_n(mask.scanLine(y) + grown.left(), grown.width(), 255);
    }
    int notWhite = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            notWhite += mask.scanLine(y)[x] == 0 && !closeTo(page.pixel(x, y), Qt::white, 6);
    EXPECT_EQ(notWhite, 0);
}

// The four sides of a rectangle as thin rectangles.
std::vector<QRect> outline(QRect r)
{
    return {QRect(r.left(), r.top(), r.width(), 1), QRect(r.left(), r.bottom(), r.width(), 1),
            QRect(r.left(), r.top(), 1, r.height()), QRect(r.right(), r.top(), 1, r.height())};
}

void printAndCheck(unsigned format, const std::vector<Photo> &photos, size_t expectedPages)
{
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    QStringList keys;
    for (const Photo &p : photos) {
        QImage img(p.size, QImage::Format_RGB32);
        img.fill(p.color);
        keys << store->addImage(UIImage(img), UIImage());
    }
    RecordingRenderer renderer;
    renderer.setTmpFile(store);
    renderer.setImages(keys);
    renderer.setFormat(format);
    renderer.setPaperCode(0);
    renderer.setResolution(300);
    renderer.setPrinterKind(4);
    renderer.setColor(true);

    test::RawPort printer;
    ASSERT_GT(printer.port(), 0);
    ASSERT_EQ(test::printThroughEngine(renderer, printer.port()), 0);
    const QList<QImage> pages = test::renderPostScript(printer.bytes());
    ASSERT_EQ(size_t(pages.size()), expectedPages);
    ASSERT_EQ(renderer.pages.size(), expectedPages);

    const float ch = renderer.contentRect().size.height;
    const QRect content = onPage(renderer.contentRect(), ch);
    size_t next = 0; // photos go onto the pages in order
    for (size_t p = 0; p < expectedPages; ++p) {
        SCOPED_TRACE(testing::Message() << "format " << format << " page " << p);
        std::vector<std::pair<QRect, QColor>> expected;
        std::vector<QRect> lines;
        for (const CGRect &r : renderer.pages[p].rects)
            expected.emplace_back(onPage(r, ch).intersected(content), photos[next++].color);
        if (format == 1) { // the index sheet's frame and boxes
            const IndexSheet sheet = indexSheetGeometry(renderer.pageRect(), 0, 300);
            for (QRect l : outline(onPage(renderer.pageRect(), ch)))
                lines.push_back(l);
            for (size_t i = p * 12; i < std::min(photos.size(), p * 12 + 12); ++i)
                for (QRect l : outline(onPage(indexBoxRect(sheet, renderer.pageRect(), int(i)), ch)))
                    lines.push_back(l);
        }
        checkPage(pages[int(p)], expected, lines);
    }
    EXPECT_EQ(next, photos.size());
}

const QColor kRed(220, 30, 30), kGreen(30, 160, 60), kBlue(40, 60, 200), kOrange(240, 150, 20);

} // namespace

TEST(PhotoPrint, OnePhotoAPageThroughGhostscript) { printAndCheck(0, {{kRed, {300, 400}}, {kBlue, {400, 300}}}, 2); }

TEST(PhotoPrint, IndexSheetThroughGhostscript)
{
    printAndCheck(1, {{kRed, {300, 400}}, {kGreen, {400, 300}}, {kBlue, {300, 300}}, {kOrange, {400, 200}}}, 1);
}

TEST(PhotoPrint, TwoUpThroughGhostscript)
{
    printAndCheck(21, {{kRed, {300, 400}}, {kGreen, {400, 300}}, {kBlue, {400, 300}}}, 2);
}

TEST(PhotoPrint, BorderlessThroughGhostscript) { printAndCheck(300, {{kOrange, {300, 400}}}, 1); }

TEST(PhotoPrint, PrintjobPrintsPhotoLayouts)
{
    QTemporaryDir dir;
    QStringList files;
    for (const QColor &c : {kRed, kGreen, kBlue}) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(c);
        files << dir.filePath(c.name().mid(1) + ".jpg");
        ASSERT_TRUE(img.save(files.last(), "JPEG", 100));
    }
    test::RawPort printer;
    ASSERT_GT(printer.port(), 0);
    QByteArray out;
    const int rc = test::run(test::builtProgram(PRINTJOB_BINARY),
                             QStringList{"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4",
                                         "--color", "--photos", "--format", "21"} +
                                 files,
                             &out);
    ASSERT_EQ(rc, 0) << out.toStdString();
    const QList<QImage> pages = test::renderPostScript(printer.bytes());
    ASSERT_EQ(pages.size(), 2);
    // Two a page on A4: the halves' centres, 60 dots in from the paper's top left.
    const QPoint upper(kMargin + 2360 / 2, kMargin + 3388 / 4), lower(kMargin + 2360 / 2, kMargin + 3 * 3388 / 4);
    EXPECT_TRUE(closeTo(pages[0].pixel(upper), kRed, 12));
    EXPECT_TRUE(closeTo(pages[0].pixel(lower), kGreen, 12));
    EXPECT_TRUE(closeTo(pages[1].pixel(upper), kBlue, 12));
    EXPECT_TRUE(closeTo(pages[1].pixel(lower), Qt::white, 6));
}

namespace {

QList<QImage> printjobPages(const QStringList &args)
{
    test::RawPort printer;
    EXPECT_GT(printer.port(), 0);
    QByteArray out;
    const int rc = test::run(
        test::builtProgram(PRINTJOB_BINARY),
        QStringList{"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4", "--color"} + args, &out);
    EXPECT_EQ(rc, 0) << out.toStdString();
    return rc == 0 ? test::renderPostScript(printer.bytes()) : QList<QImage>();
}

} // namespace

// Sepia tones the photographs of every photo layout: the layouts place
// their image rectangles while they draw.
TEST(PhotoPrint, SepiaTonesThePhotosOfPhotoLayouts)
{
    QTemporaryDir dir;
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(kRed);
    const QString jpg = dir.filePath("red.jpg");
    ASSERT_TRUE(img.save(jpg, "JPEG", 100));
    const double grey = 0.299 * kRed.red() + 0.587 * kRed.green() + 0.114 * kRed.blue();
    const QColor sepia(int(grey * 240 / 255), int(grey * 200 / 255), int(grey * 145 / 255));
    // A4 content (2360 x 3388) 60 dots from the paper's top left: the photo's middle.
    const QPoint onePhoto(kMargin + 2360 / 2, kMargin + 3388 / 2), upperHalf(kMargin + 2360 / 2, kMargin + 3388 / 4);
    for (const auto &[format, at] : {std::pair{0, onePhoto}, std::pair{21, upperHalf}}) {
        SCOPED_TRACE(format);
        const QList<QImage> pages =
            printjobPages({"--param", "oKarun Effect=1", "--photos", "--format", QString::number(format), jpg});
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(closeTo(pages[0].pixel(at), sepia, 12)) << QColor(pages[0].pixel(at)).name().toStdString();
    }
}

// A photo wider than high on a borderless layout turns the page: the photo
// fills it, turned a quarter clockwise, its left half on the upper half of
// the sheet.
TEST(PhotoPrint, BorderlessWidePhotoIsTurnedToFillThePage)
{
    QTemporaryDir dir;
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(kBlue);
    for (int y = 0; y < 300; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(img.scanLine(y)), 200, kRed.rgb());
    const QString jpg = dir.filePath("wide.jpg");
    ASSERT_TRUE(img.save(jpg, "JPEG", 100));
    const struct {
        const char *name;
        QStringList args;
    } cases[] = {
        {"300", {"--photos", "--format", "300", jpg}},
        {"301", {"--photos", "--format", "301", jpg}},
        {"card 507", {"--card", "Hi", "--format", "507", jpg}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QImage> pages = printjobPages(c.args);
        ASSERT_EQ(pages.size(), 1);
        const QImage &page = pages[0];
        // The sheet from the content's top left to the paper's edges: red
        // above the middle, blue below, over the right quarter (clear of a
        // card's message on the photo's lower half, the sheet's left half).
        int wrong = 0;
        for (int y = kMargin + 100; y < page.height() - 100; y += 25) {
            const double down = double(y - kMargin) / (page.height() - kMargin);
            if (down > 0.3 && down < 0.55)
                continue; // about the middle, where the halves meet (the content runs past the paper)
            for (int x = page.width() * 3 / 4; x < page.width() - 40; x += 25)
                wrong += !closeTo(page.pixel(x, y), down < 0.5 ? kRed : kBlue, 16);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PhotoPrint, AFortyEightMegapixelPhotoPrintsInThePhotoDocumentAndAttachmentRoads)
{
    // 8000 x 6000 pixels: 192 MB decoded whole, past Qt's image allocation
    // limit; decoded at the size it is drawn it prints in every road.
    QTemporaryDir dir;
    const QString photo = dir.filePath("big.jpg");
    {
        QImage big(8000, 6000, QImage::Format_RGB32);
        big.fill(kOrange);
        ASSERT_TRUE(big.save(photo, "JPEG", 80));
    }
    QFile jpeg(photo);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QString eml = dir.filePath("mail.eml");
    {
        QFile mail(eml);
        ASSERT_TRUE(mail.open(QIODevice::WriteOnly));
        mail.write("Subject: the big one\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b\r\nContent-Type: text/plain\r\n\r\nsee the attachment\r\n--b\r\n"
                   "Content-Type: image/jpeg; name=\"big.jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n");
        mail.write(jpeg.readAll().toBase64());
        mail.write("\r\n--b--\r\n");
    }
    for (const QStringList &content :
         {QStringList{"--photos", photo}, QStringList{"--document", photo}, QStringList{"--mail", eml, "--attachment", "1"}}) {
        SCOPED_TRACE(content.join(' ').toStdString());
        test::RawPort printer;
        ASSERT_GT(printer.port(), 0);
        QByteArray out;
        ASSERT_EQ(
            test::run(test::builtProgram(PRINTJOB_BINARY),
                      QStringList{"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4", "--color"} +
                          content,
                      &out),
            0)
            << out.toStdString();
        const QList<QImage> pages = test::renderPostScript(printer.bytes());
        ASSERT_EQ(pages.size(), 1);
        int orange = 0;
        for (int y = 0; y < pages[0].height(); y += 4)
            for (int x = 0; x < pages[0].width(); x += 4)
                orange += closeTo(pages[0].pixel(x, y), kOrange, 16);
        // The photo fills most of the sheet's width: well over a third of it is orange.
        EXPECT_GT(orange, pages[0].width() * pages[0].height() / 16 / 3);
    }
}
