// The band loop with several bands in hand: whatever the lanes, the stream is
// the one that one lane sends, and a short write or a cancel stops it at the
// same byte.
#include "engine/job/PrintResult.h"
#include "engine/raster/LaneWorkers.h"
#include "engine/raster/RasterBandPrinter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <sched.h>

using namespace tw;
using test::CaptureSender;

namespace {

constexpr int kPageWidth = 37, kPageHeight = 100;

// A page of 37 x 100 pixels: white, a picture over rows 0 to 59 and 80 to 99
// (the page's image rectangles, recorded while drawing as the renderer
// does), so that rows 60 to 79 are white.
class PicturePage : public oKarunDraw {
public:
    PicturePage() : m_picture(kPageWidth, kPageHeight, QImage::Format_RGB32)
    {
        setContentRect(CGRectMake(0, 0, kPageWidth, kPageHeight));
        for (int y = 0; y < kPageHeight; ++y)
            for (int x = 0; x < kPageWidth; ++x)
                m_picture.setPixel(x, y, y >= 60 && y < 80 ? qRgb(255, 255, 255) : qRgb(x * 7, y * 2, (x * y) & 255));
        setDrawImageRectArray(m_rects);
    }
    DrawCallback callback()
    {
        return [this](CGContext &c) {
            setDrawImageCount(0);
            c.setFillColor(1, 1, 1, 1);
            c.fillRect(contentRect());
            c.drawImage(CGRectMake(0, 0, kPageWidth, kPageHeight), m_picture);
            // y up: rows 80 to 99 are y 0 to 20, rows 0 to 59 are y 40 to 100.
            m_rects[0] = CGRectMake(0, 0, 20, 20);
            m_rects[1] = CGRectMake(10, 40, 27, 60);
            setDrawImageCount(2);
        };
    }

private:
    QImage m_picture;
    CGRect m_rects[2] = {};
};

struct LoopCase {
    const char *name;
    int bandSize;
    bool strips;
    bool endsWithEmptyBand;
};

// Sends every band's whole bitmap (rows below the page too) and the spans of
// the image rectangles over it, after a header naming the band.
class LaneProbe : public RasterBandPrinter {
public:
    LaneProbe(Sender *sender, const LoopCase &c, int lanes, PixelFormat format)
        : RasterBandPrinter(sender), m_case(c), m_lanes(lanes), m_format(format)
    {
    }

    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override
    {
        takeImageRects(*source);
        BandGeometry g = bandGeometry(*source, m_case.bandSize, m_format);
        g.strips = m_case.strips;
        g.endsWithEmptyBand = m_case.endsWithEmptyBand;
        g.skipsWhiteBands = true;
        BandSteps steps;
        steps.lanes = m_lanes;
        std::vector<QByteArray> out(static_cast<size_t>(m_lanes));
        steps.convert = [&](const Band &band) {
            const PixelAccess &p = band.pixels;
            QByteArray &o = out[size_t(band.lane)];
            o = QByteArray(reinterpret_cast<const char *>(p.row(0)), qsizetype(p.bytesPerRow()) * p.height());
            const ImageRectSpans &spans = imageSpans(*source, band, band.printedWidth());
            for (int r = 0; r < band.rows; ++r)
                for (const auto *s = spans.begin(r); s != spans.end(r); ++s)
                    o += QByteArray::number(r) + ':' + QByteArray::number(s->begin) + '-' + QByteArray::number(s->end) + ' ';
            bool white = true;
            for (int r = 0; r < band.rows && white; ++r)
                for (int j = 0; j < band.printedWidth() && white; ++j) {
                    const PixelRun run = band.printedRow(r);
                    const uint8_t *pixel = run.first + j * run.step;
                    white = m_format == PixelFormat::Gray8 ? *pixel == 255 : (PixelAccess::rgbAt(pixel) & 0xFFFFFFu) == 0xFFFFFFu;
                }
            return white;
        };
        steps.emit = [&](const Band &band) -> int {
            if (band.index == cancelInEmitOf)
                setPrintCancel(true);
            const QByteArray head = "band " + QByteArray::number(band.index) + " rows " + QByteArray::number(band.rows) + "\n";
            if (int r = sendText(head))
                return r;
            return sendText(out[size_t(band.lane)]);
        };
        steps.finish = [&](const Band &) { return sendText(QByteArray("\n")); };
        return runBands(source, callback, g, steps);
    }

