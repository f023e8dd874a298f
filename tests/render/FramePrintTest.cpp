// Frames and cards of solid-colour photos printed through the engine as
// colour PostScript to a loopback raw port and rendered by Ghostscript at
// 300 dpi: the photo fills its recorded rectangle, mats are white for their
// computed width, frame bands are coloured, stars sit at their centres,
// card text stays inside its area, and the rest of the page is white.
#include "render/CardGeometry.h"
#include "render/FrameGeometry.h"
#include "support/PrintCapture.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace tw;
using test::closeTo;
using test::onPage;

namespace {

// Each test sends one solid photo through `print`, which fills a `Printed` with the rendered page
// and the geometry the renderer recorded. The test then calls the layout function for that format
// with the same picture size and content size, and uses the result to choose which page regions to
// scan. The scanning helpers take content rectangles with y up, and `onPage` turns them into image
// pixels. Colours are compared with a tolerance, and strips along edges are left out where
// neighbouring colours may blend. The last test runs the command-line program instead, so it has
// only the rendered page and fixed sizes to go by.
const QColor kRed(220, 30, 30), kLight(240, 230, 150), kDark(30, 40, 110);
const QSize kWide(400, 300), kTall(300, 400);

// Filled by `print` after its last assertion, so a failed print leaves it untouched. `photo` is
// CGRectZero when nothing was drawn, so `count` has to be checked before `photo` means anything.
struct Printed {
    QImage page;
    CGRect photo; // recorded image rectangle 0
    unsigned count = 0; // drawImageCount
    CGSize content;
    CGRect pageRect;
};

// Returns void because the ASSERT macros need it, and hands its results back through `out`. A
// failed ASSERT leaves only this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop the test as well.
void print(unsigned format, QColor color, QSize size, Printed &out, const QString &memo = {})
{
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    test::RecordingRenderer renderer;
    renderer.setTmpFile(store);
    renderer.setImages({store->addImage(UIImage(img), UIImage())});
    renderer.setFormat(format);
    // Card formats start at 500 and need mode 5; the frame formats used here go through mode 2.
    renderer.setMode(format >= 500 ? 5 : 2);
    // Must agree with the 300 the tests pass to the layout functions and with the 300 dpi of the
    // rendering, so that one content unit is one page pixel.
    renderer.setResolution(300);
    renderer.setPrinterKind(4);
    renderer.setColor(true);
    renderer.setMemo(memo);

    test::RawPort printer;
    ASSERT_GT(printer.port(), 0);
    ASSERT_EQ(test::printThroughEngine(renderer, printer.port()), 0);
    const QList<QImage> pages = test::renderPostScript(printer.bytes());
    // Both page counts are checked before element 0 of either list is read.
    ASSERT_EQ(pages.size(), 1);
    ASSERT_EQ(renderer.pages.size(), 1u);
    out.page = pages[0];
    out.count = unsigned(renderer.pages[0].rects.size());
    out.photo = out.count ? renderer.pages[0].rects[0] : CGRectZero;
    out.content = renderer.contentRect().size;
    out.pageRect = renderer.pageRect();
}

// Pixels of a content rectangle that fail the test.
int countFailing(const Printed &p, CGRect r, const std::function<bool(QRgb)> &ok)
{
    // Cut to the page because `pixel` needs valid coordinates. A rectangle wholly off the page
    // leaves an empty box and gives 0.
    const QRect box = onPage(r, p.content.height).intersected(p.page.rect());
    int failing = 0;
    // QRect's bottom() and right() are the last row and column inside the box, hence `<=`.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            failing += !ok(p.page.pixel(x, y));
    return failing;
}

bool isWhite(QRgb c) { return closeTo(c, Qt::white, 6); }

// The photo's colour fills its recorded rectangle, less 2 pixels (or `inset`).
void expectPhoto(const Printed &p, QColor color, float inset = 2)
{
    // Exactly one recorded rectangle is required, since `p.photo` would otherwise be CGRectZero or
    // just the first of several.
    ASSERT_EQ(p.count, 1u);
    EXPECT_EQ(countFailing(p, CGRectInset(p.photo, inset, inset), [&](QRgb c) { return closeTo(c, color, 12); }), 0);
}

// Every page pixel outside the drawing (content rectangles, y up) is white.
void expectWhiteOutside(const Printed &p, const std::vector<CGRect> &drawn)
{
    // In the mask 0 means the pixel must be white and 255 means it belongs to the drawing and is
    // not looked at.
    QImage mask(p.page.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (const CGRect &r : drawn) {
        // Four extra pixels around each shape absorb rounding and soft edges. The cut to the page
        // also keeps the fill below within the mask's scan lines.
        const QRect grown = onPage(CGRectInset(r, -4, -4), p.content.height).intersected(p.page.rect());
        for (int y = grown.top(); y <= grown.bottom(); ++y)
            std::fill_n(mask.scanLine(y) + grown.left(), grown.width(), 255);
    }
    int notWhite = 0;
    for (int y = 0; y < p.page.height(); ++y)
        for (int x = 0; x < p.page.width(); ++x)
            notWhite += mask.scanLine(y)[x] == 0 && !isWhite(p.page.pixel(x, y));
    EXPECT_EQ(notWhite, 0);
}

// The four sides of the ring between an inner and an outer rectangle, each
// less `margin` on every side and cut to the middle of its side.
std::vector<CGRect> ringSides(CGRect inner, CGRect outer, float margin)
{
    // Taking the middle third of each side keeps the corners out. With inner (100, 100, 300, 300),
    // outer (80, 80, 340, 340) and margin 3, the left strip is x 83, y 200, 14 wide and 100 high.
    // A side has to be wider than twice the margin to leave a strip.
    const float ix = inner.origin.x, iy = inner.origin.y, iw = inner.size.width, ih = inner.size.height;
    const float left = ix - outer.origin.x, bottom = iy - outer.origin.y;
    const float right = CGRectGetMaxX(outer) - CGRectGetMaxX(inner), top = CGRectGetMaxY(outer) - CGRectGetMaxY(inner);
    return {
        CGRectMake(outer.origin.x + margin, iy + ih / 3, left - 2 * margin, ih / 3),
        CGRectMake(CGRectGetMaxX(inner) + margin, iy + ih / 3, right - 2 * margin, ih / 3),
        CGRectMake(ix + iw / 3, outer.origin.y + margin, iw / 3, bottom - 2 * margin),
        CGRectMake(ix + iw / 3, CGRectGetMaxY(inner) + margin, iw / 3, top - 2 * margin),
    };
}

void expectRingWhite(const Printed &p, CGRect inner, CGRect outer)
{
    for (const CGRect &side : ringSides(inner, outer, 3))
        EXPECT_EQ(countFailing(p, side, isWhite), 0) << "a mat side at " << side.origin.x << "," << side.origin.y;
}

// A frame band: neither white nor the photo's colour.
void expectRingColoured(const Printed &p, CGRect inner, CGRect outer, QColor photo)
{
    // Shows only that something else is drawn there, not which colour, so fading rings and stars
    // pass alike.
    for (const CGRect &side : ringSides(inner, outer, 3))
        EXPECT_EQ(countFailing(p, side, [&](QRgb c) { return !isWhite(c) && !closeTo(c, photo, 12); }), 0)
            << "a band side at " << side.origin.x << "," << side.origin.y;
}

CGRect grown(CGRect r, float by) { return CGRectInset(r, -by, -by); }

// The tests skip a hundredth of this around a photo to get past the bevel before they expect a
// white mat.
float longSide(const Printed &p) { return frameLongSide(p.content, 0); }

} // namespace

TEST(FramePrint, LetterWithLines)
{
    Printed p;
    ASSERT_NO_FATAL_FAILURE(print(2, kRed, kWide, p));
    const LetterLayout l = letterLayout(CGSizeMake(400, 300), p.content, p.pageRect, 0, 300);
    EXPECT_EQ(p.photo, l.photo);
    expectPhoto(p, kRed);
    std::vector<CGRect> drawn{p.photo};
    for (const LetterLayout::Line &line : l.lines) {
        // The line's y is its centre, so the stroke reaches half its width to either side.
        const CGRect r = CGRectMake(line.x0, line.y - l.lineWidth / 2, line.x1 - line.x0, l.lineWidth);
        drawn.push_back(r);
        // The line is drawn across the page.
        EXPECT_LT(countFailing(p, CGRectMake(line.x0 + 10, line.y - 2, line.x1 - line.x0 - 20, 4), isWhite),
                  int(line.x1 - line.x0) * 4 - 100);
    }
    expectWhiteOutside(p, drawn);
}

TEST(FramePrint, StarFrameWithMat)
{
    Printed p;
    ASSERT_NO_FATAL_FAILURE(print(4, kRed, kWide, p));
    const StarFrame f = starFrameLayout(CGSizeMake(400, 300), p.content, 0, true, 300);
    EXPECT_EQ(p.photo, f.photo);
    expectPhoto(p, kRed);
    // The mat, beyond the bevel around the photo.
    expectRingWhite(p, grown(f.photo, longSide(p) / 100), f.white);
    // Stars clear of their neighbours show their colour over the yellow band.
    const std::vector<Star> stars = starCentres(f.white, f.radius);
    int checked = 0;
    for (const Star &s : stars) {
        bool alone = true;
        // A star counts as alone when no other centre lies within 1.5 radii. Neighbours along one
        // side are two radii apart and pass; stars of two sides may come closer near a corner and
        // are left out. The `&o == &s` test keeps a star from being measured against itself.
        for (const Star &o : stars)
            alone = alone && (&o == &s || std::hypot(o.centre.x - s.centre.x, o.centre.y - s.centre.y) > 1.5f * f.radius);
        if (!alone)
            continue;
        // The expected pixel is half star colour and half band colour (1, 1, 0.7). Star colour 3,
        // (1, 0.3, 0.3), gives 255, 165, 127 after truncation.
        const FrameRGB c = starColor(s.color);
        const QColor expected(int(255 * (0.5f * c.r + 0.5f)), int(255 * (0.5f * c.g + 0.5f)),
                              int(255 * (0.5f * c.b + 0.5f * 0.7f)));
        const QPoint at = onPage(s.centre, p.content.height);
        EXPECT_TRUE(closeTo(p.page.pixel(at), expected, 16))
            << "star " << s.color << " at " << at.x() << "," << at.y() << ": " << QColor(p.page.pixel(at)).name().toStdString();
        ++checked;
    }
    // Without this the loop could pass having skipped all the stars.
    EXPECT_GT(checked, 20);
    expectWhiteOutside(p, {f.outer});
}

TEST(FramePrint, StarFrameWithoutMatTouchesThePhoto)
{
    Printed p;
    ASSERT_NO_FATAL_FAILURE(print(5, kRed, kWide, p));
    const StarFrame f = starFrameLayout(CGSizeMake(400, 300), p.content, 0, false, 300);
    expectPhoto(p, kRed);
    // With no mat the band starts at the photo's own edge, so the photo is the ring's inner
    // rectangle.
    expectRingColoured(p, f.photo, f.outer, kRed);
    expectWhiteOutside(p, {f.outer});
}

TEST(FramePrint, ColourDoubleFrameFadesInsideThePhoto)
{
    Printed p;
    ASSERT_NO_FATAL_FAILURE(print(6, kRed, kWide, p));
    const ColorFrame f = colorFrameLayout(CGSizeMake(400, 300), p.content, 0, false, 300);
    EXPECT_EQ(p.photo, f.photo);
    // The rings also run one band width into the photo, so its plain colour is expected only
    // further in. For a long side of 3388 the band is 169.4 wide and the inset 171.4.
    expectPhoto(p, kRed, f.bandWidth + 2);
    // The fade starts white at the photo's edge.
    EXPECT_EQ(countFailing(p, CGRectMake(f.photo.origin.x + 1, CGRectGetMidY(f.photo) - 20, f.ringStep - 2, 40), isWhite), 0);
    // The other half of the double frame lies outside the photo, between its edge and the band's
    // outer edge.
    expectRingColoured(p, f.photo, f.band, kRed);
    expectWhiteOutside(p, {f.band});
}

TEST(FramePrint, ColourFrameWithAndWithoutMat)
{
    for (unsigned format : {7u, 8u}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        const bool mat = format == 7;
        Printed p;
        ASSERT_NO_FATAL_FAILURE(print(format, kRed, kTall, p));
        const ColorFrame f = colorFrameLayout(CGSizeMake(300, 400), p.content, 0, mat, 300);
        EXPECT_EQ(p.photo, f.photo);
        expectPhoto(p, kRed);
        const float h = f.bandWidth;
        if (mat) {
            // The mat is one band width wide, from the photo out to `h`; the bevel next to the
            // photo is skipped.
            expectRingWhite(p, grown(f.photo, longSide(p) / 100), grown(f.photo, h));
            // The inner rectangle is where the last ring ends. On a 3388 long side, 28 rings of 6
            // pixels reach 168 pixels in, just short of the mat at 169.4.
            expectRingColoured(p, grown(f.band, -f.rings * f.ringStep), f.band, kRed);
        } else {
            expectRingColoured(p, f.photo, f.band, kRed);
        }
        expectWhiteOutside(p, {f.band});
    }
}

TEST(FramePrint, HandleFrames)
{
    // Both formats have a mat and differ only in colour, 2 and 3. The black of colour 3 passes the
    // band check too, being neither white nor the photo's red.
    for (unsigned format : {13u, 19u}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        Printed p;
        ASSERT_NO_FATAL_FAILURE(print(format, kRed, kWide, p));
        const HandleFrame f = handleFrameLayout(CGSizeMake(400, 300), p.content, 0, true);
        EXPECT_EQ(p.photo, f.photo);
        expectPhoto(p, kRed);
        // `ringWidth` is a hundredth of the long side, 33.88 for 3388, the same distance the other
        // mat checks skip.
        expectRingWhite(p, grown(f.photo, f.ringWidth), grown(f.photo, f.bandWidth));
        expectRingColoured(p, grown(f.photo, f.bandWidth), f.band, kRed);
        expectWhiteOutside(p, {f.band});
    }
}

namespace {

// Text pixels (neither the background's nor the photo's colour) lie inside
// the text area only; some exist, in the text's colour.
void expectTextOnlyInArea(const Printed &p, const CardLayout &layout, QColor background, QColor text)
{
    // The area in text coordinates (y down from the top) as a y-up rectangle.
    const CGRect area = layout.textArea;
    // Flips the area: with a page height of 3388, an area at y 1764 and 1554 high has its lower
    // edge at 3388 - 1764 - 1554 = 70.
    const CGRect areaUp =
        CGRectMake(area.origin.x, layout.pageHeight - area.origin.y - area.size.height, area.size.width, area.size.height);
    const QRect inside = onPage(grown(areaUp, 2), p.content.height);
    // Only this rectangle is cut to the page, because its coordinates index pixels; the others are
    // merely asked whether they contain a point.
    const QRect content =
        onPage(CGRectMake(0, 0, p.content.width, p.content.height), p.content.height).intersected(p.page.rect());
    const QRect photoEdge = onPage(grown(p.photo, 2), p.content.height);
    const QRect photoInside = onPage(CGRectInset(p.photo, 2, 2), p.content.height);
    int outside = 0, inText = 0, wrongColour = 0;
    for (int y = content.top(); y <= content.bottom(); ++y)
        for (int x = content.left(); x <= content.right(); ++x) {
            const QRgb c = p.page.pixel(x, y);
            const QPoint at(x, y);
            if (photoEdge.contains(at) && !photoInside.contains(at))
                continue; // the photo's edge, within 2 pixels
            const bool inPhoto = photoInside.contains(at);
            // What counts as background depends on the place: the photo's colour inside the photo,
            // white elsewhere. Anything else is taken for text.
            if (closeTo(c, inPhoto ? background : QColor(Qt::white), 12))
                continue;
            if (!inside.contains(at))
                ++outside;
            else if (closeTo(c, text, 12))
                ++inText;
            else
                ++wrongColour;
        }
    // Text must come out unblended, as a shade between text and background counts as a wrong
    // colour. The lower bound of 500 catches a card printed without its message.
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(wrongColour, 0);
    EXPECT_GT(inText, 500);
}

} // namespace

TEST(CardPrint, SideBySide)
{
    Printed p;
    ASSERT_NO_FATAL_FAILURE(print(500, kLight, kWide, p, QStringLiteral("Happy birthday")));
    const CardLayout l = cardSideBySideLayout(CGSizeMake(400, 300), p.content, p.pageRect, 0);
    EXPECT_EQ(p.photo, l.photo);
    expectPhoto(p, kLight);
    expectTextOnlyInArea(p, l, kLight, Qt::black);
}

TEST(CardPrint, BlackTextOverALightPhoto)
{
    Printed p;
    ASSERT_NO_FATAL_FAILURE(print(502, kLight, kTall, p, QStringLiteral("Happy birthday")));
    const CardLayout l = cardFullImageLayout(CGSizeMake(300, 400), p.content, p.pageRect, 0);
    EXPECT_EQ(p.photo, l.photo);
    // Every pixel of the photo is its colour or, inside the text area, the text's.
    expectTextOnlyInArea(p, l, kLight, Qt::black);
}

TEST(CardPrint, WhiteTextOverADarkBorderlessPhoto)
{
    Printed p;
    ASSERT_NO_FATAL_FAILURE(print(507, kDark, kTall, p, QStringLiteral("Happy birthday")));
    // This layout takes no page rectangle, as the photo fills the whole content and may overhang
    // it. The scans cut such overhang off.
    const CardLayout l = cardBorderlessLayout(CGSizeMake(300, 400), p.content);
    EXPECT_EQ(p.photo, l.photo);
    // The photo covers the page: every pixel is the photo's or the text's.
    expectTextOnlyInArea(p, l, kDark, Qt::white);
}

TEST(CardPrint, PrintjobPrintsACardAndRefusesCardFormatsForPhotos)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("dark.jpg");
    QImage img(kTall, QImage::Format_RGB32);
    // Saved at quality 100 so that JPEG loss stays within the tolerance of 12 used below.
    img.fill(kDark);
    ASSERT_TRUE(img.save(file, "JPEG", 100));
    const QString printjob = test::builtProgram(PRINTJOB_BINARY);
    {
        // Each run gets its own port, so `bytes()` holds that run's output alone.
        test::RawPort printer;
        ASSERT_GT(printer.port(), 0);
        QByteArray out;
        const int rc = test::run(printjob,
                                 {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4", "--color",
                                  "--card", "Happy birthday", "--format", "509", file},
                                 &out);
        ASSERT_EQ(rc, 0) << out.toStdString();
        const QList<QImage> pages = test::renderPostScript(printer.bytes());
        ASSERT_EQ(pages.size(), 1);
        // Borderless: the dark photo reaches the page's corners, white text below the middle.
        EXPECT_TRUE(closeTo(pages[0].pixel(100, 100), kDark, 12));
        int white = 0;
        // Image rows count downwards, so the second half of them is the lower half of the page.
        for (int y = pages[0].height() / 2; y < pages[0].height(); ++y)
            for (int x = 0; x < pages[0].width(); ++x)
                white += isWhite(pages[0].pixel(x, y));
        EXPECT_GT(white, 500);
    }
    {
        test::RawPort printer;
        ASSERT_GT(printer.port(), 0);
        QByteArray out;
        const int rc = test::run(printjob,
                                 {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4", "--color",
                                  "--photos", "--format", "7", file},
                                 &out);
        ASSERT_EQ(rc, 0) << out.toStdString();
        const QList<QImage> pages = test::renderPostScript(printer.bytes());
        ASSERT_EQ(pages.size(), 1);
        // The program runs as a separate process and records no rectangles here, so the A4 content
        // size is written out.
        const ColorFrame f = colorFrameLayout(CGSizeMake(300, 400), CGSizeMake(2360, 3388), 0, true, 300);
        EXPECT_TRUE(
            closeTo(pages[0].pixel(onPage(CGPointMake(CGRectGetMidX(f.photo), CGRectGetMidY(f.photo)), 3388)), kDark, 12));
        // Twenty pixels in from the band's outer edge is well inside its coloured rings, level
        // with the photo's middle.
        EXPECT_FALSE(isWhite(pages[0].pixel(onPage(CGPointMake(f.band.origin.x + 20, CGRectGetMidY(f.photo)), 3388))));
    }
    // A card format is not a photo format: refused before any connection.
    for (const QStringList &args : {QStringList{"--photos", "--format", "500"}, QStringList{"--card", "Hi", "--format", "7"},
                                    QStringList{"--photos", "--format", "22"}}) {
        QByteArray out;
        const int rc = test::run(
            printjob, QStringList{"--address", "127.0.0.1", "--port", "9999", "--kind", "4"} + args + QStringList{file}, &out);
        // The first two argument lists pair each mode with the other's format; the third uses 22,
        // beyond the last frame format, 20. Exit code 2 with the usage text shows that the
        // arguments were turned down, not that a connection failed.
        EXPECT_EQ(rc, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(out.contains("usage:")) << out.toStdString();
    }
}
