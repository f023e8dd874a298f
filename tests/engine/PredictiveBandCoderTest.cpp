// The predictive band coder against codes worked out by hand: each case
// lists the bits of every coded row in the order they go out (least
// significant bit of each byte first), so a reader can follow the code
// step by step.
#include "engine/encoders/escpage/PredictiveBandCoder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <string>
#include <vector>

using namespace tw;

namespace {

using Row = std::vector<uint8_t>;

// Bits in stream order ("1110 101", blanks ignored) packed into bytes,
// the first bit into the lowest bit of the first byte.
std::vector<uint8_t> packBits(const std::string &bits)
{
    std::vector<uint8_t> out;
    int n = 0;
    for (char b : bits) {
        if (b == ' ')
            continue;
        if (n % 8 == 0)
            out.push_back(0);
        if (b == '1')
            out.back() |= uint8_t(1u << (n % 8));
        ++n;
    }
    return out;
}

Row repeated(int count, uint8_t value) { return Row(size_t(count), value); }

Row join(std::initializer_list<Row> parts)
{
    Row out;
    for (const Row &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Codes rows of one component as one band.
std::vector<std::vector<uint8_t>> codeRows(const std::vector<Row> &rows, int literalPrefixBits)
{
    PredictiveBandCoder coder(literalPrefixBits);
    std::vector<std::vector<uint8_t>> coded;
    const Row *above = nullptr;
    for (const Row &row : rows) {
        std::vector<uint8_t> out(PredictiveBandCoder::maxRowBytes(int(row.size())));
        out.resize(coder.codeRow(row.data(), above ? above->data() : nullptr, int(row.size()), out.data()));
        coded.push_back(out);
        above = &row;
    }
    return coded;
}

} // namespace

// Codes used below, in stream order:
//   differences 0 "101", 1 "001", -1 "000", 2 "0101", -2 "0110",
//   4 "100001", 5 "100101", -4 "100110", -5 "100010", 8 "1100001",
//   10 "1100101", 22 "111001101", 30 "111001111", 50 "11110010011",
//   -70 "1111101001110", 100 "1111100010011", 101 "1111101010011",
//   127 "1111101111111", -128 "1111110";
//   run lengths: 1 as 0, 2 as -1, 4 as -2, 45 as 22, 255 as 127, and a run
//   to the row's end as -128; the literal end mark "1111111".
TEST(PredictiveBandCoder, RowsCodedAsWorkedOutByHand)
{
    struct Case {
        const char *name;
        std::vector<Row> rows;
        std::vector<std::string> bits; // one a row
        int literalPrefixBits = 5;
    };
    const Case cases[] = {
        {"white band: one run to the end a row (horizontal, then vertical), length 0",
         {repeated(5, 255), repeated(5, 255), repeated(5, 255)},
         {"110 1111110", "0 1111110", "0 1111110"}},
        {"constant grey: a held-back literal (S 2) and its run, then vertical runs in S 4",
         {repeated(4, 10), repeated(4, 10)},
         {"1110 1100101 1111110", "110 1111110"}},
        {"a run of 300 goes out as 255 and 45; the last sample is a held-back literal",
         {join({repeated(300, 255), {100}})},
         {"110 1111101111111 111001101 1110 1111101010011"}},
        {"a run of exactly 255 goes out as 255 and 0",
         {join({repeated(255, 255), {7}})},
         {"110 1111101111111 1111110 1110 1100001"}},
        {"the first row predicts from the left, later rows from above and the mean",
         {{10, 20, 30}, {40, 60, 50}},
         {"11110 1100101 1100101 1100101", "0 111001111 111001111 100101"}},
        {"held-back literals: S 2, then S 4 with the run equal to R2 (run left out), S 4 "
         "with another run, and one at the row's end",
         {{5, 5, 9, 9, 7, 7, 7, 2}},
         {"1110 100101 101  0 100001  10 0110 000  10 100010"}},
        {"a held-back literal leaves the previous value in C: a cache run brings it back",
         {{100, 100, 30, 30, 100, 100}},
         {"1110 1111100010011 101  0 1111101001110  11110 1111110"}},
        {"a literal's end mark implies the horizontal run after it (no prefix)",
         {{1, 2, 3, 3, 3}},
         {"11110 001 001 001 1111111 1111110"}},
        {"a cache run swaps C and E (C is the value the literal last changed from)",
         {{50, 60, 60, 60, 50, 50}},
         {"11110 11110010011 1100101 1111111 000  11110 1111110"}},
        {"a vertical run that stops short; the rest predicts from the mean",
         {{1, 2, 3, 4, 9}, {1, 2, 3, 4, 8}},
         {"11110 001 001 001 001 100101", "110 0110  10 0101"}},
        {"a literal in S 4 with the 5-bit prefix",
         {{5, 5, 1, 2, 3, 3, 3}},
         {"1110 100101 101  11111 100110 001 001 1111111 1111110"}},
        {"the same literal with the 6-bit prefix",
         {{5, 5, 1, 2, 3, 3, 3}},
         {"1110 100101 101  111110 100110 001 001 1111111 1111110"},
         6},
    };
    for (const Case &c : cases) {
        const auto coded = codeRows(c.rows, c.literalPrefixBits);
        ASSERT_EQ(coded.size(), c.bits.size()) << c.name;
        for (size_t i = 0; i < coded.size(); ++i)
            EXPECT_EQ(coded[i], packBits(c.bits[i])) << c.name << ", row " << i;
    }
}

TEST(PredictiveBandCoder, InterleavedBandsCodeEachComponentRowAndStartAfresh)
{
    // Two rows of three white pixels: R, G and B rows of each pixel row.
    const Row white = repeated(18, 255);
    std::vector<uint8_t> work(2 * 3 * 3), out(codedBandCapacity(3, 2, 3));
    const size_t n = codeInterleavedBand(white.data(), 3, 2, 3, 5, work.data(), out.data());
    out.resize(n);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFB, 0x01, 0xFB, 0x01, 0xFB, 0x01, 0x7E, 0x7E, 0x7E}));

    // Components apart: pixels (10, 255, 10) code R and B as held-back
    // literals, G as a run.
    const Row pixels = {10, 255, 10, 10, 255, 10};
    std::vector<uint8_t> one(codedBandCapacity(2, 1, 3));
    one.resize(codeInterleavedBand(pixels.data(), 2, 1, 3, 5, work.data(), one.data()));
    const auto literal = packBits("1110 1100101 1111110");
    const auto run = packBits("110 1111110");
    EXPECT_EQ(one, join({literal, run, literal}));

    // The same band twice codes the same bytes: no state carries over.
    std::vector<uint8_t> again(one.size() + 16);
    again.resize(codeInterleavedBand(pixels.data(), 2, 1, 3, 5, work.data(), again.data()));
    EXPECT_EQ(again, one);
}

