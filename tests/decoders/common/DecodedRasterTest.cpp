// The page raster the decoders build: placement around the stream origin,
// cropping, transparent and opaque images, and the bounds.
#include "common/DecodedRaster.h"

#include <gtest/gtest.h>

using namespace tw::decoders;

TEST(DecodedRaster, ComposesImagesAroundTheStreamOrigin)
{
    RasterComposer composer;
    // A 2 x 1 grey image left of and above the origin, then a 1 x 1 image
    // that overlaps its second pixel: white there is transparent.
    EXPECT_TRUE(composer.add(-2, -1, 2, 1, 1, 300, {10, 20}, false).isEmpty());
    EXPECT_TRUE(composer.add(-1, -1, 1, 1, 1, 300, {255}, false).isEmpty());
    EXPECT_TRUE(composer.add(3, 2, 1, 1, 1, 300, {30}, true).isEmpty());
    QString error;
    // The bounds run from (-2, -1) to (4, 3), the far edges being one past the image at (3, 2),
    // hence 6 x 4 with the origin at pixel (2, 1).
    const std::optional<DecodedRaster> page = composer.compose(&error);
    ASSERT_TRUE(page.has_value()) << error.toStdString();
    EXPECT_EQ(page->width, 6);
    EXPECT_EQ(page->height, 4);
    EXPECT_EQ(page->originX, 2);
    EXPECT_EQ(page->originY, 1);
    EXPECT_EQ(page->resolution, 300);
    EXPECT_EQ(page->at(-2, -1), 10);
    EXPECT_EQ(page->at(-1, -1), 20);
    EXPECT_EQ(page->at(3, 2), 30);
    // Inside the canvas but under no image, then far outside it: both read as white.
    EXPECT_EQ(page->at(0, 0), 255);
    EXPECT_EQ(page->at(100, -100), 255);
    // The crop starts one column left of the canvas, and its second row, y = 0, holds no image
    // pixels.
    EXPECT_EQ(page->crop(-3, -1, 3, 2), (std::vector<uint8_t>{255, 10, 20, 255, 255, 255}));
    // Column 4 lies just past the right edge, so the last pixel is filled in as white.
    EXPECT_EQ(page->crop(2, 2, 3, 1), (std::vector<uint8_t>{255, 30, 255}));
    EXPECT_FALSE(page->isBlank());
}

TEST(DecodedRaster, OpaqueWhiteCoversAndEmptyPagesAreBlank)
{
    RasterComposer composer;
    composer.add(0, 0, 1, 1, 3, 600, {0, 0, 0}, true);
    // Being opaque, the white pixel replaces the black one.
    composer.add(0, 0, 1, 1, 3, 600, {255, 255, 255}, true);
    const std::optional<DecodedRaster> page = composer.compose(nullptr);
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(page->isBlank());
    // The first compose() emptied the composer, so this one yields a page of no pixels.
    const std::optional<DecodedRaster> empty = composer.compose(nullptr);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->width, 0);
    EXPECT_TRUE(empty->isBlank());
}

TEST(DecodedRaster, RefusesMixedPagesAndOversizedCanvases)
{
    RasterComposer composer;
    composer.add(0, 0, 1, 1, 1, 300, {0}, true);
    // The first image fixed one channel and 300 dpi; the next two each differ in one of these.
    EXPECT_FALSE(composer.add(0, 0, 1, 1, 3, 300, {0, 0, 0}, true).isEmpty());
    EXPECT_FALSE(composer.add(0, 0, 1, 1, 1, 600, {0}, true).isEmpty());

    RasterComposer far;
    // The canvas would span -500000 to 500001, which is 1000001 dots and one over the side limit.
    far.add(-500000, -500000, 1, 1, 1, 300, {0}, true);
    far.add(500000, 500000, 1, 1, 1, 300, {0}, true);
    QString error;
    EXPECT_FALSE(far.compose(&error).has_value());
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
}
