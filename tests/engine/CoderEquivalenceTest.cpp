// The word-at-a-time coders (PCL delta row, PostScript run-length and
// ASCII85) against plain byte-at-a-time versions kept here as the
// reference: the same bytes for random rows and for rows built around the
// coders' edges (offsets of 31 and 31 + 255 k, runs of eight, runs of 128,
// three equal bytes, output as long as the row, "z" groups that shift the
// 80-column lines, words at the edges of the base-85 digits). The PCL
// delta row and halftone run both their ways, the plain one and the wide
// one, where the processor has it, and so does the taking apart of drawn
// rows into planes.
#include "engine/encoders/pcl/PclRaster.h"
#include "engine/encoders/postscript/PrinterPostscript.h"
#include "engine/raster/BandConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace tw;

namespace {

using Bytes = std::vector<uint8_t>;

// Delta-row coding one byte at a time; the row as it is when the coded form
// is not shorter.
Bytes referenceDeltaRow(const Bytes &row, const Bytes &seed)
{
    const size_t length = row.size();
    Bytes out;
    size_t j = 0, offset = 0;
    while (true) {
        while (j < length && row[j] == seed[j]) {
            ++j;
            ++offset;
        }
        if (j == length)
            break;
        const size_t start = j;
        while (j < length && j - start < 8 && row[j] != seed[j])
            ++j;
        out.push_back(uint8_t((j - start - 1) << 5 | std::min<size_t>(offset, 31)));
        if (offset >= 31) {
            size_t rest = offset - 31;
            for (; rest >= 255; rest -= 255)
                out.push_back(255);
            out.push_back(uint8_t(rest));
        }
        out.insert(out.end(), row.begin() + long(start), row.begin() + long(j));
        offset = 0;
    }
    return out.size() < length ? out : row;
}

// RunLengthDecode form: two or more equal bytes as a repeat, literal bytes
// up to the next three equal bytes, at most 128 either way, then 128.
Bytes referenceRunLength(const Bytes &in)
{
    Bytes out;
    size_t i = 0;
    while (i < in.size()) {
        size_t run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        const size_t start = i;
        while (i < in.size() && i - start < 128) {
            if (i + 2 < in.size() && in[i] == in[i + 1] && in[i] == in[i + 2])
                break;
            ++i;
        }
        out.push_back(uint8_t(i - start - 1));
        out.insert(out.end(), in.begin() + long(start), in.begin() + long(i));
    }
    out.push_back(128);
    return out;
}

// ASCII85 one character at a time, a line feed after every 80.
Bytes referenceAscii85(const Bytes &in)
{
    Bytes out;
    int column = 0;
    auto put = [&](char c) {
        out.push_back(uint8_t(c));
        if (++column == 80) {
            out.push_back('\n');
            column = 0;
        }
    };
    for (size_t i = 0; i < in.size(); i += 4) {
        const size_t n = std::min<size_t>(4, in.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < n ? in[i + k] : 0);
        if (v == 0 && n == 4) {
            put('z');
            continue;
        }
        char digits[5];
        for (int d = 4; d >= 0; --d) {
            digits[d] = char('!' + v % 85);
            v /= 85;
        }
        for (size_t k = 0; k <= n; ++k)
            put(digits[k]);
    }
    return out;
}

constexpr CoderPath kPaths[] = {CoderPath::Plain, CoderPath::Fastest};

const char *pathName(CoderPath path) { return path == CoderPath::Plain ? "plain" : "fastest"; }

Bytes deltaRow(const Bytes &row, const Bytes &seed, CoderPath path)
{
    Bytes out(row.size());
    const int n = pcl::compressDeltaRow(row.data(), seed.data(), out.data(), int(row.size()), path);
    out.resize(size_t(std::max(n, 0)));
    return out;
}

Bytes runLength(const Bytes &in)
{
    Bytes out(PrinterPostscript::runLengthWorstCase(in.size()));
    const size_t n = PrinterPostscript::runLengthEncode(in.data(), in.size(), out.data());
    EXPECT_EQ(n, PrinterPostscript::runLengthEncode(in.data(), in.size(), nullptr));
    out.resize(n);
    return out;
}

Bytes ascii85(const Bytes &in)
{
    Bytes out(PrinterPostscript::ascii85WorstCase(in.size()));
    out.resize(PrinterPostscript::ascii85Encode(in.data(), in.size(), out.data()));
    return out;
}

class Rows {
public:
    explicit Rows(uint32_t seed) : m_random(seed) {}

