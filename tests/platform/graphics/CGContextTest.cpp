/*
 * Draws on small in-memory bitmaps through CGContext and reads single pixels back, to fix the
 * rules of drawing: where the origin lies, what saving and restoring brings back, and how clips,
 * paths, dashes and pictures land. User space counts y up from the bottom while the pixel reader
 * counts rows down from the top, so user y 0..1 in a bitmap of height h shows in row h - 1. Many
 * shapes sit on whole pixels with anti-aliasing off, which lets exact levels be compared. A grey
 * of 0.5 is compared within one level, since 0.5 * 255 falls between 127 and 128.
 */
#include "platform/graphics/CGContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace tw;

namespace {

struct Bitmap {
    // Rows are 8 bytes longer than their pixels need (20 grey pixels take 28 bytes), so code that
    // confuses the width with the row stride reads or writes the wrong place.
    Bitmap(int w, int h, PixelFormat f, uint8_t fill = 255)
        : width(w), height(h), bytesPerRow(w * bytesPerPixel(f) + 8), format(f), bytes(size_t(bytesPerRow) * h, fill),
          ctx(CGContext::createBitmap(bytes.data(), w, h, bytesPerRow, f))
    {
    }
    // A view of the live bytes, not a copy: a view taken before a drawing call shows what that
    // call drew.
    PixelAccess px() const { return PixelAccess(bytes.data(), width, height, bytesPerRow, format); }
    int width, height, bytesPerRow;
    PixelFormat format;
    // Must stay declared before ctx: members are initialised in this order, so the buffer exists
    // when the context is given its address, and it is freed only after the context is gone.
    std::vector<uint8_t> bytes;
    std::unique_ptr<CGContext> ctx;
};

// A 2 x 2 picture: red top left, green top right, blue bottom left, black bottom right.
QImage marker()
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 255, 0));
    img.setPixel(0, 1, qRgb(0, 0, 255));
    img.setPixel(1, 1, qRgb(0, 0, 0));
    return img;
}

QRgb at(const PixelAccess &p, int x, int y) { return qRgb(p.red(x, y), p.green(x, y), p.blue(x, y)); }

} // namespace

TEST(CGContext, RejectsUnusableBitmaps)
{
    std::vector<uint8_t> buf(100);
    EXPECT_EQ(CGContext::createBitmap(nullptr, 4, 4, 16, PixelFormat::RGB32), nullptr);
    EXPECT_EQ(CGContext::createBitmap(buf.data(), 0, 4, 16, PixelFormat::RGB32), nullptr);
    // Five RGB32 pixels need 20 bytes and the row has 16.
    EXPECT_EQ(CGContext::createBitmap(buf.data(), 5, 4, 16, PixelFormat::RGB32), nullptr); // row too short
    EXPECT_NE(CGContext::createBitmap(buf.data(), 4, 4, 16, PixelFormat::RGB32), nullptr);
}

TEST(CGContext, OriginIsBottomLeftAndMemoryRowZeroIsTheTop)
{
    for (PixelFormat f : {PixelFormat::Gray8, PixelFormat::RGB32, PixelFormat::ARGBPremultiplied32}) {
        Bitmap b(20, 10, f);
        b.ctx->setShouldAntialias(false);
        b.ctx->setFillColor(0, 1);
        // User y 0..3 lies at the bottom, which in a bitmap of 10 rows is memory rows 7, 8 and 9.
        b.ctx->fillRect(CGRectMake(0, 0, 5, 3));
        const PixelAccess p = b.px();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                EXPECT_EQ(p.grey(x, y), (x < 5 && y >= 7) ? 0 : 255) << int(f) << " " << x << "," << y;
    }
}

