// A picture decoding on its own thread while a page's bands draw it: every
// band sees the rows it reads as a whole decode gives them, whatever the
// bands' sizes, and a failing or abandoned decode ends.
#include "PictureFiles.h"

#include "platform/graphics/JpegDecoder.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using tw::DecodingPicture;
using tw::test::jpegOf;

namespace {

struct Span {
    int first, end;
};

// Rows that differ from each other, so that a row drawn from the wrong
// place shows.
QImage rowsPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, y % 256, (x * y) % 256));
    return img;
}

QImage wholeDecode(const QByteArray &data, QSize atLeast)
{
    return tw::jpeg::decode(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()), atLeast, {},
                            tw::jpeg::ScaleChoice::FastestDecode);
}

// The picture rows that bands of the given page rows read (the last height
// repeating), the picture's top at page row `top`, `rowsPerPageRow` picture
// rows a page row, each band widened by a filter's reach of two rows.
std::vector<Span> bandsDown(int height, double rowsPerPageRow, int top, const std::vector<int> &bandRows)
{
    std::vector<Span> spans;
    for (size_t i = 0, page = 0;; ++i) {
        const int rows = bandRows[std::min(i, bandRows.size() - 1)];
        const int first = std::clamp(int(std::floor((int(page) - top) * rowsPerPageRow)) - 2, 0, height);
        const int end = std::clamp(int(std::ceil((int(page) + rows - top) * rowsPerPageRow)) + 2, 0, height);
        if (end > first)
            spans.push_back({first, end});
        if (end >= height)
            return spans;
        page += size_t(rows);
    }
}

// Draws each span in turn; the rows of the spans that drew that differ from
// the whole decode's, and how many spans drew.
std::pair<int, int> drawSpans(DecodingPicture &picture, const std::vector<Span> &spans, const QImage &whole)
{
    int differ = 0, drawn = 0;
    for (const Span &s : spans) {
        const bool drew = picture.withRows(s.first, s.end, [&](const QImage &p) {
            EXPECT_EQ(p.size(), whole.size());
            for (int y = s.first; y < s.end; ++y)
                differ += std::memcmp(p.constScanLine(y), whole.constScanLine(y), size_t(whole.width()) * 4) != 0;
        });
        drawn += drew;
        if (!drew)
            break;
    }
    return {differ, drawn};
}

} // namespace