    int cancelInEmitOf = -1;

private:
    LoopCase m_case;
    int m_lanes;
    PixelFormat m_format;
};

struct Outcome {
    int result;
    QByteArray bytes;
    float progress;
};

// The second page paints nothing when `blankSecond`: every band of it shows
// what its lane held before it was drawn.
Outcome printWith(const LoopCase &c, int lanes, long limit = -1, int cancelAt = -1, PixelFormat format = PixelFormat::RGB32,
                  bool blankSecond = false)
{
    PicturePage page;
    CaptureSender sender;
    sender.limit = limit;
    LaneProbe probe(&sender, c, lanes, format);
    probe.cancelInEmitOf = cancelAt;
    Outcome o;
    o.result = probe.printerSendImage(&page, page.callback());
    // A second page through the same lanes.
    if (o.result == 0)
        o.result = probe.printerSendImage(&page, blankSecond ? DrawCallback([](CGContext &) {}) : page.callback());
    o.bytes = sender.data;
    o.progress = probe.progress();
    return o;
}

const LoopCase kCases[] = {
    {"bands, last one short", 16, false, false},
    {"bands, a pass of 0 rows after whole bands", 20, false, true},
    {"bands, a pass of 0 rows after a short band", 16, false, true},
    {"quarter-turned strips, last one narrow", 8, true, false},
    {"one band holds the page", 128, false, false},
};

// Grey bands too: they are drawn in RGB32 and made grey on the lanes.
TEST(BandLoop, EveryLaneCountSendsTheStreamOfOneLane)
{
    for (const auto &[c, format] : [] {
             std::vector<std::pair<LoopCase, PixelFormat>> all;
             for (const LoopCase &c : kCases)
                 for (PixelFormat f : {PixelFormat::RGB32, PixelFormat::Gray8})
                     all.emplace_back(c, f);
             return all;
         }()) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(format == PixelFormat::Gray8 ? "grey" : "RGB");
        const Outcome one = printWith(c, 1, -1, -1, format);
        ASSERT_EQ(one.result, 0);
        EXPECT_FLOAT_EQ(one.progress, 1.0f);
        EXPECT_TRUE(one.bytes.contains("band 0 "));
        EXPECT_TRUE(one.bytes.contains(':')); // some band lies inside the image rectangles
        for (int lanes : {2, 3, 4, 9}) {
            SCOPED_TRACE(lanes);
            const Outcome many = printWith(c, lanes, -1, -1, format);
            EXPECT_EQ(many.result, 0);
            EXPECT_FLOAT_EQ(many.progress, 1.0f);
            EXPECT_TRUE(many.bytes == one.bytes);
        }
    }
}

// Each lane's first band of a page starts black, whether its bitmap is fresh
// or was painted on the page before: a page that paints nothing is black on
// every lane, as with one.
TEST(BandLoop, APageThatPaintsNothingIsBlackWhateverTheLanesPaintedBefore)
{
    for (PixelFormat format : {PixelFormat::RGB32, PixelFormat::Gray8}) {
        SCOPED_TRACE(format == PixelFormat::Gray8 ? "grey" : "RGB");
        const LoopCase &c = kCases[0];
        const Outcome one = printWith(c, 1, -1, -1, format, true);
        ASSERT_EQ(one.result, 0);
        const qsizetype secondPage = one.bytes.lastIndexOf("band 0 ");
        ASSERT_GT(secondPage, 0);
        const qsizetype bitmapBytes = qsizetype(kPageWidth) * c.bandSize * (format == PixelFormat::Gray8 ? 1 : 4);
        const QByteArray firstBitmap = one.bytes.mid(one.bytes.indexOf('\n', secondPage) + 1, bitmapBytes);
        EXPECT_EQ(firstBitmap, QByteArray(bitmapBytes, '\0'));
        for (int lanes : {2, 4, 9}) {
            SCOPED_TRACE(lanes);
            const Outcome many = printWith(c, lanes, -1, -1, format, true);
            EXPECT_EQ(many.result, 0);
            EXPECT_TRUE(many.bytes == one.bytes);
        }
    }
}

