// The ESC/Page reader on hand-built streams: the EJL header and trailer,
// grey and coded colour bands with their positions, the CPDL control layer
// with its page fields and inverted or RGB bands, white pages, and the
// rejection of what it does not understand.
#include "escpage/EscPageDecoder.h"

#include "common/TestStreams.h"

#include <gtest/gtest.h>

using namespace tw::decoders;
using namespace tw::decoders::test;

namespace {

// The GS byte is added here, so callers pass only parameters, letters and the final; the rejection
// cases meet it again as \x1d in the error text.
QByteArray gs(const QByteArray &text) { return "\x1d" + text; }
// With the default line end this is 9 bytes: 2 of mode switch, 5 of "@EJL " and 2 of CR LF. The
// LA=PCL rejection case relies on that for its offset 9. The CPDL helpers pass a bare LF, so both
// line ends get read.
QByteArray ejl(const char *lineEnd = "\r\n") { return QByteArray("\x1b\x01@EJL ") + lineEnd; }

// Leaves the reader in ESC/Page mode with 300 dpi set and no position yet. Only the EN line
// depends on colour; the SE line names ESC/PAGE in both forms. The 8 in "8;1ccr{E" has to match
// the eight bytes appended after it, because the reader finds the next GS by that count.
QByteArray header(bool colour)
{
    const QByteArray language = colour ? "ESC/PAGE-COLOR" : "ESC/PAGE";
    return ejl() + "@EJL SJ ID=\"1\"\r\n" + "@EJL SE LA=ESC/PAGE\r\n" + "@EJL SET OR=PO PS=A4 PK=NM DX=OFF\r\n" +
        "@EJL EN LA=" + language + "\r\n" + gs("rhE") + gs("0;0.24muE") + gs("0;300;300drE") + gs("8;1ccr{E") +
        bytes({0, 0, 0x28, 0x28, 0x3C, 0x3C, 0x64, 0x64}) + gs("1cmE");
}
// The closing ESC 01 enters EJL once more without a line, so it adds nothing to the recorded EJL
// lines.
QByteArray trailer() { return gs("rhE") + ejl() + "@EJL EJ\r\n" + "\x1b\x01"; }

QByteArray position(int x, int y) { return gs(number(x) + "X") + gs(number(y) + "Y"); }
// The byte count sent is that of the data, not w x h, so a test can pass data of the wrong length
// and provoke the size check, as the 2 x 2 band with 3 bytes does.
QByteArray greyBand(int w, int h, const QByteArray &data)
{
    const QByteArray size = number(w) + ";" + number(h) + ";";
    return gs("1;1;1;0;10;" + size + size + "0scrI") + gs(number(data.size()) + ";" + number(h) + "cu{I") + data + gs("ecrI");
}
// The announced count is the coded length, which has no fixed relation to w x h x 3.
QByteArray colourBand(int w, int h, const QByteArray &coded)
{
    const QByteArray size = number(w) + ";" + number(h) + ";";
    return gs("2;102;0;30;" + size + size + "0scrI") + gs(number(coded.size()) + ";" + number(h) + "cr{I") + coded + gs("ecrI");
}

// A 2 x 1 colour band: R a literal 10, 20; G one run of 255 to the row's
// end; B a cache run of 0 to the row's end.
const QByteArray codedBand = bytes({0x6F, 0x3A, 0x05, 0xFB, 0x01, 0xFD, 0x00});

// Built from byte lists because the switches contain zero bytes, at which a QByteArray made from a
// plain string literal would end.
const QByteArray switchA = bytes({0x1b, 'z', 0x00, 0x80});
const QByteArray switchB = bytes({0x1b, 'z', 0x00, 0x01});
const QByteArray switchC = bytes({0x1b, 'z', 0xB0, 0x00});
const QByteArray leadIn = bytes({0x1b, 'z', 0xD0, 0x01});

// Has to begin with switchA, since CPDL switches are accepted only in a stream that starts with
// one. It moves between control commands and ESC/Page twice and ends in control mode. "Ip16*" is
// followed by exactly 16 characters, the three trailing spaces included.
QByteArray cpdlHeader()
{
    return switchA + leadIn + "Ii*Ie*" + "Ip16*" + "tidewren test   " + "Il0,0*" + switchB + ejl("\n") + "@EJL SE LA=ESC/PAGE\n" +
        "@EJL SET  EC=ON PS=A4 OR=PO ##RZ=ON ##FL=HF\n" + "@EJL EN LA=ESC/PAGE\n" + gs("rhE") + leadIn + "Ga,2*" + switchB +
        gs("0;300;300drE") + gs("14psE") + leadIn + "Ch,0,0*";
}
// The field after "Ie32,21*" is 2 + 18 + 6 + 6 = 32 bytes, so the page number must stay padded to
// six digits: page 2 gives "000002". The bands are control commands and come before switchB; the
// form feed belongs to ESC/Page and comes after it.
QByteArray cpdlPage(int page, const QByteArray &bands)
{
    return leadIn + "Ie32,21*" + "e-C0A8000100!\"#$0ABC-00001" + QByteArray::number(page).rightJustified(6, '0') + bands +
        switchB + "\x0c";
}
// Returns to EJL before switchC, the job-end switch without which a CPDL stream is rejected.
// "Ip0*" announces no data, so "Ij*" follows it directly.
QByteArray cpdlTrailer() { return leadIn + "Im*Ip0*Ij*" + switchB + gs("rhE") + ejl("\n") + ejl("\n") + switchC; }

// Uses EXPECT_TRUE because gtest's fatal assertions need a function returning void. After a
// failure the caller gets an empty job, so tests check the page count with ASSERT_EQ before
// indexing pages.
EscPageJob decodeOk(const QByteArray &stream)
{
    QString error;
    std::optional<EscPageJob> job = decodeEscPage(stream, &error);
    EXPECT_TRUE(job.has_value()) << error.toStdString();
    return job.value_or(EscPageJob{});
}

} // namespace

