// printjob --kind 8 and --kind 7, grey and colour, prints its test pattern
// to a loopback raw port; the independent decoders read the page back.
#include "EngineTestSupport.h"
#include "engine/encoders/pcl/PclRaster.h"
#include "lips/LipsDecoder.h"
#include "pcl/PclDecoder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tw;
using namespace tw::decoders;
using namespace tw::test;

namespace {

// The job's page: PCL pages are read at the raster origin (the content
// origin), LIPS pages 60 rows above the first band.
struct PrintedPage {
    DecodedRaster raster;
    int top = 0;
    int at(int x, int y, int c = 0) const { return raster.at(x, top + y, c); }
};

std::optional<PrintedPage> printTestPattern(int kind, bool color)
{
    LoopbackPrinter printer;
    QStringList args = {"--address", "127.0.0.1",           "--port",        QString::number(printer.port()),
                        "--kind",    QString::number(kind), "--test-pattern"};
    if (color)
        args << "--color";
    QByteArray output;
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), args, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("result 0")) << output.toStdString();
    const QByteArray stream = printer.waitForData();
    QString error;
    if (kind == 8) {
        auto pages = decodePcl(stream, &error);
        EXPECT_TRUE(pages) << error.toStdString();
        if (!pages || pages->size() != 1)
            return std::nullopt;
        return PrintedPage{pages->front(), 0};
    }
    auto pages = decodeLips(stream, &error);
    EXPECT_TRUE(pages) << error.toStdString();
    if (!pages || pages->size() != 1)
        return std::nullopt;
    return PrintedPage{pages->front(), -60};
}

// The pattern (300 dpi, origin at the content's top left): grey steps of
// i/6 at x 100 + 200 i, y 100..300; colour patches at y 400..600; ten
// one-pixel lines from y 700, ten apart; text from y 850.
void expectLinesTextAndWhite(const PrintedPage &page)
{
    int lines = 0;
    for (int y = 695; y < 800; ++y)
        lines += page.at(700, y) < 128;
    EXPECT_EQ(lines, 10);
    int ink = 0;
    for (int y = 850; y < 950; ++y)
        for (int x = 100; x < 900; ++x)
            ink += page.at(x, y) < 128;
    EXPECT_GT(ink, 2000);
    EXPECT_EQ(page.at(2000, 3000), 255);
    EXPECT_EQ(page.at(30, 30), 255);
}

} // namespace

TEST(PrintjobPclLips, ColourTestPatternOfKinds8And7)
{
    for (int kind : {8, 7}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        const auto page = printTestPattern(kind, true);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->raster.channels, 3);
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(page->at(200 + 200 * i, 200, 0), 255 * i / 6, 2) << i;
            EXPECT_EQ(page->at(200 + 200 * i, 200, 0), page->at(200 + 200 * i, 200, 2)) << i;
        }
        const int colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(page->at(200 + 200 * i, 500, c), colours[i][c]) << i << " " << c;
        expectLinesTextAndWhite(*page);
    }
}

TEST(PrintjobPclLips, GreyTestPatternOfKinds8And7)
{
    for (int kind : {8, 7}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        const auto page = printTestPattern(kind, false);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->raster.channels, 1);
        for (int i = 0; i < 6; ++i) {
            const int grey = 255 * i / 6;
            if (kind == 7) {
                EXPECT_NEAR(page->at(200 + 200 * i, 200), grey, 2) << i;
                continue;
            }
            // Halftone: a whole 12 x 12 cell inside the step covers the
            // step's level (within the rounding of the drawn grey).
            const int x0 = 12 * ((150 + 200 * i) / 12), y0 = 144;
            int dots = 0;
            for (int y = y0; y < y0 + 12; ++y)
                for (int x = x0; x < x0 + 12; ++x)
                    dots += page->at(x, y) == 0;
            EXPECT_NEAR(dots, pcl::halftoneLevel(uint8_t(grey)), 2) << i;
        }
        expectLinesTextAndWhite(*page);
    }
}
