#include "platform/graphics/CGContext.h"
#include "platform/graphics/JpegDecoder.h"
#include "platform/graphics/UIImage.h"
#include "support/ImageFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace tw;
using tw::test::jpegOf;

namespace {

// A 40 x 20 picture in 10 x 10 blocks: red at the top left, the rest white
// except a blue block at the bottom right.
QImage orientationMarker()
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            img.setPixel(x, y, qRgb(255, 0, 0));
            img.setPixel(30 + x, 10 + y, qRgb(0, 0, 255));
        }
    return img;
}

enum class Colour { Red, Blue, White, Other };

Colour colourOf(int r, int g, int b)
{
    if (r > 200 && g < 60 && b < 60)
        return Colour::Red;
    if (r < 60 && g < 60 && b > 200)
        return Colour::Blue;
    if (r > 200 && g > 200 && b > 200)
        return Colour::White;
    return Colour::Other;
}

Colour colourAt(const QImage &img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return colourOf(qRed(c), qGreen(c), qBlue(c));
}

struct Canvas {
    Canvas(int w, int h)
        : bytes(size_t(w) * h * 4, 0), ctx(CGContext::createBitmap(bytes.data(), w, h, w * 4, PixelFormat::RGB32))
    {
        ctx->setFillColor(0.5, 1);
        ctx->fillRect(CGRectMake(0, 0, float(w), float(h)));
    }
    // (x, y) counted from the device's top left.
    Colour at(int x, int y) const
    {
        const PixelAccess p = ctx->pixels();
        return colourOf(p.red(x, y), p.green(x, y), p.blue(x, y));
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<CGContext> ctx;
};

// Where the red and blue blocks of the marker show in an upright picture of
// the upright size (w, h): the corners as seen.
struct Expected {
    UIImageOrientation orientation;
    int w, h;
    QPoint red, blue; // a pixel inside each block, from the top left as shown
};

const Expected kExpected[] = {
    {UIImageOrientation::Up, 40, 20, {5, 5}, {35, 15}},
    {UIImageOrientation::Down, 40, 20, {35, 15}, {5, 5}},
    // Turned a quarter clockwise to show: the stored top left goes to the top right.
    {UIImageOrientation::Right, 20, 40, {15, 5}, {5, 35}},
    // Turned a quarter counter-clockwise: the stored top left goes to the bottom left.
    {UIImageOrientation::Left, 20, 40, {5, 35}, {15, 5}},
};

} // namespace

TEST(UIImage, UprightSizeAndPixelsFollowTheOrientation)
{
    for (const Expected &e : kExpected) {
        const UIImage img(orientationMarker(), e.orientation);
        EXPECT_EQ(img.size(), CGSizeMake(float(e.w), float(e.h))) << int(e.orientation);
        const QImage up = img.uprightImage();
        ASSERT_EQ(up.size(), QSize(e.w, e.h));
        EXPECT_EQ(colourAt(up, e.red.x(), e.red.y()), Colour::Red) << int(e.orientation);
        EXPECT_EQ(colourAt(up, e.blue.x(), e.blue.y()), Colour::Blue) << int(e.orientation);
    }
}

// The marker lands where the phone platform puts it, with UIKit drawing (in
// y-up and in flipped y-down space) and with the page renderer's way: the
// stored pixels drawn with the platform's image drawing in a context turned
// about the rectangle's centre, sides exchanged for Left and Right.
TEST(UIImage, DrawingPutsTheMarkerWhereThePlatformWould)
{
    for (const Expected &e : kExpected) {
        for (int way = 0; way < 3; ++way) {
            Canvas c(60, 60);
            const UIImage img(orientationMarker(), e.orientation);
            const CGRect r = CGRectMake(10, 10, float(e.w), float(e.h)); // y-up: rows 50 - h .. 50 from the top
            if (way == 0) {
                img.drawInRect(*c.ctx, r);
            } else if (way == 1) {
                c.ctx->translateCTM(0, 60);
                c.ctx->scaleCTM(1, -1);
                img.drawInRect(*c.ctx, CGRectMake(10, float(50 - e.h), float(e.w), float(e.h)));
            } else {
                const float cx = 10 + e.w / 2.0f, cy = 10 + e.h / 2.0f;
                c.ctx->translateCTM(cx, cy);
                float w = float(e.w), h = float(e.h);
                if (e.orientation == UIImageOrientation::Down)
                    c.ctx->rotateCTM(float(M_PI));
                else if (e.orientation == UIImageOrientation::Left)
                    c.ctx->rotateCTM(float(M_PI / 2)), std::swap(w, h);
                else if (e.orientation == UIImageOrientation::Right)
                    c.ctx->rotateCTM(float(-M_PI / 2)), std::swap(w, h);
                c.ctx->drawImage(CGRectMake(-w / 2, -h / 2, w, h), img.CGImage());
            }
            const int top = 50 - e.h; // device row of the picture's top
            EXPECT_EQ(c.at(10 + e.red.x(), top + e.red.y()), Colour::Red) << int(e.orientation) << " way " << way;
            EXPECT_EQ(c.at(10 + e.blue.x(), top + e.blue.y()), Colour::Blue) << int(e.orientation) << " way " << way;
            EXPECT_EQ(c.at(9, top + 2), Colour::Other); // the grey around it is untouched
            EXPECT_EQ(c.at(10 + e.w, top + 2), Colour::Other);
        }
    }
}

