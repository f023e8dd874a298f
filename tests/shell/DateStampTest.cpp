// The camera's date stamp: its size and place on upright and landscape
// shots, the texts of date only and time only in two locales, the drawn
// text inside the place worked out for it, and nothing done when both
// settings are off.
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "shell/DateStamp.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace tw;

namespace {

const QDateTime kWhen(QDate(2026, 12, 14), QTime(17, 52, 30));

// The bounding box of the pixels brighter than the photo's dark grey.
QRect brightBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qGray(line[x]) > 128)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

UIImage darkShot(int w, int h)
{
    QImage pixels(w, h, QImage::Format_RGB32);
    pixels.fill(QColor(30, 30, 30));
    return UIImage(pixels);
}

} // namespace

TEST(DateStamp, SizeAndPlaceFollowTheShotsShape)
{
    struct Case {
        CGSize photo;
        float textWidth, fontSize, top, rightMargin;
    };
    const Case cases[] = {
        {CGSizeMake(2448, 3264), 500, 130.56f, 3068.16f, 171.36f},
        {CGSizeMake(3264, 2448), 500, 97.92f, 2144.448f, 65.28f},
        {CGSizeMake(1000, 1000), 100, 40, 940, 70}, // square counts as upright
    };
    for (const Case &c : cases) {
        const StampPlacement at = stampPlacement(c.photo, c.textWidth);
        EXPECT_FLOAT_EQ(at.fontSize, c.fontSize) << c.photo.width;
        EXPECT_FLOAT_EQ(at.topLeft.y, c.top) << c.photo.width;
        EXPECT_FLOAT_EQ(c.photo.width - c.textWidth - at.topLeft.x, c.rightMargin) << c.photo.width;
    }
}

TEST(DateStamp, TextsOfDateOnlyTimeOnlyAndBoth)
{
    struct Case {
        const char *locale;
        StampChoice choice;
        QString text;
    };
    const QLocale us(QStringLiteral("en_US")), de(QStringLiteral("de_DE"));
    const Case cases[] = {
        {"de_DE", {true, false}, QStringLiteral("14.12.26")},
        {"de_DE", {false, true}, QStringLiteral("17:52")},
        {"en_US", {true, false}, QStringLiteral("12/14/26")},
        {"en_US", {false, true}, us.toString(QTime(17, 52), QLocale::ShortFormat)},
        {"de_DE", {true, true}, QStringLiteral("14.12.26 17:52")},
        {"en_US", {false, false}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stampText(c.choice, kWhen, QLocale(QString::fromLatin1(c.locale))), c.text) << c.locale;
    // The American short time is in twelve hours, with its day-half mark.
    EXPECT_TRUE(stampText({false, true}, kWhen, us).startsWith(QStringLiteral("5:52")));
    EXPECT_TRUE(stampText({false, true}, kWhen, us).endsWith(QStringLiteral("PM")));
}

TEST(DateStamp, BothOffGivesTheSameImage)
{
    const UIImage shot = darkShot(64, 48);
    const UIImage out = stampDate(shot, {}, kWhen, QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(out.CGImage().constBits(), shot.CGImage().constBits());
}

// The text lands inside the place worked out for it, in near-white, on an upright full-size copy.
TEST(DateStamp, StampIsDrawnWhereItsPlaceSays)
{
    for (const QSize size : {QSize(600, 800), QSize(800, 600)}) {
        const QLocale de(QStringLiteral("de_DE"));
        const UIImage out = stampDate(darkShot(size.width(), size.height()), {true, true}, kWhen, de);
        ASSERT_EQ(out.CGImage().size(), size);
        const QString text = stampText({true, true}, kWhen, de);
        const UIFont font = UIFont::fontWithName(QStringLiteral("DB LCD Temp"), size.height() / 25.0f);
        const float width = sizeWithFont(text, font).width;
        const StampPlacement at = stampPlacement(CGSizeMake(size.width(), size.height()), width);
        const QRect drawn = brightBox(out.CGImage());
        ASSERT_FALSE(drawn.isEmpty()) << size.width();
        const QRectF place(at.topLeft.x, at.topLeft.y, width, font.lineHeight());
        EXPECT_TRUE(place.adjusted(-2, -2, 2, 2).contains(QRectF(drawn)))
            << size.width() << " drawn " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
        // It reaches near the place's right edge, and is white at 80 % over the dark grey (0.8 * 255 + 0.2 * 30).
        EXPECT_GT(drawn.right(), place.right() - 0.15 * width);
        int brightest = 0;
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                brightest = std::max(brightest, qGray(out.CGImage().pixel(x, y)));
        EXPECT_NEAR(brightest, 210, 6);
    }
}