    int below(int n) { return int(m_random() % uint32_t(n)); }
    Bytes random(size_t length, int alphabet)
    {
        Bytes b(length);
        for (uint8_t &v : b)
            v = uint8_t(below(alphabet));
        return b;
    }
    // A row that differs from the seed in `stretches` stretches of 1 to
    // `longest` bytes, with gaps chosen near the offset edges 31 and 286.
    Bytes changed(const Bytes &seed, int stretches, int longest)
    {
        Bytes row = seed;
        static const int gaps[] = {0, 1, 7, 8, 30, 31, 32, 285, 286, 287, 540, 541, 542};
        size_t at = size_t(below(4) ? below(40) : gaps[below(13)]);
        for (int s = 0; s < stretches && at < row.size(); ++s) {
            const int n = 1 + below(longest);
            for (int k = 0; k < n && at < row.size(); ++k, ++at)
                row[at] = uint8_t(seed[at] + 1 + below(255));
            at += size_t(below(3) ? below(12) : gaps[below(13)]);
        }
        return row;
    }
    // Bytes made of repeats of 1 to 140 and literal stretches.
    Bytes runs(size_t length)
    {
        Bytes b;
        while (b.size() < length) {
            const int n = below(3) ? 1 + below(4) : 120 + below(20);
            b.insert(b.end(), size_t(n), uint8_t(below(3)));
        }
        b.resize(length);
        return b;
    }

private:
    std::mt19937 m_random;
};

} // namespace

TEST(CoderEquivalence, DeltaRowMatchesTheByteCoder)
{
    for (const CoderPath path : kPaths) {
        Rows rows(17);
        for (int i = 0; i < 200000; ++i) {
            const size_t length = i % 100 == 0 ? size_t(1000 + rows.below(14000)) : size_t(1 + rows.below(80));
            const Bytes seed = rows.random(length, i % 3 ? 256 : 2);
            Bytes row;
            switch (i % 4) {
            case 0:
                row = rows.random(length, i % 3 ? 256 : 2);
                break; // mostly changed, often raw
            case 1:
                row = rows.changed(seed, 1 + rows.below(6), 12);
                break;
            case 2:
                row = rows.changed(seed, 1 + rows.below(40), 3);
                break; // near the raw edge
            default:
                row = seed;
                break;
            }
            ASSERT_EQ(deltaRow(row, seed, path), referenceDeltaRow(row, seed))
                << pathName(path) << " row " << i << ", " << length << " bytes";
        }
    }
}

// Rows whose code comes within a few bytes of the row's length only by the
// continuation bytes of long offsets: a gap, then changed stretches to the
// end. The wide coder counts the code before the offsets and adds their
// continuation bytes as it writes, so these rows go either way around it;
// long rows put the stretches across its 64-byte words.
TEST(CoderEquivalence, DeltaRowAtTheRawEdgeOfContinuationBytes)
{
    for (const CoderPath path : kPaths) {
        for (const int gap : {30, 31, 32, 285, 286, 287, 540, 541, 800}) {
            for (const int stretch : {1, 7, 8, 9, 63, 64, 65, 5000}) {
                for (int length = gap + 1; length <= gap + 300; ++length) {
                    const Bytes seed(size_t(length), 0);
                    Bytes row = seed;
                    for (int k = gap; k < length; ++k)
                        row[size_t(k)] = (k - gap) % (stretch + 1) == stretch ? 0 : 1;
                    ASSERT_EQ(deltaRow(row, seed, path), referenceDeltaRow(row, seed))
                        << pathName(path) << " gap " << gap << ", stretch " << stretch << ", " << length << " bytes";
                }
            }
        }
    }
}

// Each 96-pixel step of the wide halftone against the plain one: random
// greys, black and white, rows of every width up to
// three steps and a bit, every matrix row, both matrices of ours and one
// with thresholds no grey reaches (which the wide path leaves to the plain).
TEST(CoderEquivalence, HalftoneMatchesThePlainPath)
{
    uint8_t unreachable[pcl::kCellSize][pcl::kCellSize];
    for (int r = 0; r < pcl::kCellSize; ++r)
        for (int c = 0; c < pcl::kCellSize; ++c)
            unreachable[r][c] = uint8_t(r * 12 + c + 100);
    const pcl::HalftoneMatrix beyondTheLevels(unreachable);
    uint8_t flat[pcl::kCellSize][pcl::kCellSize];
    std::fill_n(&flat[0][0], pcl::kCellSize * pcl::kCellSize, 0);
    const pcl::HalftoneMatrix alwaysBlack(flat);
    const pcl::HalftoneMatrix *matrices[] = {&pcl::clusteredDotMatrix(), &alwaysBlack, &beyondTheLevels};

    Rows rows(37);
    for (const pcl::HalftoneMatrix *matrix : matrices) {
        for (int width = 1; width <= 3 * 96 + 40; ++width) {
            const int pageRow = rows.below(40);
            Bytes grey = rows.random(size_t(width), 256);
            switch (width % 3) {
            case 0:
                std::fill(grey.begin(), grey.end(), 255);
                break; // white, but perhaps one pixel
            case 1:
                for (uint8_t &g : grey)
                    g = g % 2 ? 0 : 255; // black and white
                break;
            default:
                break;
            }
            if (width % 6 == 0)
                grey[size_t(rows.below(width))] = 254;
            const size_t bytes = size_t(width + 7) / 8;
            Bytes plain(bytes, 0x10), fastest(bytes, 0x10); // the coder ORs into what is there
            const bool plainWhite = pcl::halftoneRow(grey.data(), width, pageRow, plain.data(), *matrix, CoderPath::Plain);
            const bool fastestWhite = pcl::halftoneRow(grey.data(), width, pageRow, fastest.data(), *matrix, CoderPath::Fastest);
            ASSERT_EQ(fastest, plain) << "width " << width << ", row " << pageRow;
            ASSERT_EQ(fastestWhite, plainWhite) << "width " << width << ", row " << pageRow;
        }
    }
}