TEST(UIImage, DecodesExifOrientationAndNormalisesMirroredOnes)
{
    const QByteArray plain = UIImage(orientationMarker()).JPEGRepresentation(1.0f);
    struct Case {
        int tag;
        UIImageOrientation orientation;
        QSize size; // of the stored pixels after loading
        QPoint red; // a pixel of the red block in them
    } cases[] = {
        {1, UIImageOrientation::Up, {40, 20}, {5, 5}},    {3, UIImageOrientation::Down, {40, 20}, {5, 5}},
        {6, UIImageOrientation::Right, {40, 20}, {5, 5}}, {8, UIImageOrientation::Left, {40, 20}, {5, 5}},
        {2, UIImageOrientation::Up, {40, 20}, {35, 5}}, // mirrored left to right
        {4, UIImageOrientation::Up, {40, 20}, {5, 15}}, // mirrored top to bottom
        {5, UIImageOrientation::Up, {20, 40}, {5, 5}}, // transposed
        {7, UIImageOrientation::Up, {20, 40}, {15, 35}}, // transposed the other way
    };
    for (const Case &c : cases) {
        const UIImage img = UIImage::imageWithData(setJPEGOrientationTag(plain, c.tag));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.imageOrientation(), c.orientation) << c.tag;
        EXPECT_EQ(img.CGImage().size(), c.size) << c.tag;
        EXPECT_EQ(colourAt(img.CGImage(), c.red.x(), c.red.y()), Colour::Red) << c.tag;
    }
}

TEST(UIImage, DecodesEveryFormatAndRejectsGarbage)
{
    for (const char *format : {"png", "jpeg", "bmp", "tiff"}) {
        QByteArray data;
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(orientationMarker().save(&buf, format)) << format;
        const UIImage img = UIImage::imageWithData(data);
        ASSERT_FALSE(img.isNull()) << format;
        EXPECT_EQ(img.size(), CGSizeMake(40, 20)) << format;
        EXPECT_EQ(colourAt(img.CGImage(), 5, 5), Colour::Red) << format;
    }
    // Qt writes no GIF: a 1 x 1 red one by hand.
    const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    const UIImage fromGif = UIImage::imageWithData(QByteArray(gif, sizeof gif - 1));
    ASSERT_FALSE(fromGif.isNull());
    EXPECT_EQ(colourAt(fromGif.CGImage(), 0, 0), Colour::Red);
    EXPECT_TRUE(UIImage::imageWithData(QByteArray("not a picture")).isNull());
    EXPECT_TRUE(UIImage::imageWithData(QByteArray()).isNull());
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(QStringLiteral("no-such-file.jpg")).isNull());
}

TEST(UIImage, EncodingKeepsTheOrientation)
{
    const UIImage right(orientationMarker(), UIImageOrientation::Right);
    const UIImage fromJpeg = UIImage::imageWithData(right.JPEGRepresentation(1.0f));
    EXPECT_EQ(fromJpeg.imageOrientation(), UIImageOrientation::Right);
    EXPECT_EQ(fromJpeg.size(), CGSizeMake(20, 40));
    EXPECT_EQ(colourAt(fromJpeg.uprightImage(), 15, 5), Colour::Red);
    // PNG has no orientation: the upright pixels are written.
    const UIImage fromPng = UIImage::imageWithData(right.PNGRepresentation());
    EXPECT_EQ(fromPng.imageOrientation(), UIImageOrientation::Up);
    EXPECT_EQ(fromPng.size(), CGSizeMake(20, 40));
    EXPECT_EQ(colourAt(fromPng.CGImage(), 15, 5), Colour::Red);
    EXPECT_LT(right.JPEGRepresentation(0.1f).size(), right.JPEGRepresentation(1.0f).size());
}

