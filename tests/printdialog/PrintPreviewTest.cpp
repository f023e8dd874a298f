// The preview bitmap: the whole page drawn once, black around the white
// page, grey and sepia as the ink-jet encoder makes them.
#include "engine/raster/BandConversion.h"
#include "printdialog/PrintPreview.h"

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
    const CGRect rects[] = {CGRectMake(2, 0, 3, 4)};   // columns 2-4, the bottom four rows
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
    const QRgb middle = page.middleOfPicture(image);   // the photo went through JPEG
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
    EXPECT_EQ(image.pixel(3, 240), qRgb(255, 255, 255));   // the margin stays white
}

TEST(PrintPreview, WithoutThePageOnlyTheWhiteSheet)
{
    PhotoPage page(QColor(200, 30, 40));
    const QImage image = drawPreviewPage(page.draw, {QSize(320, 480), false});
    EXPECT_EQ(page.middleOfPicture(image), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(160, 2), qRgb(0, 0, 0));
}