// A drawn row taken apart into R, G and B planes in one pass, by both
// paths: the planes of the packed row of convertRgbRow and its answer (and
// the same answer from the white test that converts nothing), for
// rows around the sixteen-pixel steps (random colours and top bytes, white
// rows with one pixel off white in the step or in the tail) and sepia spans
// at the row's ends, inside it and empty.
TEST(CoderEquivalence, RgbPlanesMatchThePackedRow)
{
    using Span = ImageRectSpans::Span;
    Rows rows(61);
    for (int width : {1, 15, 16, 17, 31, 32, 33, 47, 100, 259}) {
        const std::vector<std::vector<Span>> spanSets = {
            {}, {{0, 1}}, {{width / 3, width / 3}}, {{width / 4, width / 2 + 1}, {width - 1, width}}};
        for (int kind = 0; kind < 4; ++kind) {
            Bytes words = kind == 0 ? rows.random(4 * size_t(width), 256) : Bytes(4 * size_t(width), 255);
            if (kind >= 2) // one channel of one pixel off white: early in the row, or its last pixel
                words[4 * size_t(kind == 2 ? rows.below(width) : width - 1) + size_t(rows.below(3))] = 254;
            if (kind == 3 && width > 1)
                words[4 * size_t(width - 2) + 3] = 0; // the top byte is not a colour
            const PixelAccess band(words.data(), width, 1, 4 * width, PixelFormat::RGB32);
            for (const std::vector<Span> &spans : spanSets) {
                Bytes packed(3 * size_t(width));
                const Span *first = spans.data(), *end = spans.data() + spans.size();
                const bool packedWhite = convertRgbRow(band, 0, packed.data(), first, end);
                if (spans.empty()) {
                    ASSERT_EQ(isRgbRowWhite(band, 0), packedWhite) << "width " << width << ", kind " << kind;
                }
                Bytes expected(3 * size_t(width));
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        expected[size_t(c * width + x)] = packed[size_t(3 * x + c)];
                for (const CoderPath path : kPaths) {
                    Bytes planes(3 * size_t(width), 0x5A);
                    const bool white = convertRgbRowToPlanes(band, 0, planes.data(), first, end, path);
                    ASSERT_EQ(planes, expected)
                        << pathName(path) << ", width " << width << ", kind " << kind << ", " << spans.size() << " spans";
                    ASSERT_EQ(white, packedWhite)
                        << pathName(path) << ", width " << width << ", kind " << kind << ", " << spans.size() << " spans";
                }
            }
        }
    }
}

TEST(CoderEquivalence, RunLengthMatchesTheByteCoder)
{
    Rows rows(23);
    for (int i = 0; i < 150000; ++i) {
        const size_t length = i % 100 == 0 ? size_t(rows.below(5000)) : size_t(rows.below(300));
        const Bytes in = i % 2 ? rows.runs(length) : rows.random(length, 1 + rows.below(i % 3 ? 4 : 256));
        ASSERT_EQ(runLength(in), referenceRunLength(in)) << "buffer " << i << ", " << length << " bytes";
    }
}

TEST(CoderEquivalence, Ascii85MatchesTheByteCoder)
{
    Rows rows(29);
    for (int i = 0; i < 150000; ++i) {
        const size_t length = size_t(rows.below(i % 50 == 0 ? 3000 : 200));
        // Small alphabets give zero groups ("z") that move the line ends.
        const Bytes in = rows.random(length, i % 2 ? 2 : 256);
        ASSERT_EQ(ascii85(in), referenceAscii85(in)) << "buffer " << i << ", " << length << " bytes";
    }
}

// Whole lines of sixteen groups go out at once: a few "z" groups among
// them move every line end that follows, and groups at the digits' edges
// (85^k and one less, the largest word) check the split into digits.
TEST(CoderEquivalence, Ascii85LinesAfterZeroGroupsMatchTheByteCoder)
{
    static const uint32_t edges[] = {1,      84,       85,       7224,        7225,        614124,
                                     614125, 52200624, 52200625, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    Rows rows(31);
    for (int i = 0; i < 40000; ++i) {
        Bytes in = rows.random(size_t(64 + rows.below(i % 20 == 0 ? 4000 : 600)), 256);
        for (int z = rows.below(4); z > 0; --z)
            std::fill_n(in.begin() + rows.below(int(in.size()) - 4), 4, 0);
        for (int e = rows.below(6); e > 0; --e) {
            const uint32_t v = edges[rows.below(int(std::size(edges)))];
            const size_t at = size_t(rows.below(int(in.size()) / 4)) * 4;
            for (int k = 0; k < 4; ++k)
                in[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
        }
        ASSERT_EQ(ascii85(in), referenceAscii85(in)) << "buffer " << i << ", " << in.size() << " bytes";
    }
}
