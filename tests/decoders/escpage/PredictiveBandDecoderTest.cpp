// The predictive band code on hand-built bit streams: a white band written
// as runs to the row's end, long runs, literals with and without an end
// mark, prediction from the left and from above, the held-back one-sample
// literal in states 2 and 4, cache and vertical runs, the wider literal
// prefix, and the rejection of broken blocks.
#include "escpage/PredictiveBandDecoder.h"

#include <gtest/gtest.h>

#include <string>

using namespace tw::decoders;

namespace {

// A bit stream written least significant bit first, as the coder writes it.
struct Bits {
    std::vector<uint8_t> out;
    int used = 0; // bits used in the last byte

    // Bits in reading order, e.g. "110".
    Bits &put(const std::string &bits)
    {
        for (char b : bits) {
            if (!used)
                out.push_back(0);
            if (b == '1')
                out.back() |= uint8_t(1 << used);
            used = (used + 1) % 8;
        }
        return *this;
    }
    // A difference code: class prefix, then the class's low bits of d (d - 1
    // when negative), low bit first.
    Bits &diff(int d)
    {
        static const char *const prefixes[] = {"101", "00", "01", "100", "110", "1110", "11110", "111110", "1111110"};
        if (d == -128)
            return put(prefixes[8]);
        int c = 0;
        while ((1 << c) <= std::abs(d))
            ++c;
        put(prefixes[c]);
        const int v = d < 0 ? d - 1 : d;
        for (int i = 0; i < c; ++i)
            put((v >> i) & 1 ? "1" : "0");
        return *this;
    }
    Bits &end() { return put("1111111"); }
    // A run length: 0 for "to the end of the row"; 255s, then the rest.
    Bits &length(int l)
    {
        do {
            const int part = std::min(l, 255);
            diff(part == 0 ? -128 : part & 1 ? part >> 1 : -(part >> 1));
            l -= part;
            if (part < 255)
                break;
        } while (true);
        return *this;
    }
    Bits &align()
    {
        used = 0;
        return *this;
    }
};

std::vector<uint8_t> decodeOk(const std::vector<uint8_t> &block, int width, int rows, int components = 1, int literalBits = 5)
{
    std::vector<uint8_t> samples;
    const QString error =
        decodePredictiveBand(block.data(), qsizetype(block.size()), {width, rows, components, literalBits}, &samples);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return samples;
}

} // namespace

TEST(PredictiveBandDecoder, WhiteBandIsOneRunToEachRowsEnd)
{
    // Row 0: a horizontal run of E (255) in state 2, length 0 = to the end:
    // bits 110 1111110 = FB 01. Later rows: a vertical run, 0 1111110 = 7E.
    const std::vector<uint8_t> block{0xFB, 0x01, 0xFB, 0x01, 0xFB, 0x01, 0x7E, 0x7E, 0x7E};
    EXPECT_EQ(decodeOk(block, 4, 2, 3), std::vector<uint8_t>(24, 255));
    Bits b;
    b.put("110").length(0).align();
    EXPECT_EQ(b.out, (std::vector<uint8_t>{0xFB, 0x01}));
}