TEST(BandLoop, WhiteBandsAreSkippedButFinished)
{
    const Outcome o = printWith(kCases[0], 3);
    ASSERT_EQ(o.result, 0);
    // Rows 64 to 79 (band 4) are white; rows 48 to 63 (band 3) are not.
    EXPECT_TRUE(o.bytes.contains("band 3 "));
    EXPECT_FALSE(o.bytes.contains("band 4 "));
    EXPECT_TRUE(o.bytes.contains("band 5 "));
}

TEST(BandLoop, AShortWriteOrACancelStopsAtTheSameByteWhateverTheLanes)
{
    for (const LoopCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome whole = printWith(c, 1);
        for (long limit : {0L, 10L, long(whole.bytes.size() / 3), long(whole.bytes.size() - 1)}) {
            SCOPED_TRACE(limit);
            const Outcome one = printWith(c, 1, limit);
            EXPECT_EQ(one.result, PrintResult::CommunicationError);
            for (int lanes : {2, 4}) {
                const Outcome many = printWith(c, lanes, limit);
                EXPECT_EQ(many.result, PrintResult::CommunicationError);
                EXPECT_TRUE(many.bytes == one.bytes);
            }
        }
        for (int cancelAt : {0, 1, 2}) {
            SCOPED_TRACE(cancelAt);
            if (c.bandSize == 128 && cancelAt > 0)
                continue; // the page has one band
            const Outcome one = printWith(c, 1, -1, cancelAt);
            EXPECT_EQ(one.result, PrintResult::Cancelled);
            for (int lanes : {2, 4}) {
                const Outcome many = printWith(c, lanes, -1, cancelAt);
                EXPECT_EQ(many.result, PrintResult::Cancelled);
                EXPECT_TRUE(many.bytes == one.bytes);
            }
        }
    }
}

// Sends each grey band as packGreyBand packs it, as grey or as ink, its grey
// made straight from the drawing (BandSteps::packsGrey) or from the grey
// bitmap.
class GreyPackProbe : public RasterBandPrinter {
public:
    GreyPackProbe(Sender *sender, const LoopCase &c, int lanes, bool ink, bool fromDrawing)
        : RasterBandPrinter(sender), m_case(c), m_lanes(lanes), m_ink(ink), m_fromDrawing(fromDrawing)
    {
    }

    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override
    {
        BandGeometry g = bandGeometry(*source, m_case.bandSize, PixelFormat::Gray8);
        g.endsWithEmptyBand = m_case.endsWithEmptyBand;
        g.skipsWhiteBands = true;
        BandSteps steps;
        steps.lanes = m_lanes;
        steps.packsGrey = m_fromDrawing;
        std::vector<QByteArray> out(static_cast<size_t>(m_lanes));
        steps.convert = [&](const Band &band) {
            QByteArray &o = out[size_t(band.lane)];
            o.resize(qsizetype(g.width) * g.bandSize);
            return packGreyBand(band, g.width, g.bandSize, m_ink, reinterpret_cast<uint8_t *>(o.data()));
        };
        steps.emit = [&](const Band &band) -> int {
            return sendText("band " + QByteArray::number(band.index) + "\n" + out[size_t(band.lane)]);
        };
        return runBands(source, callback, g, steps);
    }

private:
    LoopCase m_case;
    int m_lanes;
    bool m_ink, m_fromDrawing;
};

QByteArray greyPacked(const LoopCase &c, int lanes, bool ink, bool fromDrawing)
{
    PicturePage page;
    CaptureSender sender;
    GreyPackProbe probe(&sender, c, lanes, ink, fromDrawing);
    EXPECT_EQ(probe.printerSendImage(&page, page.callback()), 0);
    EXPECT_EQ(probe.printerSendImage(&page, page.callback()), 0);
    return sender.data;
}

