// The preview bitmap: the whole page drawn once, black around the white
// page, grey and sepia as the ink-jet encoder makes them.
#include "engine/raster/BandConversion.h"
#include "printdialog/PrintPreview.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tw;

namespace {

std::shared_ptr<TmpFileManager> storeWith(QColor color)
{
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    QImage img(300, 400, QImage::Format_RGB32);
    img.fill(color);
    store->addImage(UIImage(img), UIImage());
    return store;
}

// A one-photo page of the renderer, started as the dialog starts it.
struct PhotoPage {
    std::shared_ptr<TmpFileManager> store;
    DrawContents draw;
    explicit PhotoPage(QColor color) : store(storeWith(color))
    {
        draw.setTmpFile(store);
        draw.setImages({"0"});
        draw.setMode(2);
        draw.setIsPreview(true);
        draw.beginJob();
    }
    QRgb middleOfPicture(const QImage &image) const
    {
        // Picture 0 centred on the page, which is centred in the view.
        return image.pixel(image.width() / 2, image.height() / 2);
    }
};

} // namespace

TEST(PrintPreview, GreyKeepsEveryGreyLevel)
{
    QImage image(256, 1, QImage::Format_RGB32);
    for (int g = 0; g < 256; ++g)
        image.setPixel(g, 0, qRgb(g, g, g));
    greyImage(image);
    for (int g = 0; g < 256; ++g)
        EXPECT_EQ(image.pixel(g, 0), qRgb(g, g, g)) << g;
    image.setPixel(0, 0, qRgb(255, 0, 0));
    greyImage(image);
    EXPECT_EQ(image.pixel(0, 0), qRgb(76, 76, 76));
}

TEST(PrintPreview, SepiaOnlyInsideTheRectangles)
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    const CGRect rects[] = {CGRectMake(2, 0, 3, 4)}; // columns 2-4, the bottom four rows
    sepiaImage(image, rects, 1);
    const QRgb sepiaBlue = qRgb(29 * 240 / 255, 29 * 200 / 255, 29 * 145 / 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 6;
            ASSERT_EQ(image.pixel(x, y), inside ? sepiaBlue : qRgb(0, 0, 255)) << x << "," << y;
        }
}

TEST(PrintPreview, PageIsDrawnWholeInTheMiddleOfABlackView)
{
    PhotoPage page(QColor(200, 30, 40));
    const QImage image = drawPreviewPage(page.draw, {QSize(320, 480)});
    EXPECT_EQ(image.size(), QSize(320, 480));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    const QRgb middle = page.middleOfPicture(image); // the photo went through JPEG
    EXPECT_NEAR(qRed(middle), 200, 2);
    EXPECT_NEAR(qGreen(middle), 30, 2);
    EXPECT_NEAR(qBlue(middle), 40, 2);
    // A portrait A4 page fills the width: black above and below, white margin beside the picture.
    EXPECT_EQ(image.pixel(160, 2), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(160, 477), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(3, 240), qRgb(255, 255, 255));
    EXPECT_EQ(page.draw.drawImageCount(), 1u);
}

TEST(PrintPreview, ColourOffGreysTheWholePageSepiaOnlyThePicture)
{
    const QRgb photo = [] {
        PhotoPage page(QColor(200, 30, 40));
        return page.middleOfPicture(drawPreviewPage(page.draw, {QSize(320, 480)}));
    }();
    const int g = exactGrey(qRed(photo), qGreen(photo), qBlue(photo));
    {
        PhotoPage page(QColor(200, 30, 40));
        const QImage image = drawPreviewPage(page.draw, {QSize(320, 480), true, false, false});
        EXPECT_EQ(page.middleOfPicture(image), qRgb(g, g, g));
    }
    PhotoPage page(QColor(200, 30, 40));
    const QImage image = drawPreviewPage(page.draw, {QSize(320, 480), true, true, true});
    EXPECT_EQ(page.middleOfPicture(image), qRgb(g * 240 / 255, g * 200 / 255, g * 145 / 255));
    EXPECT_EQ(image.pixel(3, 240), qRgb(255, 255, 255)); // the margin stays white
}

TEST(PrintPreview, WithoutThePageOnlyTheWhiteSheet)
{
    PhotoPage page(QColor(200, 30, 40));
    const QImage image = drawPreviewPage(page.draw, {QSize(320, 480), false});
    EXPECT_EQ(page.middleOfPicture(image), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(160, 2), qRgb(0, 0, 0));
}

// The enlarged preview of one photo: drawn from its file, not the stored preview picture.
static void enlargedPreviewOf(DrawContents &draw, const std::shared_ptr<TmpFileManager> &store, const QString &key)
{
    store->setPreview(false);
    draw.setTmpFile(store);
    draw.setImages({key});
    draw.setMode(2);
    draw.setIsPreview(true);
}

