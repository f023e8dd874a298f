// Dot rows painted into ink planes that share one canvas, and the coverage
// of a cell.
#include "common/DotCanvas.h"

#include <gtest/gtest.h>

using namespace tw::decoders;

TEST(DotCanvas, PaintsRowsOfEachInkOnOneCanvas)
{
    DotCanvas canvas;
    // Black dots 0 and 2 of four at (-1, 0); cyan dots 8 and 9 at (3, 2).
    EXPECT_TRUE(canvas.addRow(Black, -1, 0, {0xA0}, 4).isEmpty());
    // The first byte holds dots 0 to 7, all empty; 0xC0 sets dots 8 and 9, which land at x = 11
    // and 12.
    EXPECT_TRUE(canvas.addRow(Cyan, 3, 2, {0x00, 0xC0}, 10).isEmpty());
    QString error;
    const std::optional<InkPlanes> planes = canvas.compose(720, &error);
    ASSERT_TRUE(planes.has_value()) << error.toStdString();
    EXPECT_EQ(planes->used, (std::array<bool, inkCount>{true, false, true, false}));
    const DecodedRaster &black = planes->planes[Black];
    const DecodedRaster &cyan = planes->planes[Cyan];
    // Black starts at x = -1 and the cyan row ends before x = 13, so both planes are 14 wide
    // although neither row is.
    EXPECT_EQ(black.width, 14);
    EXPECT_EQ(black.height, 3);
    EXPECT_EQ(cyan.originX, 1);
    EXPECT_EQ(black.resolution, 720);
    EXPECT_EQ(black.crop(-1, 0, 4, 1), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(cyan.crop(10, 2, 3, 1), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(planes->planes[Yellow].width, 0);
    EXPECT_TRUE(planes->planes[Yellow].isBlank());
    EXPECT_DOUBLE_EQ(black.coverage(-1, 0, 4, 1), 0.5);
    // The second row of the cell has no dots: 2 printed out of 8.
    EXPECT_DOUBLE_EQ(black.coverage(-1, 0, 4, 2), 0.25);
    // A cell wholly outside the canvas counts as white.
    EXPECT_DOUBLE_EQ(cyan.coverage(100, 100, 2, 2), 0.0);
}

TEST(DotCanvas, ColourCodesAndOversizedCanvases)
{
    EXPECT_EQ(inkOfColourCode(0), Black);
    EXPECT_EQ(inkOfColourCode(1), Magenta);
    EXPECT_EQ(inkOfColourCode(2), Cyan);
    EXPECT_EQ(inkOfColourCode(4), Yellow);
    // The one gap among the codes 0 to 4.
    EXPECT_EQ(inkOfColourCode(3), -1);
    EXPECT_STREQ(inkName(Yellow), "yellow");

    DotCanvas far;
    // The canvas would be 1200001 dots wide and one high: far below the byte limit, so it is the
    // side limit that refuses it.
    far.addRow(Black, -600000, 0, {0x80}, 1);
    far.addRow(Black, 600000, 0, {0x80}, 1);
    QString error;
    EXPECT_FALSE(far.compose(360, &error).has_value());
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
}
