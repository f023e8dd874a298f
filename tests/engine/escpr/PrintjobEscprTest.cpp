// printjob --kind 3 --test-pattern to an LPR daemon on loopback port 515 (the
// port the library probes), read back by the independent decoder.
#include "FakePrinter.h"

#include "decoders/escpr/EscprDecoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>


using namespace tw::test;

TEST(PrintjobEscpr, TestPatternReachesTheDecoder)
{
    FakePrinter printer(FakePrinter::Mode::Lpr, 515);
    ASSERT_EQ(printer.port(), 515) << "binding port 515 needs root";
    QByteArray output;
    ASSERT_EQ(run(QStringLiteral(PRINTJOB_BINARY),
                  {"--address", QString::fromLatin1(printer.address()), "--lpr", "lp", "--kind", "3", "--color",
                   "--test-pattern"},
                  &output),
              0)
        << output.toStdString();
    QString error;
    const auto lpr = tw::decoders::unwrapLprCapture(printer.lastCapture(2), &error);
    ASSERT_TRUE(lpr) << error.toStdString();
    EXPECT_EQ(lpr->queue, "lp");
    const auto job = tw::decoders::decodeEscpr(lpr->data, &error);
    ASSERT_TRUE(job) << error.toStdString();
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