TEST(BandLoop, GreyPackedFromTheDrawingIsTheGreyOfTheBitmap)
{
    for (const LoopCase &c : kCases) {
        if (c.strips)
            continue; // packGreyBand packs bands
        for (bool ink : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (ink ? ", ink" : ", grey"));
            const QByteArray bitmap = greyPacked(c, 1, ink, false);
            EXPECT_TRUE(bitmap.contains("band 0\n"));
            if (c.bandSize == 16) {
                EXPECT_FALSE(bitmap.contains("band 4\n")) << "rows 64 to 79 are white";
            }
            for (int lanes : {1, 3})
                EXPECT_TRUE(greyPacked(c, lanes, ink, true) == bitmap) << lanes << " lanes";
        }
    }
}

// More lanes than threads: every piece runs once, on a thread or on the
// caller waiting for it, and what it wrote is there once its lane is waited
// for or found finished; a lane is used again at once.
TEST(BandLoop, LaneWorkersWithFewerThreadsThanLanesRunEveryPieceOnce)
{
    LaneWorkers workers(6, 2);
    EXPECT_EQ(workers.threads(), 2);
    std::vector<int> written(6, 0);
    std::atomic<int> runs{0};
    for (int round = 1; round <= 3; ++round) {
        for (int lane = 0; lane < 6; ++lane)
            workers.start(lane, [&written, &runs, lane, round] {
                written[size_t(lane)] = round * 10 + lane;
                ++runs;
            });
        for (int lane = 0; lane < 6; ++lane) {
            if (!workers.finished(lane))
                workers.wait(lane);
            EXPECT_TRUE(workers.finished(lane));
            EXPECT_EQ(written[size_t(lane)], round * 10 + lane);
        }
    }
    EXPECT_EQ(runs.load(), 18);
}

TEST(BandLoop, BoundLaneWorkersWithAThreadForEachProcessorKeepToOneEach)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int processors = CPU_COUNT(&allowed);
    for (bool bound : {true, false})
        for (int threads : {processors, processors + 1}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, bound " << bound);
            LaneWorkers workers(threads, threads, bound);
            std::vector<cpu_set_t> kept(static_cast<size_t>(threads));
            for (int lane = 0; lane < threads; ++lane)
                workers.start(lane, [&kept, lane] { sched_getaffinity(0, sizeof(cpu_set_t), &kept[size_t(lane)]); });
            // Not wait(): a piece its thread has not begun would run here.
            for (int lane = 0; lane < threads; ++lane)
                while (!workers.finished(lane))
                    std::this_thread::yield();
            const bool oneEach = bound && threads == processors;
            cpu_set_t together;
            CPU_ZERO(&together);
            for (const cpu_set_t &one : kept) {
                if (oneEach) {
                    EXPECT_EQ(CPU_COUNT(&one), 1);
                    CPU_OR(&together, &together, &one);
                } else {
                    EXPECT_TRUE(CPU_EQUAL(&one, &allowed));
                }
            }
            if (oneEach) {
                EXPECT_TRUE(CPU_EQUAL(&together, &allowed));
            }
        }
}

TEST(BandLoop, LanesCountTheProcessorsTheJobMayRunOn)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The first n processors allowed, as taskset would give them.
    const auto firstOf = [&](int n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0; cpu < CPU_SETSIZE && n > 0; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &some);
                --n;
            }
        return some;
    };
    for (int n : {1, 2, CPU_COUNT(&allowed)}) {
        if (n > CPU_COUNT(&allowed))
            continue;
        const cpu_set_t some = firstOf(n);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(LaneWorkers::coreLanes(), std::min(n, 8)) << n << " processors";
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
}

// A machine whose processors are busy gets one lane: more only wait for
// processors that others hold. The job's own thread is not counted as load.
TEST(BandLoop, LanesLeaveOutTheProcessorsOtherWorkKeepsBusy)
{
    const struct {
        int lanes, processors;
        double load;
        int expected;
    } cases[] = {
        {4, 8, 0.0, 4}, // idle
        {4, 8, 1.0, 4}, // this job alone
        {4, 8, 5.0, 2}, // half the machine busy
        {8, 8, 7.0, 2},  {4, 8, 9.0, 1}, // every processor busy
        {4, 8, 12.0, 1}, // more work than processors
        {1, 1, 0.5, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LaneWorkers::lanesForLoad(c.lanes, c.processors, c.load), c.expected)
            << c.lanes << " lanes, " << c.processors << " processors, load " << c.load;
}

} // namespace