TEST(DecodingPicture, BandsSeeTheRowsOfAWholeDecode)
{
    // 1500 rows decoded for 1000 drawn: the ring starts with room for two
    // bands of 64 page rows, far less than the picture.
    QTemporaryDir dir;
    const QByteArray tall = jpegOf(rowsPicture(640, 1500), false);
    const QByteArray small = jpegOf(rowsPicture(300, 120), false);
    struct Case {
        const char *name;
        const QByteArray &data;
        QSize atLeast;
        int top; // the picture's top on the page
        std::vector<int> bands; // page rows of each band, the last repeating
        std::vector<Span> spans; // instead of bands: these rows, in this order
    };
    const Case cases[] = {
        {"bands of 64 rows, the picture's top inside the first", tall, {427, 1000}, 40, {64}, {}},
        {"the picture above the page's top, bands of 64 then 128 rows", tall, {427, 1000}, -300, {64, 64, 64, 128}, {}},
        {"a band that reads past the ring's first size", tall, {427, 1000}, 0, {64, 64, 600, 64}, {}},
        {"the whole picture in one band", tall, {427, 1000}, 0, {100000}, {}},
        {"bands of 128 rows at one picture row a page row", tall, {640, 1500}, 0, {128}, {}},
        {"a picture smaller than the ring", small, {300, 120}, 0, {64}, {}},
        {"a band reading rows above those let go decodes it again",
         tall,
         {427, 1000},
         0,
         {},
         {{0, 100}, {90, 200}, {700, 900}, {150, 300}, {280, 1500}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage whole = wholeDecode(c.data, c.atLeast);
        ASSERT_FALSE(whole.isNull());
        const std::vector<Span> spans =
            c.spans.empty() ? bandsDown(whole.height(), double(whole.height()) / c.atLeast.height(), c.top, c.bands) : c.spans;
        const QString path = dir.filePath("picture.jpg");
        tw::test::writeFile(path, c.data);
        DecodingPicture picture(path, c.atLeast, true);
        EXPECT_EQ(picture.size(), whole.size());
        const auto [differ, drawn] = drawSpans(picture, spans, whole);
        EXPECT_EQ(drawn, int(spans.size()));
        EXPECT_EQ(differ, 0);
        EXPECT_TRUE(picture.whole());
    }
}

TEST(DecodingPicture, AFileCutShortFailsTheBandsPastWhatDecodes)
{
    // The rows that came before the data ended are drawn as they are; the
    // bands below fail, and the picture is not whole.
    QTemporaryDir dir;
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QByteArray data = jpegOf(rowsPicture(640, 1500), progressive);
        const QSize atLeast(427, 1000);
        const QImage whole = wholeDecode(data, atLeast);
        const QByteArray cut = data.left(data.size() * 6 / 10);
        for (const QByteArray &broken : {cut, cut + QByteArray("\xFF\xD9", 2)}) {
            const QString path = dir.filePath("cut.jpg");
            tw::test::writeFile(path, broken);
            DecodingPicture picture(path, atLeast, true);
            const std::vector<Span> spans = bandsDown(whole.height(), 1.5, 0, {64});
            const auto [differ, drawn] = drawSpans(picture, spans, whole);
            EXPECT_LT(drawn, int(spans.size()));
            EXPECT_EQ(differ, 0);
            EXPECT_FALSE(picture.whole());
        }
    }
}

TEST(DecodingPicture, APictureLeftMidDecodeEnds)
{
    // The decoder, waiting for the bands to let rows go or to read more,
    // ends when the page leaves the picture: this test ends.
    QTemporaryDir dir;
    const QByteArray data = jpegOf(rowsPicture(640, 1500), false);
    const QString path = dir.filePath("rows.jpg");
    tw::test::writeFile(path, data);
    const QSize atLeast(427, 1000);
    const QImage whole = wholeDecode(data, atLeast);
    struct Case {
        const char *name;
        std::vector<Span> spans;
        bool askSize;
    };
    const Case cases[] = {
        {"before any band", {}, true},
        {"without asking its size", {}, false},
        {"after a band, the ring full below it", {{0, 100}}, true},
        {"after a band that asked for a larger ring", {{0, 100}, {90, 700}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodingPicture picture(path, atLeast, true);
        if (c.askSize) {
            EXPECT_EQ(picture.size(), whole.size());
        }
        EXPECT_EQ(drawSpans(picture, c.spans, whole), std::make_pair(0, int(c.spans.size())));
    }
}

TEST(DecodingPicture, PicturesOfAJobShareTheirRingsBlocks)
{
    // As a job decodes them, each picture while the one before is drawn:
    // a picture's ring may be a block that one before it let go, still
    // holding that picture's rows, and every band sees its own picture's.
    QTemporaryDir dir;
    const QImage rows = rowsPicture(640, 1500);
    const QByteArray pictures[] = {jpegOf(rows, false), jpegOf(rows.mirrored(true, false), false),
                                   jpegOf(rowsPicture(700, 1600), false), jpegOf(rows.mirrored(false, true), false)};
    const size_t count = std::size(pictures);
    const QSize atLeast(427, 1000);
    const auto path = [&](size_t i) { return dir.filePath(QStringLiteral("picture%1.jpg").arg(i % count)); };
    for (size_t i = 0; i < count; ++i)
        tw::test::writeFile(path(i), pictures[i]);
    tw::RingBlocks blocks;
    auto next = std::make_unique<DecodingPicture>(path(0), atLeast, true, &blocks);
    for (size_t i = 0; i < 2 * count; ++i) {
        SCOPED_TRACE(i);
        const std::unique_ptr<DecodingPicture> picture = std::move(next);
        next = std::make_unique<DecodingPicture>(path(i + 1), atLeast, true, &blocks);
        const QImage whole = wholeDecode(pictures[i % count], atLeast);
        const std::vector<Span> spans = bandsDown(whole.height(), double(whole.height()) / atLeast.height(), 0, {64});
        EXPECT_EQ(drawSpans(*picture, spans, whole), std::make_pair(0, int(spans.size())));
        EXPECT_TRUE(picture->whole());
    }
}

TEST(RingBlocks, AKeptBlockServesAPictureItHoldsAndTwoAreKept)
{
    struct Case {
        const char *name;
        std::vector<size_t> given; // blocks of these sizes given back, in turn
        size_t asked;
        int taken; // the given block taken again (index), or -1 for a new one
    };
    const Case cases[] = {
        {"nothing kept", {}, 1 << 20, -1},
        {"a block as large", {1 << 20}, 1 << 20, 0},
        {"a larger block", {4 << 20}, 1 << 20, 0},
        {"only a smaller block", {1 << 20}, 4 << 20, -1},
        {"the smallest that holds it", {8 << 20, 2 << 20, 1 << 20}, 2 << 20, 1},
        {"the smallest of three is let go", {2 << 20, 8 << 20, 4 << 20}, 1 << 20, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tw::RingBlocks blocks;
        std::vector<const uint8_t *> given;
        for (const size_t bytes : c.given) {
            tw::PixelMemory block = tw::allocatePixelMemory(bytes);
            ASSERT_TRUE(block);
            given.push_back(block.get());
            blocks.giveBack(std::move(block), bytes);
        }
        const auto [block, size] = blocks.take(c.asked);
        ASSERT_TRUE(block);
        EXPECT_GE(size, c.asked);
        const auto at = std::find(given.begin(), given.end(), block.get());
        EXPECT_EQ(at == given.end() ? -1 : int(at - given.begin()), c.taken);
    }
}