TEST(EscPageDecoder, GreyBandsBehindTheEjlHeader)
{
    // Two bands of 3 x 2 at (10, 20) and (10, 22), then a white page.
    const QByteArray stream = header(false) + position(10, 20) + greyBand(3, 2, bytes({0, 1, 2, 3, 4, 5})) + position(10, 22) +
        greyBand(3, 2, bytes({6, 7, 8, 255, 255, 255})) + "\x0c" + "\x0c" + trailer();
    const EscPageJob job = decodeOk(stream);
    EXPECT_FALSE(job.cpdl);
    EXPECT_EQ(job.language, "ESC/PAGE");
    // Lines are kept without their CR LF but with the trailing space of "@EJL ", which appears
    // once from the header and once from the trailer.
    EXPECT_EQ(job.ejl,
              (QByteArrayList{"@EJL ", "@EJL SJ ID=\"1\"", "@EJL SE LA=ESC/PAGE", "@EJL SET OR=PO PS=A4 PK=NM DX=OFF",
                              "@EJL EN LA=ESC/PAGE", "@EJL ", "@EJL EJ"}));
    ASSERT_EQ(job.set.size(), 4);
    EXPECT_EQ(job.set[1], (QPair<QByteArray, QByteArray>("PS", "A4")));
    // Set-up commands only: positions, band commands and form feeds are absent. The ccr{E entry
    // includes its data bytes, and the second rhE comes from the trailer.
    EXPECT_EQ(job.commands,
              (QByteArrayList{"rhE", "0;0.24muE", "0;300;300drE", "8;1ccr{E" + bytes({0, 0, 0x28, 0x28, 0x3C, 0x3C, 0x64, 0x64}),
                              "1cmE", "rhE"}));
    // Each form feed ends a page, so the second one, sent straight after the first, yields a page
    // without bands.
    ASSERT_EQ(job.pages.size(), 2u);
    const EscPagePage &page = job.pages[0];
    EXPECT_EQ(page.resolution, 300);
    EXPECT_EQ(page.channels, 1);
    ASSERT_EQ(page.bands.size(), 2u);
    EXPECT_EQ(page.bands[1].y, 22);
    EXPECT_EQ(page.bands[1].dataBytes, 6);
    EXPECT_FALSE(page.bands[1].colour);
    // The crop of four rows spans both bands: rows 20 and 21 come from the first, 22 and 23 from
    // the second.
    EXPECT_EQ(page.crop(10, 20, 3, 4), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 255, 255, 255}));
    // One dot left of the band nothing was painted, and the canvas reads as white.
    EXPECT_EQ(page.at(9, 20), 255);
    EXPECT_TRUE(job.pages[1].bands.empty());
    EXPECT_TRUE(job.pages[1].isBlank());
    EXPECT_EQ(job.pages[1].number, 2);
}

TEST(EscPageDecoder, CodedColourBands)
{
    // Negative coordinates must survive parsing and cropping, hence the position left of and above
    // the origin.
    const QByteArray stream = header(true) + position(-60, -60) + colourBand(2, 1, codedBand) + "\x0c" + trailer();
    const EscPageJob job = decodeOk(stream);
    EXPECT_EQ(job.language, "ESC/PAGE-COLOR");
    ASSERT_EQ(job.pages.size(), 1u);
    const EscPagePage &page = job.pages[0];
    EXPECT_EQ(page.channels, 3);
    ASSERT_EQ(page.bands.size(), 1u);
    EXPECT_TRUE(page.bands[0].colour);
    EXPECT_EQ(page.bands[0].x, -60);
    // The coded size, not the 2 x 1 x 3 = 6 bytes it unpacks to.
    EXPECT_EQ(page.bands[0].dataBytes, 7);
    // The code sends the row component by component, R 10 20, G 255 255, B 0 0; the raster
    // interleaves them by dot.
    EXPECT_EQ(page.crop(-60, -60, 2, 1), (std::vector<uint8_t>{10, 255, 0, 20, 255, 0}));
}

