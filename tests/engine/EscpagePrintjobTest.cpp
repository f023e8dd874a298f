// printjob --kind 1 --color, --kind 2 and --kind 12 through LPR into the
// spool of LPRng's lpd: the spooled data file is the whole job, and the
// independent decoder reads the test pattern back from it.
#include "escpage/EscPageDecoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace tw::test;

namespace {

// The job's data file in the spool once its last bytes (the job's end) are
// there; empty when they never come.
QByteArray spooledJob(const QString &spool, const QByteArray &end)
{
    QByteArray data;
    const bool ended = pollUntil([&] {
        const QStringList files = QDir(spool).entryList({QStringLiteral("df*")}, QDir::Files);
        data = files.isEmpty() ? QByteArray() : readFile(spool + QLatin1Char('/') + files.first());
        return data.endsWith(end);
    });
    return ended ? data : QByteArray();
}

struct SpooledJob {
    QByteArray data;
    QByteArray printjobOutput;
};

SpooledJob printIntoSpool(int kind, bool colour, const QByteArray &end)
{
    Peer lpd(QStringLiteral("lpd.sh"), {buildDir()});
    EXPECT_TRUE(lpd.started()) << lpd.error().toStdString();
    if (!lpd.started() || lpd.lines().size() < 2)
        return {};
    QStringList args = {"--address", "127.0.0.1",           "--lpr",         "tw", "--zero-length", "--port", lpd.lines().at(0),
                        "--kind",    QString::number(kind), "--test-pattern"};
    if (colour)
        args << "--color";
    SpooledJob job;
    const int rc = run(tw::test::builtProgram(PRINTJOB_BINARY), args, &job.printjobOutput);
    EXPECT_EQ(rc, 0) << job.printjobOutput.toStdString();
    // A failed job spools nothing: waiting for its file would only wait out the test's limit.
    if (rc == 0)
        job.data = spooledJob(lpd.lines().at(1), end);
    return job;
}

const QByteArray kEjlEnd("\x1b\x01@EJL \r\n@EJL EJ\r\n\x1b\x01");

// The pattern (300 dpi, from the content's top left, where the first band
// sits): grey steps of i/6 at x 100 + 200 i, y 100..300; colour patches at
// y 400..600; white around them.
void expectTestPattern(const QByteArray &stream, bool colour)
{
    QString error;
    const auto job = tw::decoders::decodeEscPage(stream, &error);
    ASSERT_TRUE(job) << error.toStdString();
    ASSERT_EQ(job->pages.size(), 1u);
    const tw::decoders::EscPagePage &page = job->pages.front();
    ASSERT_FALSE(page.bands.empty());
    EXPECT_EQ(page.channels, colour ? 3 : 1);
    const int x0 = page.bands.front().x, y0 = page.bands.front().y;
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(page.at(x0 + 200 + 200 * i, y0 + 200), 255 * i / 6, 2) << i;
    if (colour) {
        const int colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(page.at(x0 + 200 + 200 * i, y0 + 500, c), colours[i][c]) << i << " " << c;
    }
    EXPECT_EQ(page.at(x0 + 30, y0 + 30), 255);
    EXPECT_EQ(page.at(x0 + 2000, y0 + 3000), 255);
}

} // namespace

TEST(EscpagePrintjob, ColourAndGreyJobsOfKinds1And2LandInTheSpool)
{
    struct Case {
        int kind;
        bool colour;
        const char *language;
        const char *band;
    };
    const Case cases[] = {
        {1, true, "@EJL EN LA=ESC/PAGE-COLOR\r\n", "cr{I"},
        {1, false, "@EJL EN LA=ESC/PAGE\r\n", "cu{I"},
        {2, false, "@EJL EN LA=ESC/PAGE\r\n", "cu{I"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.colour ? " colour" : " grey"));
        const SpooledJob job = printIntoSpool(c.kind, c.colour, kEjlEnd);
        ASSERT_FALSE(job.data.isEmpty()) << job.printjobOutput.toStdString();
        EXPECT_TRUE(job.data.startsWith("\x1b\x01@EJL \r\n@EJL SJ ID=\"1\"\r\n"));
        EXPECT_TRUE(job.data.contains(c.language));
        EXPECT_GT(job.data.count(c.band), 3);
        EXPECT_TRUE(job.data.endsWith("ecrI\f\x1drhE" + kEjlEnd));
        expectTestPattern(job.data, c.colour);
    }
}

TEST(EscpagePrintjob, Kind12JobLandsInTheSpool)
{
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "grey");
        const SpooledJob job = printIntoSpool(12, colour, QByteArray("\x1b\x7a\xb0\x00", 4));
        ASSERT_FALSE(job.data.isEmpty()) << job.printjobOutput.toStdString();
        EXPECT_TRUE(job.data.startsWith(QByteArray("\x1b\x7a\x00\x80\x1b\x7a\xd0\x01Ii*Ie*", 14)));
        EXPECT_TRUE(job.data.contains(colour ? "##CM=NML " : "##CM=OFF "));
        EXPECT_GT(job.data.count(colour ? "Ck" : "Cq"), 3);
        EXPECT_TRUE(job.data.contains("-00001000001"));
        expectTestPattern(job.data, colour);
    }
}