TEST(PredictiveBandCoder, NoRowOutgrowsItsBound)
{
    // Rows built to be expensive: noise, alternating pairs, literals that
    // end just before short runs, held-back literals at the row's end.
    QRandomGenerator random(20);
    std::vector<Row> rows;
    for (int width : {1, 2, 3, 7, 64, 257, 1000}) {
        Row noise = repeated(width, 0), pairs = noise, threes = noise;
        for (int x = 0; x < width; ++x) {
            noise[size_t(x)] = uint8_t(random.bounded(256));
            pairs[size_t(x)] = uint8_t((x / 2) * 131 + 7);
            threes[size_t(x)] = x % 4 == 3 ? threes[size_t(x - 1)] : uint8_t((x * 97) ^ 0x55);
        }
        rows.insert(rows.end(), {noise, pairs, threes, noise});
    }
    for (int literalBits : {5, 6}) {
        PredictiveBandCoder coder(literalBits);
        const Row *above = nullptr;
        for (const Row &row : rows) {
            if (above && above->size() != row.size())
                above = nullptr;
            const size_t bound = PredictiveBandCoder::maxRowBytes(int(row.size()));
            std::vector<uint8_t> out(bound + 64, 0xEE);
            const size_t n = coder.codeRow(row.data(), above ? above->data() : nullptr, int(row.size()), out.data());
            EXPECT_LE(n, bound) << row.size();
            EXPECT_EQ(out[bound], 0xEE);
            above = &row;
        }
    }
}

