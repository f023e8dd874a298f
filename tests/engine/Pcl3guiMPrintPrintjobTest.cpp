// printjob --kind 9 and --kind 10 prints its test pattern to a loopback raw
// port; the independent decoders read the page back.
#include "EngineTestSupport.h"
#include "HalvedPhoto.h"
#include "engine/encoders/pcl/PclRaster.h"
#include "mprint/MPrintDecoder.h"
#include "pcl3gui/Pcl3guiDecoder.h"
#include "render/PageLayout.h"
#include "render/PaperArea.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace tw;
using namespace tw::decoders;
using namespace tw::test;

namespace {

QByteArray printJob(int kind, const QStringList &job)
{
    LoopbackPrinter printer;
    const QStringList args = QStringList{"--address", "127.0.0.1",           "--port", QString::number(printer.port()),
                                         "--kind",    QString::number(kind), "--color"} +
        job;
    QByteArray output;
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY), args, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("result 0")) << output.toStdString();
    return printer.waitForData();
}

QByteArray printTestPattern(int kind) { return printJob(kind, {"--test-pattern"}); }

// The pattern (300 dpi, origin at the content's top left): grey steps of
// i/6 at x 100 + 200 i, y 100..300; colour patches at y 400..600; ten
// one-pixel lines from y 700, ten apart; text from y 850.
template <class At> void expectLinesTextAndWhite(At at)
{
    int lines = 0;
    for (int y = 695; y < 800; ++y)
        lines += at(700, y) < 128;
    EXPECT_EQ(lines, 10);
    int ink = 0;
    for (int y = 850; y < 950; ++y)
        for (int x = 100; x < 900; ++x)
            ink += at(x, y) < 128;
    EXPECT_GT(ink, 2000);
    EXPECT_EQ(at(2000, 3000), 255);
    EXPECT_EQ(at(30, 30), 255);
}

} // namespace

TEST(PrintjobPcl3guiMPrint, Kind9PrintsTheColourTestPattern)
{
    QString error;
    const auto job = decodePcl3gui(printTestPattern(9), &error);
    ASSERT_TRUE(job) << error.toStdString();
    ASSERT_EQ(job->pages.size(), 1u);
    const Pcl3guiPage &page = job->pages.front();
    auto at = [&](int x, int y, int c = 0) { return int(page.at(x, 40 + y, c)); };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(at(200 + 200 * i, 200), 255 * i / 6, 2) << i;
    const int colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(at(200 + 200 * i, 500, c), colours[i][c]) << i << " " << c;
    expectLinesTextAndWhite(at);
}

TEST(PrintjobPcl3guiMPrint, Kind10PrintsTheTestPatternHalftoned)
{
    const PageGeometry geometry = computePageGeometry(paperAreaForCode(0), 0, 0, 10, 300, false);
    const int width = int(std::floor(geometry.contentRect.size.width));
    QString error;
    const auto job = decodeMPrint(printTestPattern(10), width, &error);
    ASSERT_TRUE(job) << error.toStdString();
    ASSERT_EQ(job->pages.size(), 1u);
    const MPrintPage &page = job->pages.front();
    // Any 12 x 12 window meets every cell of the matrix once.
    for (int i = 0; i < 6; ++i) {
        int dots = 0;
        for (int y = 180; y < 192; ++y)
            for (int x = 190 + 200 * i; x < 202 + 200 * i; ++x)
                dots += page.at(x, y) == 0;
        EXPECT_NEAR(dots, pcl::halftoneLevel(uint8_t(255 * i / 6)), 2) << i;
    }
    // Thin lines and text: black where drawn, white elsewhere (a halftoned
    // pixel is either).
    expectLinesTextAndWhite([&](int x, int y) { return int(page.at(x, y)); });
}

TEST(PrintjobPcl3guiMPrint, BorderlessWidePhotoPrintsTurnedInThePagesShape)
{
    // A wide photo on a borderless A4 layout: the page is turned, so the
    // raster is as tall as the sheet and the photo's left half (red) lies on
    // its upper half.
    QTemporaryDir dir;
    const QString file = writeHalvedPhoto(dir.path());
    ASSERT_FALSE(file.isEmpty());
    QString error;
    const auto job = decodePcl3gui(printJob(9, {"--photos", "--format", "300", file}), &error);
    ASSERT_TRUE(job) << error.toStdString();
    ASSERT_EQ(job->pages.size(), 1u);
    // The job carries the borderless layout as the dialog builds it: the
    // borderless configuration and no top margin.
    EXPECT_TRUE(job->configurations.contains(QByteArray("\x0e\x02\x00\x00\x1e", 5)));
    const Pcl3guiPage &page = job->pages.front();
    ASSERT_FALSE(page.moves.empty());
    EXPECT_EQ(page.moves.front(), 0);
    ASSERT_FALSE(page.rows.empty());
    const int top = page.rows.front().y, height = page.rows.back().y + 1 - top;
    EXPECT_GT(height, page.rowWidth * 4 / 3) << page.rowWidth << " x " << height;
    for (const auto &[y, colour] : {std::pair{height / 4, qRgb(255, 0, 0)}, std::pair{3 * height / 4, qRgb(0, 0, 255)}}) {
        const int x = page.rowWidth / 2;
        EXPECT_TRUE(nearColour(page.at(x, top + y, 0), page.at(x, top + y, 1), page.at(x, top + y, 2), colour)) << y;
    }
}
