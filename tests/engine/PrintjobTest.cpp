// printjob --test-pattern to a loopback raw port, read back by Ghostscript.
#include "EngineTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace tw::test;

TEST(Printjob, TestPatternPrintsThroughGhostscript)
{
    LoopbackPrinter printer;
    QByteArray output;
    ASSERT_EQ(run(QStringLiteral(PRINTJOB_BINARY),
                  {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4", "--color",
                   "--test-pattern"},
                  &output),
              0)
        << output.toStdString();
    EXPECT_TRUE(output.contains("result 0"));
    const std::vector<QImage> pages = renderWithGhostscript(printer.waitForData(), true);
    ASSERT_EQ(pages.size(), 1u);
    const QImage &page = pages[0];
    // The pattern sits 60 pixels in from the top left: grey steps, then colour patches.
    for (int i = 0; i < 6; ++i) {
        const QRgb grey = page.pixel(260 + 200 * i, 260);
        EXPECT_NEAR(qRed(grey), 255 * i / 6, 2) << i;
        EXPECT_EQ(qRed(grey), qBlue(grey));
    }
    const QRgb colours[6] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                             qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 0)};
    for (int i = 0; i < 6; ++i) {
        const QRgb got = page.pixel(260 + 200 * i, 560);
        EXPECT_NEAR(qRed(got), qRed(colours[i]), 2) << i;
        EXPECT_NEAR(qGreen(got), qGreen(colours[i]), 2) << i;
        EXPECT_NEAR(qBlue(got), qBlue(colours[i]), 2) << i;
    }
    // Ten one-pixel lines, ten pixels apart, and a line of text below them.
    int lines = 0;
    for (int y = 755; y < 860; ++y)
        lines += qRed(page.pixel(700, y)) < 128;
    EXPECT_EQ(lines, 10);
    int ink = 0;
    for (int y = 905; y < 1000; ++y)
        for (int x = 160; x < 1000; ++x)
            ink += qRed(page.pixel(x, y)) < 128;
    EXPECT_GT(ink, 2000);
    // White elsewhere.
    EXPECT_EQ(page.pixel(2000, 3000), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(30, 30), qRgb(255, 255, 255));
}

TEST(Printjob, BadArgumentsShowUsage)
{
    for (const QStringList &args : {QStringList{"--address"}, QStringList{"--address", "127.0.0.1"},
                                    QStringList{"--address", "127.0.0.1", "--kind", "x", "--test-pattern"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "a.png"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--resolution", "2147483647"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--resolution", "0"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--resolution", "-300"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--copies", "0"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--copies", "-2"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--port", "0"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--port", "65536"},
                                    QStringList{"--address", "127.0.0.1", "--test-pattern", "--port", "-9100"}}) {
        QByteArray output;
        EXPECT_EQ(run(QStringLiteral(PRINTJOB_BINARY), args, &output), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(output.contains("usage: printjob --address A")) << output.toStdString();
    }
}

TEST(Printjob, AnUnreachablePrinterExitsWithItsResultCode)
{
    QByteArray output;
    const int rc = run(QStringLiteral(PRINTJOB_BINARY),
                       {"--address", "127.0.0.1", "--port", QString::number(closedLoopbackPort(true)),
                        "--test-pattern"},
                       &output);
    // -2 as an exit status.
    EXPECT_EQ(rc, 254) << output.toStdString();
}

TEST(Printjob, RawOutsideTheRawRangeAndOutputFileCarryTheSameStream)
{
    // A raw port outside 9000-9999 stays raw instead of turning into LPR.
    LoopbackPrinter printer(LoopbackPrinter::Mode::Capture, false);
    ASSERT_FALSE(printer.port() >= 9000 && printer.port() <= 9999);
    QByteArray output;
    ASSERT_EQ(run(QStringLiteral(PRINTJOB_BINARY),
                  {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "8", "--color",
                   "--test-pattern"},
                  &output),
              0)
        << output.toStdString();
    const QByteArray raw = printer.waitForData();
    EXPECT_TRUE(raw.startsWith("\x1b%-12345X")) << raw.left(40).toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("job.pcl");
    ASSERT_EQ(run(QStringLiteral(PRINTJOB_BINARY), {"--output", path, "--kind", "8", "--color", "--test-pattern"},
                  &output),
              0)
        << output.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), raw);

    // The ink-jet library writes through its own connection: no file for kind 3.
    EXPECT_EQ(run(QStringLiteral(PRINTJOB_BINARY), {"--output", path, "--kind", "3", "--test-pattern"}, &output), 2);
}