// The coder's bytes over bands of every kind it meets are pinned: a faster
// coder must code the same stream. Bands of 64 rows of 1,240 samples:
// smoothed photo planes (pairs of equal samples, each pair row repeated),
// noise, slow gradients with grain, sparse marks, long runs past 255, and
// a blank plane; coded with both literal prefix widths.
TEST(PredictiveBandCoder, BandsOfEveryKindCodeTheSameBytes)
{
    constexpr int kWidth = 1240, kRows = 64;
    uint32_t seed = 99;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    const auto band = [&](int kind) {
        std::vector<uint8_t> p(size_t(kWidth) * kRows);
        for (int y = 0; y < kRows; ++y) {
            uint8_t *row = p.data() + size_t(y) * kWidth;
            for (int x = 0; x < kWidth; ++x) {
                int v = 0;
                switch (kind) {
                case 0:
                    v = y % 2 ? row[x - kWidth] : x % 2 ? row[x - 1] : 120 + x / 40 + int(next() % 9);
                    break;
                case 1:
                    v = int(next());
                    break;
                case 2:
                    v = 60 + (x + 2 * y) / 12 + int(next() % 5) - 2;
                    break;
                case 3:
                    v = (x / 7 + y / 3) % 11 == 0 ? 200 : 0;
                    break;
                case 4:
                    v = (x / 300 + y / 16) % 2 ? 30 : 220;
                    break;
                default:
                    v = 0;
                    break;
                }
                row[x] = uint8_t(v);
            }
        }
        return p;
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<uint8_t> out(PredictiveBandCoder::maxRowBytes(kWidth));
    for (int literalBits : {5, 6}) {
        for (int kind = 0; kind < 6; ++kind) {
            const std::vector<uint8_t> p = band(kind);
            PredictiveBandCoder coder(literalBits);
            for (int y = 0; y < kRows; ++y) {
                const uint8_t *row = p.data() + size_t(y) * kWidth;
                const size_t n = coder.codeRow(row, y ? row - kWidth : nullptr, kWidth, out.data());
                hash.addData(QByteArrayView(reinterpret_cast<const char *>(out.data()), qsizetype(n)));
            }
        }
    }
    EXPECT_EQ(hash.result().toHex().toStdString(), "b8e6aadff2f76b020840be8fdee20012749bb41d36914d6660574062cca16cb1");
}

// The fastest path codes literals sixteen differences at a time: the same
// bytes as the plain path for literals of every length from 2 to 70 (ended
// by three equal samples, by the row's end, or a sixteen-sample step
// reaching just to it), for noise (every difference, -128 too), for
// gradients and for smoothed pairs, on a band's first row and the rows
// under it, with both literal prefix widths.
TEST(PredictiveBandCoder, TheFastestPathCodesTheSameBytesAsThePlain)
{
    QRandomGenerator random(47);
    const auto literals = [&](int width, int length) {
        Row row(size_t(width), 0);
        for (int x = 0; x < width; ++x) {
            const int at = x % (length + 3);
            row[size_t(x)] = at < length ? uint8_t(random.bounded(256)) : row[size_t(x - 1 - (at - length))];
            if (at > 0 && at < length && row[size_t(x)] == row[size_t(x - 1)])
                ++row[size_t(x)]; // no equal neighbours inside a literal
        }
        return row;
    };
    const auto band = [&](int kind, int width) {
        std::vector<Row> rows;
        for (int y = 0; y < 6; ++y) {
            Row row(size_t(width), 0);
            for (int x = 0; x < width; ++x) {
                switch (kind) {
                case 0:
                    row[size_t(x)] = uint8_t(random.bounded(256));
                    break;
                case 1:
                    row[size_t(x)] = uint8_t(x * 3 + y * 5 + int(random.bounded(4)));
                    break;
                default:
                    row[size_t(x)] = x % 2 ? row[size_t(x - 1)] : uint8_t(100 + x / 9 + int(random.bounded(7)));
                    break;
                }
            }
            rows.push_back(row);
        }
        return rows;
    };
    std::vector<std::vector<Row>> bands;
    for (int length = 2; length <= 70; ++length)
        for (int width : {length, length + 1, 3 * length + 5, 16 * length + 7})
            bands.push_back({literals(width, length), literals(width, length), literals(width, length)});
    for (int kind = 0; kind < 3; ++kind)
        for (int width : {1, 16, 17, 64, 333, 1240})
            bands.push_back(band(kind, width));

    for (int literalBits : {5, 6}) {
        for (const std::vector<Row> &rows : bands) {
            PredictiveBandCoder plain(literalBits, CoderPath::Plain), fastest(literalBits, CoderPath::Fastest);
            const Row *above = nullptr;
            for (const Row &row : rows) {
                const int width = int(row.size());
                std::vector<uint8_t> a(PredictiveBandCoder::maxRowBytes(width)), b(a.size());
                a.resize(plain.codeRow(row.data(), above ? above->data() : nullptr, width, a.data()));
                b.resize(fastest.codeRow(row.data(), above ? above->data() : nullptr, width, b.data()));
                ASSERT_EQ(b, a) << "width " << width << ", literal prefix " << literalBits << " bits";
                above = &row;
            }
        }
    }
}