TEST(PrintPreview, EnlargedPreviewDecodesThePhotoAtTheDrawnSize)
{
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 60));
    const QString key = store->addImage(UIImage(photo, UIImageOrientation::Right), UIImage());
    const QString path = store->pathForName(key);
    ASSERT_FALSE(path.isEmpty());

    const UIImage small = UIImage::imageWithContentsOfFile(path, QSize(300, 200));
    EXPECT_GE(small.CGImage().width(), 300);
    EXPECT_GE(small.CGImage().height(), 200);
    EXPECT_LE(small.CGImage().width(), 800);
    EXPECT_EQ(small.imageOrientation(), UIImageOrientation::Right);

    // The turned photo fills the middle of a portrait page, in its colour.
    DrawContents draw;
    enlargedPreviewOf(draw, store, key);
    draw.beginJob();
    const QImage image = drawPreviewPage(draw, {QSize(480, 640)});
    const QRgb middle = image.pixel(240, 320);
    EXPECT_NEAR(qRed(middle), 30, 3);
    EXPECT_NEAR(qGreen(middle), 160, 3);
    EXPECT_NEAR(qBlue(middle), 60, 3);
    EXPECT_EQ(draw.drawImageCount(), 1u);
    const CGRect r = draw.drawImageRectArray()[0];
    EXPECT_GT(r.size.height, r.size.width); // upright: taller than wide
}

TEST(PrintPreview, EnlargedRefreshOfTheSamePageDecodesTheFileOnce)
{
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 60));
    const QString key = store->addImage(UIImage(photo), UIImage());
    DrawContents draw;
    enlargedPreviewOf(draw, store, key);
    const auto refresh = [&](QSize view) {
        draw.setPage(0);
        draw.beginJob();
        const QImage image = drawPreviewPage(draw, {view});
        draw.endJob();
        return image.pixel(view.width() / 2, view.height() / 2);
    };
    const int before = draw.decodeCount();
    refresh(QSize(480, 640));
    EXPECT_NEAR(qGreen(refresh(QSize(480, 640))), 160, 3);
    EXPECT_EQ(draw.decodeCount() - before, 1);
    refresh(QSize(600, 800)); // another size
    EXPECT_EQ(draw.decodeCount() - before, 2);

    // The file replaced under the same name: read again.
    QImage other(1200, 900, QImage::Format_RGB32);
    other.fill(QColor(200, 40, 40));
    QFile::remove(store->pathForName(key));
    ASSERT_TRUE(other.save(store->pathForName(key), "JPEG", 100));
    const QRgb red = refresh(QSize(480, 640));
    EXPECT_NEAR(qRed(red), 200, 3);
    EXPECT_EQ(draw.decodeCount() - before, 3);

    draw.releaseDecodedPictures();
    refresh(QSize(480, 640));
    EXPECT_EQ(draw.decodeCount() - before, 4);
}

// An enlarged preview of a red photo whose small picture is green.
static QString redPhotoWithGreenStandIn(DrawContents &draw, const std::shared_ptr<TmpFileManager> &store)
{
    store->prepare();
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(200, 30, 40));
    QImage small(188, 141, QImage::Format_RGB32);
    small.fill(QColor(30, 160, 60));
    const QString key = store->addImage(UIImage(photo), UIImage(small));
    enlargedPreviewOf(draw, store, key);
    return key;
}

TEST(PrintPreview, WithARequestHookTheSmallPictureStandsInUntilTheDecodeIsStored)
{
    auto store = std::make_shared<TmpFileManager>();
    DrawContents draw;
    const QString key = redPhotoWithGreenStandIn(draw, store);
    QList<DrawContents::PictureDecode> asked;
    draw.setDecodeRequest([&](const DrawContents::PictureDecode &d) { asked << d; });
    const auto refresh = [&] {
        draw.setPage(0);
        draw.beginJob();
        const QImage image = drawPreviewPage(draw, {QSize(480, 640)});
        draw.endJob();
        return image.pixel(240, 320);
    };
    const int decodes = draw.decodeCount();
    EXPECT_NEAR(qGreen(refresh()), 160, 3); // the small picture, scaled
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].path, store->pathForName(key));
    EXPECT_EQ(draw.decodeCount(), decodes); // nothing decoded while drawing

    draw.storeDecodedPicture(asked[0], asked[0].decode());
    EXPECT_NEAR(qRed(refresh()), 200, 3); // the photo itself
    EXPECT_EQ(asked.size(), 1);

    // A file that decodes to nothing is kept as nothing: not asked for again.
    draw.releaseDecodedPictures();
    asked.clear();
    refresh();
    ASSERT_EQ(asked.size(), 1);
    draw.storeDecodedPicture(asked[0], UIImage());
    EXPECT_EQ(refresh(), qRgb(255, 255, 255)); // the white page
    EXPECT_EQ(asked.size(), 1);
}

TEST(PrintPreview, APrintedPageDecodesItsPictureItselfWhateverTheHook)
{
    // The job draws on its own thread: the preview's hook, bound to the
    // main thread, is not asked, and the photo is printed, not its stand-in.
    auto store = std::make_shared<TmpFileManager>();
    DrawContents draw;
    const QString key = redPhotoWithGreenStandIn(draw, store);
    draw.setIsPreview(false);
    QList<DrawContents::PictureDecode> asked;
    draw.setDecodeRequest([&](const DrawContents::PictureDecode &d) { asked << d; });
    draw.setPage(0);
    draw.beginJob();
    const QImage page = drawPreviewPage(draw, {QSize(480, 640)});
    draw.endJob();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_NEAR(qRed(page.pixel(240, 320)), 200, 3);
}