TEST(UIImage, MakeImageFitsASquare)
{
    struct Case {
        QSize pixels;
        UIImageOrientation orientation;
        float side;
        QSize result;
    } cases[] = {
        {{300, 200}, UIImageOrientation::Up, 78, {78, 52}},
        {{300, 200}, UIImageOrientation::Right, 78, {52, 78}},
        {{70, 30}, UIImageOrientation::Up, 50, {50, 22}}, // 21.43 rounded up
        {{10, 10}, UIImageOrientation::Down, 188, {188, 188}},
    };
    for (const Case &c : cases) {
        QImage px(c.pixels, QImage::Format_RGB32);
        px.fill(Qt::white);
        const UIImage out = makeImage(UIImage(px, c.orientation), c.side);
        EXPECT_EQ(out.CGImage().size(), c.result);
        EXPECT_EQ(out.imageOrientation(), UIImageOrientation::Up);
    }
    // Drawn upright: the marker turned right shows red at its top right.
    const UIImage icon = makeImage(UIImage(orientationMarker(), UIImageOrientation::Right), 80);
    ASSERT_EQ(icon.CGImage().size(), QSize(40, 80));
    EXPECT_EQ(colourAt(icon.CGImage(), 30, 10), Colour::Red);
    EXPECT_EQ(colourAt(icon.CGImage(), 10, 70), Colour::Blue);
    EXPECT_TRUE(makeImage(UIImage(), 78).isNull());
}

namespace {

// A picture with every colour a row and a column can give, in odd sizes.
QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) % 256));
    return img;
}

} // namespace

TEST(UIImage, JpegDecodesToQtsPixelsAndAtTheDrawnSize)
{
    // Decoded straight by libjpeg-turbo: the same pixels as Qt's reader, for
    // colour, grey and progressive files.
    const QImage colour = gradient(301, 203);
    for (const auto &[name, data] : {std::pair{"colour", jpegOf(colour, false)},
                                     std::pair{"grey", jpegOf(colour.convertToFormat(QImage::Format_Grayscale8), false)},
                                     std::pair{"progressive", jpegOf(colour, true)}}) {
        SCOPED_TRACE(name);
        const UIImage ours = UIImage::imageWithData(data);
        QBuffer buf;
        buf.setData(data);
        buf.open(QIODevice::ReadOnly);
        const QImage qt = QImageReader(&buf).read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours.CGImage(), qt);
    }
    // At the drawn size: the smallest eighth of the stored size that covers it.
    QTemporaryDir dir;
    const QString path = dir.filePath("big.jpg");
    ASSERT_TRUE(gradient(1000, 800).save(path, "JPEG", 90));
    EXPECT_EQ(UIImage::imageWithContentsOfFile(path, QSize(300, 200)).CGImage().size(), QSize(375, 300));
    EXPECT_EQ(UIImage::imageWithContentsOfFile(path, QSize(1000, 700)).CGImage().size(), QSize(1000, 800));
    EXPECT_EQ(UIImage::imageWithContentsOfFile(path, QSize(4000, 3000)).CGImage().size(), QSize(1000, 800));
    // Qt's allocation limit bounds the decode, at the size asked for.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1); // megabytes
    EXPECT_FALSE(UIImage::decodableFile(path));
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(path).isNull());
    EXPECT_TRUE(UIImage::decodableFile(path, QSize(300, 200)));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(path, QSize(300, 200)).isNull());
    QImageReader::setAllocationLimit(limit);
    EXPECT_TRUE(UIImage::decodableFile(path));
    EXPECT_FALSE(UIImage::decodableFile(dir.filePath("missing.jpg")));
}