TEST(CGContext, PixelAccessReadsEachFormat)
{
    // Starts from zero bytes, so the levels read below can't be left over from a white background.
    Bitmap rgb(4, 4, PixelFormat::RGB32, 0);
    rgb.ctx->setFillColor(1, 0.5, 0, 1);
    rgb.ctx->fillRect(CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(rgb.px().red(1, 1), 255);
    EXPECT_NEAR(rgb.px().green(1, 1), 128, 1);
    EXPECT_EQ(rgb.px().blue(1, 1), 0);
    EXPECT_EQ(rgb.px().alpha(1, 1), 255);
    // The blue term is left out because blue is 0 here; the 500 rounds to nearest. With green at
    // 128 this gives 151881 / 1000 = 151.
    EXPECT_EQ(rgb.px().grey(1, 1), (299 * 255 + 587 * rgb.px().green(1, 1) + 500) / 1000);

    Bitmap grey(4, 4, PixelFormat::Gray8, 0);
    grey.ctx->setFillColor(0.5, 1);
    grey.ctx->fillRect(CGRectMake(0, 0, 4, 4));
    EXPECT_NEAR(grey.px().grey(2, 2), 128, 1);
    EXPECT_EQ(grey.px().red(2, 2), grey.px().grey(2, 2));
    // Rows are found by the stride, padding included: 4 + 8 = 12 bytes a row puts row 3 at byte
    // 36.
    EXPECT_EQ(grey.px().row(3), grey.bytes.data() + 3 * grey.bytesPerRow);

    Bitmap argb(4, 4, PixelFormat::ARGBPremultiplied32, 0); // transparent black
    argb.ctx->setFillColor(1, 0, 0, 0.5);
    argb.ctx->fillRect(CGRectMake(0, 0, 4, 4));
    EXPECT_NEAR(argb.px().alpha(0, 0), 128, 1);
    EXPECT_NEAR(argb.px().red(0, 0), 128, 1); // premultiplied
    EXPECT_EQ(argb.px().green(0, 0), 0);
}

TEST(CGContext, WhiteRowsAndPages)
{
    Bitmap b(8, 4, PixelFormat::RGB32, 255);
    EXPECT_TRUE(b.px().isWhite());
    // Only about three levels below white: the white tests must not let nearly white pixels
    // through.
    b.ctx->setFillColor(0.99f, 1);
    // User y 0 is the last of the four rows, so row 3 is spoilt and row 2 stays white.
    b.ctx->fillRect(CGRectMake(3, 0, 1, 1));
    EXPECT_FALSE(b.px().isWhite());
    EXPECT_FALSE(b.px().isRowWhite(3));
    EXPECT_TRUE(b.px().isRowWhite(2));
}

TEST(CGContext, TransformsSaveAndRestore)
{
    Bitmap b(20, 20, PixelFormat::Gray8);
    b.ctx->setShouldAntialias(false);
    b.ctx->saveGState();
    b.ctx->translateCTM(10, 10);
    b.ctx->scaleCTM(2, 2);
    // The latest change acts on user points first: a point is doubled, then moved by 10, so the
    // translation stays 10 and isn't doubled to 20.
    EXPECT_EQ(b.ctx->getCTM(), CGAffineTransformMake(2, 0, 0, 2, 10, 10));
    b.ctx->setFillColor(0, 1);
    b.ctx->fillRect(CGRectMake(0, 0, 1, 1)); // device (10..12, 10..12) y-up
    b.ctx->restoreGState();
    EXPECT_EQ(b.ctx->getCTM(), CGAffineTransformIdentity);
    EXPECT_EQ(b.ctx->fillColor(), QColor(Qt::black));
    b.ctx->rotateCTM(float(M_PI / 2)); // (x, y) -> (-y, x)
    b.ctx->translateCTM(0, -20); // user (x, y) -> device (20 - y, x)
    b.ctx->setFillColor(0.5, 1);
    b.ctx->fillRect(CGRectMake(0, 0, 2, 1)); // device x 19..20, y 0..2
    const PixelAccess p = b.px();
    // Device y 10..12 counted up is rows 9 and 8 counted down; column 12 is the first one past the
    // square.
    EXPECT_EQ(p.grey(10, 9), 0);
    EXPECT_EQ(p.grey(11, 8), 0);
    EXPECT_EQ(p.grey(12, 9), 255);
    // The 2 x 1 rectangle stands upright after the quarter turn: column 19, rows 18 and 19.
    EXPECT_NEAR(p.grey(19, 19), 128, 1);
    EXPECT_NEAR(p.grey(19, 18), 128, 1);
    EXPECT_EQ(p.grey(19, 17), 255);
    EXPECT_EQ(p.grey(18, 19), 255);
}

TEST(CGContext, ClipIsSavedAndBoundsAreReported)
{
    Bitmap b(20, 20, PixelFormat::Gray8);
    b.ctx->setShouldAntialias(false);
    b.ctx->saveGState();
    b.ctx->clipToRect(CGRectMake(5, 5, 10, 10));
    b.ctx->translateCTM(0, 2);
    b.ctx->clipToRect(CGRectMake(0, 0, 8, 100));
    // In device space the clips are x 5..15, y 5..15 and x 0..8, y 2..102, which meet in x 5..8, y
    // 5..15. The box is given in current user space, 2 lower because of the translation: y 3..13.
    EXPECT_EQ(b.ctx->getClipBoundingBox(), CGRectMake(5, 3, 3, 10));
    // The range 5..15 of 20 is the same counted from the top or from the bottom, so this line
    // doesn't depend on the direction of y.
    EXPECT_EQ(b.ctx->deviceClipBounds(), QRectF(5, 5, 3, 10));
    b.ctx->setFillColor(0, 1);
    // Far larger than the bitmap, so the clip alone decides what turns black.
    b.ctx->fillRect(CGRectMake(-100, -100, 300, 300));
    b.ctx->restoreGState();
    EXPECT_EQ(b.ctx->getClipBoundingBox(), CGRectMake(0, 0, 20, 20));
    const PixelAccess p = b.px();
    int black = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (p.grey(x, y) == 0) {
                ++black;
                EXPECT_TRUE(x >= 5 && x < 8 && y >= 5 && y < 15) << x << "," << y;
            }
    // The loop shows that nothing outside the clip is black; the count shows that the 3 x 10
    // pixels inside are all filled.
    EXPECT_EQ(black, 30);
    b.ctx->setFillColor(0.5, 1);
    // This pixel lay outside the clip, so it changes only if the restore really lifted it.
    b.ctx->fillRect(CGRectMake(0, 0, 1, 1));
    EXPECT_NEAR(p.grey(0, 19), 128, 1);
}

TEST(CGContext, PathsFillStrokeAndDash)
{
    Bitmap b(40, 20, PixelFormat::Gray8);
    b.ctx->setShouldAntialias(false);
    b.ctx->setFillColor(0.5, 1);
    b.ctx->setStrokeColor(0, 1);
    // The stroke is centred on the path: around the left edge x = 4 it covers x 3..5, which is
    // columns 3 and 4.
    b.ctx->setLineWidth(2);
    b.ctx->beginPath();
    b.ctx->moveTo(4, 4);
    b.ctx->lineTo(16, 4);
    b.ctx->lineTo(16, 16);
    b.ctx->lineTo(4, 16);
    b.ctx->closePath();
    b.ctx->drawPath(CGPathDrawingMode::FillStroke);
    // Drawing uses the path up, so the next shape starts from nothing.
    EXPECT_TRUE(b.ctx->isPathEmpty());
    const PixelAccess p = b.px();
    EXPECT_NEAR(p.grey(10, 10), 128, 1); // inside: fill
    EXPECT_EQ(p.grey(3, 10), 0); // on the left edge: stroke over fill
    EXPECT_EQ(p.grey(4, 10), 0);
    EXPECT_EQ(p.grey(1, 10), 255);

    // A dashed line of 4 on, 4 off along y = 2 (device row 17).
    b.ctx->setLineWidth(1);
    b.ctx->setLineDash(0, {4, 4});
    b.ctx->beginPath();
    // Half a unit up, so that a line of width 1 covers y 2..3, exactly one row of pixels.
    b.ctx->moveTo(20, 2.5f);
    b.ctx->lineTo(40, 2.5f);
    b.ctx->strokePath();
    std::string row;
    for (int x = 20; x < 40; ++x)
        row += p.grey(x, 17) == 0 ? '#' : '.';
    EXPECT_EQ(row, "####....####....####");
    // An empty list of lengths makes lines solid again.
    b.ctx->setLineDash(0, {});
    b.ctx->beginPath();
    b.ctx->moveTo(20, 0.5f);
    b.ctx->lineTo(40, 0.5f);
    b.ctx->strokePath();
    for (int x = 20; x < 40; ++x)
        EXPECT_EQ(p.grey(x, 19), 0);
}

TEST(CGContext, PathPointsFollowTheTransformWhenAdded)
{
    Bitmap b(20, 20, PixelFormat::Gray8);
    b.ctx->setShouldAntialias(false);
    b.ctx->setFillColor(0, 1);
    b.ctx->beginPath();
    b.ctx->addRect(CGRectMake(0, 0, 2, 2));
    b.ctx->translateCTM(10, 0); // moves later points only
    b.ctx->addRect(CGRectMake(0, 0, 2, 2));
    // One fill paints both squares, the first at x 0..2 and the second at x 10..12, because points
    // are transformed as they are added and not when the path is painted.
    b.ctx->fillPath();
    EXPECT_EQ(b.px().grey(0, 19), 0);
    EXPECT_EQ(b.px().grey(10, 19), 0);
    EXPECT_EQ(b.px().grey(5, 19), 255);
}

TEST(CGContext, ImagesDrawUprightInYUpSpaceAndDrawInRectWhateverTheTransform)
{
    struct Case {
        const char *name;
        bool flipped; // the context flipped to y-down first
        bool inRect; // UIKit-style drawing
        QRgb topLeft; // what lands at the device's top-left pixel of the picture
        QRgb bottomLeft;
    } cases[] = {
        {"image, y-up", false, false, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"image, y-down", true, false, qRgb(0, 0, 255), qRgb(255, 0, 0)},
        {"in rect, y-up", false, true, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"in rect, y-down", true, true, qRgb(255, 0, 0), qRgb(0, 0, 255)},
    };
    for (const Case &c : cases) {
        Bitmap b(10, 10, PixelFormat::RGB32);
        b.ctx->setShouldAntialias(false);
        // Without smoothing, each picture pixel becomes a plain 2 x 2 block, so its colour can be
        // compared exactly.
        b.ctx->setInterpolationQuality(CGInterpolationQuality::None);
        if (c.flipped) {
            // Together these map y to 10 - y, which makes user y count down from the top.
            b.ctx->translateCTM(0, 10);
            b.ctx->scaleCTM(1, -1);
        }
        // Device rectangle x 2..6, rows 2..6 from the top in both cases.
        const CGRect r = c.flipped ? CGRectMake(2, 2, 4, 4) : CGRectMake(2, 4, 4, 4);
        if (c.inRect)
            b.ctx->drawImageInRect(r, marker());
        else
            b.ctx->drawImage(r, marker());
        const PixelAccess p = b.px();
        EXPECT_EQ(at(p, 2, 2), c.topLeft) << c.name;
        EXPECT_EQ(at(p, 3, 3), c.topLeft) << c.name;
        EXPECT_EQ(at(p, 2, 5), c.bottomLeft) << c.name;
        // Drawn upright, the top right is green; turned upside down, the picture's bottom row
        // comes first and black lands there.
        EXPECT_EQ(at(p, 5, 2), c.flipped && !c.inRect ? qRgb(0, 0, 0) : qRgb(0, 255, 0)) << c.name;
        EXPECT_EQ(at(p, 1, 1), qRgb(255, 255, 255)) << c.name;
        EXPECT_EQ(at(p, 6, 6), qRgb(255, 255, 255)) << c.name;
    }
}

TEST(CGContext, AntialiasingSwitch)
{
    for (bool aa : {true, false}) {
        Bitmap b(20, 20, PixelFormat::Gray8);
        b.ctx->setShouldAntialias(aa);
        b.ctx->setFillColor(0, 1);
        // The fractional position makes the outline cut through pixels, which anti-aliasing shades
        // with levels between 0 and 255. Without it only those two levels remain, so the set holds
        // two.
        b.ctx->fillEllipseInRect(CGRectMake(2.3f, 2.3f, 15, 15));
        std::set<int> levels;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                levels.insert(b.px().grey(x, y));
        EXPECT_EQ(levels.size() > 2, aa);
    }
}
