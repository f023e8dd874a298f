// The picker's image scaler against ImageMagick: a picture tagged by
// exiftool with each of the eight EXIF orientations comes out upright, the
// same as `convert -auto-orient -resize` makes it.
#include "platform/graphics/CGContext.h"
#include "shell/ImageViewController.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace tw;

namespace {

// Four quadrants of different colours and a dark bar at the top: any turn or mirror shows.
QImage asymmetric(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(220, 40, 40));
    // The right and lower halves take w - w / 2 and h - h / 2, so an odd size leaves no unpainted
    // column or row.
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(40, 200, 40));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(40, 40, 220));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(230, 230, 60));
    // Painted last, over the top of the upper quadrants: 10 rows of a 100-row picture.
    p.fillRect(0, 0, w, h / 10, Qt::black);
    return img;
}

// Mean absolute difference per colour channel, from 0 to 255. Both pictures must have the same
// size, since b is read at a's coordinates, and a must not be empty or the division is by zero.
double meanScaledDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

TEST(ImageScaler, FitsASquareRoundingUp)
{
    // The longer side becomes `side` and the other follows, rounded up: 2448 * 78 / 3264 = 58.5
    // gives 59. A smaller picture is enlarged (40x20 to 78x39), and a side of 0 keeps the size.
    const struct {
        int w, h;
        float side;
        int ow, oh;
    } cases[] = {{3264, 2448, 78, 78, 59},
                 {2448, 3264, 78, 59, 78},
                 {40, 20, 78, 78, 39},
                 {300, 300, 188, 188, 188},
                 {640, 480, 0, 640, 480}};
    for (const auto &c : cases) {
        QImage px(c.w, c.h, QImage::Format_RGB32);
        px.fill(Qt::gray);
        const UIImage out = ImageViewController::makeImage(UIImage(px), c.side);
        EXPECT_EQ(out.CGImage().size(), QSize(c.ow, c.oh)) << c.w << "x" << c.h << " side " << c.side;
        EXPECT_EQ(out.imageOrientation(), UIImageOrientation::Up);
    }
    // A photo taken in portrait (stored turned, orientation right) comes out upright.
    QImage stored(3264, 2448, QImage::Format_RGB32);
    stored.fill(Qt::gray);
    // The turn swaps the sides, so 3264x2448 counts as 2448x3264 and the result is 59 wide and 78
    // high.
    EXPECT_EQ(ImageViewController::makeImage(UIImage(stored, UIImageOrientation::Right), 78).CGImage().size(), QSize(59, 78));
    // The drawing callback sees the whole picture, y up.
    QImage white(100, 50, QImage::Format_RGB32);
    white.fill(Qt::white);
    const UIImage stamped = ImageViewController::makeImage2(UIImage(white), 0, [](CGContext &ctx) {
        ctx.setFillColor(1, 0, 0, 1);
        ctx.fillRect(CGRectMake(0, 0, 10, 10)); // the lower left corner
    });
    // QImage counts rows from the top, so the 10-high rectangle at y 0 covers rows 40 to 49 of 50;
    // row 5 stays white.
    EXPECT_EQ(stamped.CGImage().pixel(5, 45), qRgb(255, 0, 0));
    EXPECT_EQ(stamped.CGImage().pixel(5, 5), qRgb(255, 255, 255));
}

TEST(ImageScaler, EightExifOrientationsMatchImageMagick)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    ASSERT_FALSE(exiftool.isEmpty()) << "exiftool (libimage-exiftool-perl) is missing";
    ASSERT_FALSE(convert.isEmpty()) << "ImageMagick is missing";
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.jpg"));
    ASSERT_TRUE(asymmetric(200, 100).save(base, "JPG", 95));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString tagged = dir.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        QByteArray out;
        // With -n exiftool takes the orientation as a number, and -o writes a new file, so base
        // stays untagged for the next round.
        ASSERT_EQ(test::run(exiftool,
                            {QStringLiteral("-Orientation=%1").arg(orientation), QStringLiteral("-n"), QStringLiteral("-o"),
                             tagged, base},
                            &out),
                  0)
            << out.constData();
        const QString reference = dir.filePath(QStringLiteral("r%1.png").arg(orientation));
        // The 78x78 box keeps the proportions: 78x39 for orientations 1 to 4, 39x78 for 5 to 8,
        // which swap the sides.
        ASSERT_EQ(
            test::run(convert,
                      {tagged, QStringLiteral("-auto-orient"), QStringLiteral("-resize"), QStringLiteral("78x78"), reference},
                      &out),
            0)
            << out.constData();
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        const UIImage picked = UIImage::imageWithContentsOfFile(tagged);
        ASSERT_FALSE(picked.isNull()) << orientation;
        const QImage thumbnail = ImageViewController::makeImage(picked, 78).CGImage().convertToFormat(QImage::Format_RGB32);
        // This has to stop the test before the pixels are compared, which relies on equal sizes.
        ASSERT_EQ(thumbnail.size(), expected.size()) << "orientation " << orientation;
        // The margin allows for different resampling filters. A misplaced quadrant costs far more:
        // red against green is (180 + 160 + 0) / 3, about 113 per channel.
        EXPECT_LT(meanScaledDifference(thumbnail, expected), 12.0) << "orientation " << orientation;
    }
}