TEST(JpegDecoder, TheFastestScaleIsTheWholePictureWithin1Point7TimesTheDrawnSize)
{
    using jpeg::ScaleChoice;
    struct Case {
        const char *name;
        QSize stored, atLeast, smallest, fastest;
    };
    const Case cases[] = {
        {"5/8 raised to 8/8, 1.69 times the drawn size", {4000, 3000}, {2360, 1770}, {2500, 1875}, {4000, 3000}},
        {"7/8 raised to 8/8", {3000, 4000}, {2361, 3147}, {2625, 3500}, {3000, 4000}},
        {"6/8 raised to 8/8", {4000, 3000}, {2833, 2125}, {3000, 2250}, {4000, 3000}},
        {"5/8 kept: 8/8 would be 1.71 times the drawn size", {4000, 3000}, {2350, 1763}, {2500, 1875}, {2500, 1875}},
        {"5/8 kept: the height is 1.71 times", {4000, 3000}, {2360, 1760}, {2500, 1875}, {2500, 1875}},
        {"3/8 kept", {4000, 3000}, {1417, 1063}, {1500, 1125}, {1500, 1125}},
        {"1/8, rounded up", {4001, 3001}, {1, 1}, {501, 376}, {501, 376}},
        {"one side decides", {4000, 3000}, {100, 2900}, {4000, 3000}, {4000, 3000}},
        {"larger than stored", {4000, 3000}, {4720, 3540}, {4000, 3000}, {4000, 3000}},
        {"no size asked for", {4000, 3000}, {}, {4000, 3000}, {4000, 3000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jpeg::scaledSize(c.stored, c.atLeast), c.smallest);
        EXPECT_EQ(jpeg::scaledSize(c.stored, c.atLeast, ScaleChoice::SmallestPicture), c.smallest);
        EXPECT_EQ(jpeg::scaledSize(c.stored, c.atLeast, ScaleChoice::FastestDecode), c.fastest);
    }
}

TEST(JpegDecoder, DecodesAtTheScaleChosen)
{
    // The pixels at the scale the choice names: drawn at 0.6 of its size,
    // the fastest decode is the whole picture, the smallest five eighths.
    const QByteArray data = jpegOf(gradient(800, 400), false);
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const QImage whole = jpeg::decode(bytes, size_t(data.size()), QSize());
    ASSERT_EQ(whole.size(), QSize(800, 400));
    const QSize drawn(480, 240);
    EXPECT_EQ(jpeg::decode(bytes, size_t(data.size()), drawn, {}, jpeg::ScaleChoice::FastestDecode), whole);
    EXPECT_EQ(jpeg::decode(bytes, size_t(data.size()), drawn).size(), QSize(500, 250));
}

TEST(UIImage, AJpegWhoseDataEndsEarlyDoesNotDecode)
{
    // Data that ends before the picture does would leave the rest grey: no
    // picture. Bytes the decoder only warns about and skips leave the
    // picture as it is.
    const QImage colour = gradient(301, 203);
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QByteArray whole = jpegOf(colour, progressive);
        const QByteArray end("\xFF\xD9", 2);
        const QByteArray cut = whole.left(whole.size() * 6 / 10);
        for (const QByteArray &broken : {cut, cut + end}) {
            EXPECT_TRUE(UIImage::imageWithData(broken).isNull()) << broken.size() << " bytes";
        }
        const UIImage extraneous = UIImage::imageWithData(whole.chopped(2) + QByteArray("\x12\x34\x56", 3) + end);
        ASSERT_FALSE(extraneous.isNull());
        EXPECT_EQ(extraneous.CGImage(), UIImage::imageWithData(whole).CGImage());
    }
}

TEST(UIImage, APictureFileCutShortWhileItDecodesDecodesAsItWasRead)
{
    // Another program cuts the file short as the decode begins: the picture
    // decodes whole from what was read (a file mapped into memory ended the
    // process as the decoder read past its new end).
    QTemporaryDir dir;
    const QByteArray jpeg = jpegOf(gradient(1600, 1200), false);
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    file.close();
    bool cut = false;
    const UIImage image = UIImage::imageWithContentsOfFile(path, QSize(), [&](const QImage &, int) {
        if (!cut)
            cut = QFile::resize(path, 0);
    });
    ASSERT_TRUE(cut);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.CGImage(), UIImage::imageWithData(jpeg).CGImage());
    // What is left of the file reads as no picture.
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(path).isNull());
    EXPECT_FALSE(UIImage::decodableFile(path));
}