TEST(PredictiveBandDecoder, LongRunsAndTheCache)
{
    // 300 samples of 255 (255, then 45), then 100 of 0 as a cache run (C is
    // 0 and differs from E by more than 7) to the end of the row.
    Bits b;
    b.put("110").length(300).put("10").length(0).align();
    std::vector<uint8_t> expected(300, 255);
    expected.resize(400, 0);
    EXPECT_EQ(decodeOk(b.out, 400, 1), expected);
    Bits parts;
    parts.diff(127).diff(22);
    Bits run;
    run.length(300);
    EXPECT_EQ(run.out, parts.out);

    // After the cache run C is 255 and E 0: a cache run of 255 in state 2.
    Bits again;
    again.put("10").length(2).put("10").length(0).align();
    EXPECT_EQ(decodeOk(again.out, 4, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST(PredictiveBandDecoder, LiteralsPredictFromTheLeftThenFromAbove)
{
    // Row 0: a literal to the row's end (state 2 prefix, no end mark), each
    // sample from the one to its left. Row 1: the first sample from above
    // (10 + 2), the others from (left + above) >> 1, in state 3 (prefix 0).
    Bits b;
    b.put("11110").diff(10).diff(10).diff(10).diff(10).align();
    b.put("0").diff(2).diff(20 - (12 + 20) / 2).diff(0).diff(40 - (25 + 40) / 2).align();
    EXPECT_EQ(decodeOk(b.out, 4, 2), (std::vector<uint8_t>{10, 20, 30, 40, 12, 20, 25, 40}));
}

TEST(PredictiveBandDecoder, EndMarkThenARunWithoutPrefix)
{
    // 10 20 20 20 5: a literal of 10, 20 ends with the end mark because the
    // next two samples repeat 20; a horizontal run of 2 follows without a
    // prefix; then a literal in state 3 (prefix 0) from 20 to 5.
    Bits b;
    b.put("11110").diff(10).diff(10).end().length(2).put("0").diff(-15).align();
    EXPECT_EQ(decodeOk(b.out, 5, 1), (std::vector<uint8_t>{10, 20, 20, 20, 5}));
}

TEST(PredictiveBandDecoder, HeldBackOneSampleLiterals)
{
    // 7 7 7 9 9: 7 is a one-sample literal in state 2 (1110), its run of 2
    // follows without a prefix; state 4 now. 9 with a run of 1 = R2 is the
    // short form: a 0 bit and the difference, no length.
    Bits b;
    b.put("1110").diff(7).length(2).put("0").diff(2).align();
    EXPECT_EQ(decodeOk(b.out, 5, 1), (std::vector<uint8_t>{7, 7, 7, 9, 9}));

    // In state 4 a run of another length takes the long form (10) with its
    // run; a literal in state 4 takes the value 31 in the prefix width: 5
    // one bits, or in the 6-bit planes 5 one bits and a 0.
    Bits s4;
    s4.put("1110").diff(7).length(2).put("10").diff(2).length(2).put("11111").diff(-8).diff(1).align();
    EXPECT_EQ(decodeOk(s4.out, 8, 1), (std::vector<uint8_t>{7, 7, 7, 9, 9, 9, 1, 2}));
    Bits wide;
    wide.put("1110").diff(7).length(2).put("111110").diff(2).align();
    EXPECT_EQ(decodeOk(wide.out, 4, 1, 1, 6), (std::vector<uint8_t>{7, 7, 7, 9}));

    // One sample at the row's end; and after two runs of 2, R2 is 2.
    Bits last;
    last.put("1110").diff(7).length(2).put("10").diff(5).align();
    EXPECT_EQ(decodeOk(last.out, 4, 1), (std::vector<uint8_t>{7, 7, 7, 12}));
    Bits r2;
    r2.put("110").length(2).put("1110").diff(-5).length(2).put("0").diff(3).align();
    EXPECT_EQ(decodeOk(r2.out, 8, 1), (std::vector<uint8_t>{255, 255, 250, 250, 250, 253, 253, 253}));
}

TEST(PredictiveBandDecoder, VerticalRunsKeepTheirValueAsTheCache)
{
    // Row 0: 50 50 60 60 (one-sample literals). Row 1: a vertical run of 2
    // (E was 60, so C becomes 60), then a cache run of 60 in state 4 (11110).
    Bits b;
    b.put("1110").diff(50).length(1).put("0").diff(10).align();
    b.put("110").length(2).put("11110").length(0).align();
    EXPECT_EQ(decodeOk(b.out, 4, 2), (std::vector<uint8_t>{50, 50, 60, 60, 50, 50, 60, 60}));
}

TEST(PredictiveBandDecoder, RejectsBrokenBlocks)
{
    struct Case {
        Bits bits;
        int width, rows, literalBits;
        const char *expected;
    };
    std::vector<Case> cases;
    const auto add = [&](Bits b, int w, int rows, const char *expected, int literalBits = 5) {
        cases.push_back({std::move(b), w, rows, literalBits, expected});
    };
    add(Bits().put("11111111"), 4, 1, "row 0, component 0, sample 0: no step has this prefix in state 2");
    add(Bits().put("0").length(0), 4, 1, "a vertical run on the band's first row");
    add(Bits().put("110").length(5), 4, 1, "a run of 5 or more samples runs past the row (4 left)");
    add(Bits().put("110").end(), 4, 1, "literal end mark where a run length is due");
    add(Bits().put("110").length(0).align().put("11111111"), 4, 1, "1 bytes after the band's last row");
    add(Bits().put("110").length(0).align(), 4, 2, "row 1, component 0, sample 0: the block ends inside a step prefix");
    add(Bits().put("11110").diff(10), 4, 1, "the block ends inside a literal");
    add(Bits().put("110").length(0).put("1"), 4, 1, "the bits after the row's last code are not 0");
    add(Bits().put("1110").diff(7).length(2).put("111111"), 4, 1, "sample 3: no step has this prefix in state 4", 6);
    add(Bits().put("110").length(300), 256, 1, "a run of 300 or more samples runs past the row (256 left)");
    add(Bits(), 0, 1, "band of 0 x 1 samples");
    for (const Case &c : cases) {
        std::vector<uint8_t> samples;
        const QString error =
            decodePredictiveBand(c.bits.out.data(), qsizetype(c.bits.out.size()), {c.width, c.rows, 1, c.literalBits}, &samples);
        EXPECT_TRUE(error.contains(QLatin1String(c.expected)))
            << "expected: " << c.expected << "\n     got: " << error.toStdString();
    }
}
