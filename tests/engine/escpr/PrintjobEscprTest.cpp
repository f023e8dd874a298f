// printjob --kind 3 (the test pattern, a turned photo) to an LPR daemon on
// loopback port 515 (the port the library probes), read back by the
// independent decoder.
#include "FakePrinter.h"

#include "decoders/escpr/EscprDecoder.h"
#include "engine/HalvedPhoto.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace tw::test;

namespace {

// printjob's job (after the printer and kind 3 in colour) as the decoder reads it.
std::optional<tw::decoders::EscprJob> printJob(const QStringList &job)
{
    FakePrinter printer(FakePrinter::Mode::Lpr, 515);
    EXPECT_EQ(printer.port(), 515) << "binding port 515 needs root";
    QByteArray output;
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                  QStringList{"--address", QString::fromLatin1(printer.address()), "--lpr", "lp", "--kind", "3", "--color"} + job,
                  &output),
              0)
        << output.toStdString();
    QString error;
    const auto lpr = tw::decoders::unwrapLprCapture(printer.lastCapture(2), &error);
    EXPECT_TRUE(lpr) << error.toStdString();
    if (!lpr)
        return std::nullopt;
    EXPECT_EQ(lpr->queue, "lp");
    auto decoded = tw::decoders::decodeEscpr(lpr->data, &error);
    EXPECT_TRUE(decoded) << error.toStdString();
    return decoded;
}

} // namespace

TEST(PrintjobEscpr, TestPatternReachesTheDecoder)
{
    const auto job = printJob({"--test-pattern"});
    ASSERT_TRUE(job);
    ASSERT_EQ(job->pages.size(), 1u);
    const auto &page = job->pages[0];
    // The pattern at 360 dpi: grey steps, then colour patches, 240 pixels apart.
    for (int i = 0; i < 6; ++i) {
        const auto grey = page.pixel(240 + 240 * i, 240);
        EXPECT_NEAR(grey[0], 255 * i / 6, 2) << i;
        EXPECT_EQ(grey[0], grey[2]) << i;
    }
    const int colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    for (int i = 0; i < 6; ++i) {
        const auto got = page.pixel(240 + 240 * i, 600);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[size_t(c)], colours[i][c], 2) << i << " " << c;
    }
    EXPECT_EQ(page.pixel(2000, 3000), (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST(PrintjobEscpr, BorderlessWidePhotoPrintsTurnedInThePagesShape)
{
    // A wide photo on a borderless A4 layout: the page is turned, its rows
    // as wide as the raster, down to the sheet's foot, the photo's left half
    // (red) on the upper half.
    QTemporaryDir dir;
    const QString file = tw::test::writeHalvedPhoto(dir.path());
    ASSERT_FALSE(file.isEmpty());
    const auto job = printJob({"--photos", "--format", "300", file});
    ASSERT_TRUE(job);
    ASSERT_EQ(job->pages.size(), 1u);
    const auto &page = job->pages[0];
    ASSERT_FALSE(page.rows.empty());
    EXPECT_GT(page.height, page.width);
    int widest = 0, lowest = 0;
    for (const auto &row : page.rows) {
        widest = std::max(widest, row.x + row.pixels);
        lowest = std::max(lowest, row.y);
    }
    EXPECT_LE(widest, page.width);
    EXPECT_GT(lowest, page.height * 3 / 4);
    for (const auto &[y, colour] :
         {std::pair{page.height / 4, qRgb(255, 0, 0)}, std::pair{3 * page.height / 4, qRgb(0, 0, 255)}}) {
        const auto got = page.pixel(page.width / 2, y);
        EXPECT_TRUE(tw::test::nearColour(got[0], got[1], got[2], colour)) << y;
    }
}