TEST(EscPageDecoder, CpdlLayerWithInvertedGreyAndRgbBands)
{
    // Page 1: a grey band of 2 x 2 at row 5 (120/7200 inch), bytes counting
    // ink; page 2: an RGB band of 1 x 1 at row 0.
    const QByteArray grey = "Cq4,0,0,120,48,48,2,2*" + bytes({255, 0, 0, 1});
    // 24 units for 1 dot is the same 7200 / 24 = 300 dpi as the grey band's 48 units for 2 dots,
    // and 120 / 24 puts that band at row 5.
    const QByteArray rgb = "Ck3,0,0,0,24,24,1,1*" + bytes({1, 2, 3});
    const QByteArray stream = cpdlHeader() + cpdlPage(1, grey) + cpdlPage(2, rgb) + cpdlTrailer();
    const EscPageJob job = decodeOk(stream);
    EXPECT_TRUE(job.cpdl);
    // The two lead-ins in a row are the end of cpdlHeader() and the start of the first cpdlPage():
    // a switch to the mode already active is accepted and still recorded.
    EXPECT_EQ(
        job.switches,
        (QByteArrayList{"A", "lead-in", "B", "lead-in", "B", "lead-in", "lead-in", "B", "lead-in", "B", "lead-in", "B", "C"}));
    EXPECT_EQ(job.control.first(), "Ii*");
    EXPECT_EQ(job.control[2], "Ip16*tidewren test   ");
    EXPECT_TRUE(job.control.contains("Ga,2*"));
    EXPECT_EQ(job.control.last(), "Ij*");
    EXPECT_EQ(job.jobControlData, "C0A8000100!\"#$0ABC");
    EXPECT_EQ(job.set.last(), (QPair<QByteArray, QByteArray>("##FL", "HF")));
    EXPECT_EQ(job.commands, (QByteArrayList{"rhE", "0;300;300drE", "14psE", "rhE"}));
    ASSERT_EQ(job.pages.size(), 2u);
    EXPECT_EQ(job.pages[0].pageField, 1);
    EXPECT_EQ(job.pages[1].pageField, 2);
    EXPECT_EQ(job.pages[0].resolution, 300);
    // Each grey byte v becomes 255 - v, so 255, 0, 0, 1 turn into 0, 255, 255, 254. The RGB band
    // below is stored unchanged.
    EXPECT_EQ(job.pages[0].crop(0, 5, 2, 2), (std::vector<uint8_t>{0, 255, 255, 254}));
    EXPECT_EQ(job.pages[0].bands[0].y, 5);
    EXPECT_EQ(job.pages[1].channels, 3);
    EXPECT_EQ(job.pages[1].crop(0, 0, 1, 1), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(EscPageDecoder, RejectsWhatItDoesNotUnderstand)
{
    const QByteArray h = header(false);
    // Offset of whatever a case appends to the header, for errors that must name the start of the
    // failing command.
    const qsizetype at = h.size();
    // Has a position set, so that band cases get past the check for GS X and GS Y and reach the
    // fault they are about.
    const QByteArray placed = h + position(0, 0);
    const qsizetype bandAt = placed.size();
    const QByteArray c = header(true) + position(0, 0);
    // Ends in control mode, so a case can append a control command directly.
    const QByteArray cpdl = cpdlHeader() + leadIn;
    const qsizetype cpdlAt = cpdl.size();
    // The lambda hides the third, defaulted parameter of decodeEscPage. Expected texts hold the
    // offset and command only in some cases, elsewhere just the reason. Dropping the last byte of
    // codedBand removes the length of B's run. 48 x 50 units for 2 x 2 dots would be 24 units a
    // dot across and 25 down, and a y of 5 is no multiple of 24.
    expectRejected(
        [](const QByteArray &s, QString *e) { return decodeEscPage(s, e); },
        {
            {h + gs("1xyE"), QStringLiteral("offset %1: \\x1d1xyE: command not understood").arg(at)},
            {h + gs("1;2"), QStringLiteral("offset %1: \\x1d1;2: truncated command").arg(at)},
            {h + gs("1;2;"), QStringLiteral("truncated command")},
            {h + gs("1;2;\x01"), QStringLiteral("command without an upper-case final")},
            {h + gs("1;a;2X"), QStringLiteral("command without an upper-case final")},
            {h + gs("1:2X"), QStringLiteral("command without an upper-case final")},
            {h + gs("8;1ccr{E") + "abc", QStringLiteral("offset %1: \\x1d8;1ccr{Eabc: truncated: 8 more bytes needed").arg(at)},
            {h + "A", QStringLiteral("offset %1: A: byte 0x41").arg(at)},
            {h + greyBand(1, 1, "a"),
             QStringLiteral("offset %1: \\x1d1;1;1;0;10;1;1;1;1;0scrI: band before GS X and GS Y").arg(at)},
            {placed + gs("1;1;1;0;11;1;1;1;1;0scrI"), QStringLiteral("band form not understood")},
            {placed + gs("1;1;1;0;10;2;1;1;1;0scrI"), QStringLiteral("band size not understood")},
            {placed + gs("1;1cu{I") + "a", QStringLiteral("offset %1: \\x1d1;1cu{I: band data without GS scrI").arg(bandAt)},
            {placed + greyBand(2, 2, "abc"), QStringLiteral("3 bytes for a band of 2 x 2")},
            {placed + gs("1;1;1;0;10;1;2;1;2;0scrI") + gs("2;1cu{I") + "ab", QStringLiteral("band data for 1 rows, announced 2")},
            {placed + gs("1;1;1;0;10;1;1;1;1;0scrI") + gs("ecrI"), QStringLiteral("end of a band whose data was not sent")},
            {placed + gs("1;1;1;0;10;1;1;1;1;0scrI") + gs("1;1cu{I") + "a" + "\x0c", QStringLiteral("end of page inside a band")},
            {placed + gs("1;1;1;0;10;1;1;1;1;0scrI") + gs("1;1cu{I") + "a" + gs("1cmE"),
             QStringLiteral("set-up command inside a band")},
            {placed + colourBand(2, 1, codedBand), QStringLiteral("colour band in a job that entered ESC/PAGE")},
            {c + colourBand(2, 1, codedBand.left(6)),
             QStringLiteral("row 0, component 2, sample 0: the block ends inside a run length")},
            {c + colourBand(2, 1, codedBand + "x"), QStringLiteral("1 bytes after the band's last row")},
            {c + gs("2;102;0;30;1;1;1;1;0scrI") + gs("1;1cu{I") + "a", QStringLiteral("uncoded data for a colour band")},
            {placed + greyBand(1, 1, "a"), QStringLiteral("the stream ends with a page that was never ended")},
            {placed + greyBand(1, 1, "a") + "\x0c", QStringLiteral("the stream ends outside EJL (ESC 01 missing)")},
            {h + "\x0c" + "\x1b\x01" + "@EJL XX\r\n", QStringLiteral("EJL command not understood")},
            {ejl() + "@EJL EN LA=PCL\r\n", QStringLiteral("offset 9: @EJL EN LA=PCL\\x0d\\x0a: EJL command not understood")},
            {ejl() + "@EJL SET PS\r\n", QStringLiteral("SET item \"PS\" is not KEY=VALUE")},
            {ejl() + "@EJLX\r\n", QStringLiteral("not an EJL line")},
            {ejl() + "@EJL SET" + QByteArray(600, ' '), QStringLiteral("EJL line without LF within 512 bytes")},
            {ejl() + switchB, QStringLiteral("CPDL switch in a stream that did not start with one")},
            {"x", QStringLiteral("offset 0: x: byte 0x78")},
            {cpdl + "Zz*", QStringLiteral("offset %1: Zz*: control command not understood").arg(cpdlAt)},
            {cpdl + "Ie32,21*" + QByteArray(32, 'x'), QStringLiteral("page field not understood")},
            {cpdl + "Ip16*abc", QStringLiteral("truncated: 16 more bytes needed")},
            {cpdl + "Cq4,0,0,0,48,48,2,2*abc", QStringLiteral("truncated: 4 more bytes needed")},
            {cpdl + "Cq3,0,0,0,48,48,2,2*abc", QStringLiteral("3 bytes for a band of 2 x 2")},
            {cpdl + "Cq4,0,0,0,48,50,2,2*abcd", QStringLiteral("band of 48 x 50 units for 2 x 2 dots is not on one dot grid")},
            {cpdl + "Cq4,0,0,5,48,48,2,2*abcd", QStringLiteral("is not on one dot grid")},
            {cpdl + "Cq4,0,0,0,48,48,2*abcd", QStringLiteral("band takes 8 values, the second 0")},
            {cpdl + "Cqx*", QStringLiteral("control command not understood")},
            {cpdl + bytes({0x1b, 'z', 1, 1}), QStringLiteral("CPDL switch not understood")},
            {cpdl + "Ij*", QStringLiteral("the stream ends before the CPDL job-end switch")},
        });
}
