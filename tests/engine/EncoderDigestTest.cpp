// Every landed encoder prints the same fixed pages into the same bytes: the
// SHA-256 of each stream is compared with the one recorded when the stream
// was last known to be right. A change to an encoder's output shows here
// first; decode it with the language's decoder before recording a new digest.
#include "escpr/FakePrinter.h"

#include "engine/encoders/cpdl/PrinterCPDLPage.h"
#include "engine/encoders/escp/PrinterEscp.h"
#include "engine/encoders/escp2/PrinterEscp2.h"
#include "engine/encoders/escpage/PrinterEscpage.h"
#include "engine/encoders/escpage/PrinterEscpageColor.h"
#include "engine/encoders/escpages/PrinterEscpageS.h"
#include "engine/encoders/escpr/PrinterEscpr.h"
#include "engine/encoders/lips/PrinterLips.h"
#include "engine/encoders/mprint/PrinterMPrint.h"
#include "engine/encoders/pcl/PrinterPCL.h"
#include "engine/encoders/pcl/PrinterPCLGray.h"
#include "engine/encoders/pcl3gui/PrinterPCL3GUI.h"
#include "engine/encoders/postscript/PrinterPostscript.h"
#include "engine/encoders/escpr/Escpr.h"
#include "engine/encoders/escpr/EscprInternal.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <functional>
#include <memory>

using namespace tw;
using namespace tw::test;

namespace {

// A transport that keeps the bytes.
class KeepingSender : public Sender {
public:
    // Reports the full length as taken, so the encoder sees no short write from this transport and
    // goes on to the end of its job.
    long send(const uint8_t *bytes, size_t length) override
    {
        // The explicit length matters: printer data may hold zero bytes, and an append of a plain
        // C string would stop at the first one.
        kept.append(reinterpret_cast<const char *>(bytes), qsizetype(length));
        return long(length);
    }
    // Everything sent, joined in call order. The digest therefore depends on the bytes alone and
    // not on how an encoder splits them over its send() calls.
    QByteArray kept;
};

// A page of solid fills (no anti-aliasing, so every pixel is fixed): white
// bands at the top, a speckled block that defeats run-length and delta-row
// shortcuts, grey and colour blocks, two picture rectangles for the sepia
// effect, and a height that leaves a short last band for every band size.
class FixedPage : public oKarunDraw {
public:
    // y grows upwards from the bottom edge. On a 700 x 1000 page the first picture covers x 30 to
    // 230 and y 580 to 730, the second x 440 to 660 and y 90 to 390. The fixed offsets assume a
    // page taller than 420 and wider than 260.
    FixedPage(int width, int height, int pages) : m_pages(pages)
    {
        setContentRect(CGRectMake(0, 0, float(width), float(height)));
        m_images = {CGRectMake(30, float(height) - 420, 200, 150), CGRectMake(float(width) - 260, 90, 220, 300)};
        // The rectangles go over as a bare pointer with a separate count, so m_images is filled
        // first and left alone afterwards; a later resize could move its storage.
        setDrawImageRectArray(m_images.data());
        setDrawImageCount(unsigned(m_images.size()));
    }
    // Starts the count again, so the same page source can be run for another job.
    void beginJob() override { m_page = 0; }
    void endPage() override { ++m_page; }
    // m_page has already been raised by endPage() when this is asked: with two pages it is false
    // after the first (1 >= 2) and true after the second.
    bool isEndPage() override { return m_page >= m_pages; }
    // The total of pages in the source, not the page being drawn.
    unsigned pageNumber() override { return unsigned(m_pages); }

    DrawCallback callback()
    {
        // The callback holds a bare pointer to this page source, which has to outlive every use of
        // it.
        return [this](CGContext &c) { draw(c); };
    }

private:
    // The drawing follows from the page size and m_page alone, and the seed starts afresh on each
    // call. An encoder that calls back once for each band therefore gets matching pieces of one
    // and the same page.
    void draw(CGContext &c)
    {
        const float w = contentRect().size.width, h = contentRect().size.height;
        c.setShouldAntialias(false);
        c.setFillColor(1, 1);
        // The whole page is painted white first, so the parts no later fill reaches have a known
        // colour as well.
        c.fillRect(CGRectMake(0, 0, w, h));
        // Speckles: 12 x 12 cells of pseudo-random colours below the white top bands.
        uint32_t seed = 12345u + uint32_t(m_page);
        // On a 1000 high page the rows run from y 700 down to 520, so the block covers 520 to 712
        // and leaves 288 white rows above it. A width of 700 gives 58 cells, 696 pixels, and a
        // white strip of 4 at the right edge.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < int(w) / 12; ++x) {
                // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same
                // on every platform. The colours come from bits 8 to 31, because the lowest bits
                // of such a generator repeat after short periods.
                seed = seed * 1103515245u + 12345u;
                const float r = float((seed >> 8) & 255) / 255, g = float((seed >> 16) & 255) / 255,
                            b = float((seed >> 24) & 255) / 255;
                c.setFillColor(r, g, b, 1);
                c.fillRect(CGRectMake(float(x * 12), h - 300 - float(y * 12), 12, 12));
            }
        // Green rises with the page, 0.2 on the first and 0.5 on the second. Together with the
        // seed this makes the pages differ, so one printed twice or in the wrong order changes the
        // digest.
        c.setFillColor(0.9f, 0.2f + 0.3f * float(m_page), 0.1f, 1);
        c.fillRect(m_images[0]);
        c.setFillColor(0.1f, 0.5f, 0.8f, 1);
        c.fillRect(m_images[1]);
        c.setFillColor(0.4f, 1);
        // A flat grey bar, y 430 to 490 on a 1000 high page: it lies clear of the speckles above
        // and the second picture below, so it gives long even runs.
        c.fillRect(CGRectMake(40, h / 2 - 70, w - 80, 60));
        c.setFillColor(0, 1);
        // Black down to the bottom edge puts ink into the short last band, so losing that band
        // cannot pass for a blank end of page.
        c.fillRect(CGRectMake(0, 0, w, 5)); // the page's last rows
    }

    int m_pages;
    // Pages finished so far, which is also the zero-based index of the page being drawn.
    int m_page = 0;
    // draw() fills entries 0 and 1 by index, so the order and the count of two are fixed.
    std::vector<CGRect> m_images;
};

// The defaults describe a plain grey job at 300 dpi; a test case changes only the fields in which
// it differs.
struct Settings {
    bool color = false;
    int effect = 0;
    unsigned mode = 0;
    unsigned orientation = 0;
    unsigned paperCode = 0;
    int resolution = 300;
    // The settings whose names end in PlacedByCaller use 0 here; all the others keep 1.
    int tidewrenMode = 1;
};

// Runs a whole job of the encoder over the page source.
int printJob(Printer &encoder, FixedPage &page, const Settings &s)
{
    // All settings go in before printerBeginJob(), so the encoder has them by the time it starts
    // its stream.
    encoder.setColor(s.color);
    encoder.setEfect(s.effect);
    encoder.setMode(s.mode);
    encoder.setOrientation(s.orientation);
    encoder.setPaperCode(s.paperCode);
    encoder.setResolution(s.resolution);
    encoder.setTidewrenMode(s.tidewrenMode);
    // Layout, quality and copies are the same for every case, so they are fixed here and not part
    // of Settings. The recorded digests were taken with these values.
    encoder.setLayout(2);
    encoder.setQuality(1);
    encoder.setCopies(1);
    page.beginJob();
    int result = encoder.printerBeginJob();
    // Any result other than 0 ends the loop and is passed on unchanged. The page check stands at
    // the bottom, so one page is always tried once the job has begun.
    while (result == 0) {
        result = encoder.printerBeginPage();
        if (result == 0)
            result = encoder.printerSendImage(&page, page.callback());
        if (result == 0) {
            // The source counts the page before the encoder closes it, so during printerEndPage()
            // isEndPage() already tells whether another page follows.
            page.endPage();
            result = encoder.printerEndPage();
        }
        if (page.isEndPage())
            break;
    }
    // The job is closed only if every page went well; after a failure the first bad result is
    // returned and printerEndJob() is not called.
    return result != 0 ? result : encoder.printerEndJob();
}

// 64 lower-case hex digits, the same form as the digests recorded in the table.
QByteArray sha256(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

template <class Encoder>
QByteArray streamDigest(int width, int height, int pages, const Settings &s, const std::function<void(Encoder &)> &configure = {})
{
    // Declared before the encoder, which holds a pointer to it, so that it is destroyed after the
    // encoder.
    KeepingSender sender;
    Encoder encoder(&sender);
    // Runs before printJob(), whose setters come later: a configure function should set only what
    // Settings does not cover. The default argument is an empty function and is skipped.
    if (configure)
        configure(encoder);
    FixedPage page(width, height, pages);
    EXPECT_EQ(printJob(encoder, page, s), 0);
    // A floor on the size gives a stream that stopped early a failure of its own, beside the
    // digest that would only say the bytes differ.
    EXPECT_GT(sender.kept.size(), 1000);
    // Hashed while the encoder still exists, so anything its destructor might send is not part of
    // this digest.
    return sha256(sender.kept);
}

// The ink-jet job's time stamp ("TI" and seven bytes) zeroed, so that the
// stream does not depend on the clock.
QByteArray withoutTimeStamp(QByteArray stream)
{
    // The length 5 is given because the pattern ends in zero bytes, which a plain C string would
    // lose.
    const int at = int(stream.indexOf(QByteArray("TI\x08\x00\x00", 5)));
    // Skips the five matched bytes and overwrites the next seven with as many zeros, so the stream
    // keeps its length. Without a match the stream comes back as it was, and the digest would then
    // show the difference.
    if (at >= 0)
        stream.replace(at + 5, 7, QByteArray(7, '\0'));
    return stream;
}

QByteArray escprDigest(int width, int height, Settings s)
{
    // s is a copy, so the paper code set here does not reach the settings shared by the other
    // cases.
    s.paperCode = 14; // 681 x 1135 printable
    // This encoder's bytes are collected by a listening fake printer instead of a KeepingSender,
    // so the job runs over a real connection to printer.port().
    FakePrinter printer(FakePrinter::Mode::Raw, 9100);
    Sender sender;
    sender.setAddress(QString::fromLatin1(printer.address()));
    sender.setPort(printer.port());
    // Each call makes its own fake printer, so the probe port is set again from it before the
    // encoder is created.
    escpr::portTimeouts().probePort = printer.port();
    QByteArray capture;
    {
        // The inner scope ends the encoder's life before the capture is read, so whatever it still
        // does on destruction has happened by then.
        PrinterEscpr encoder(&sender);
        FixedPage page(width, height, 2);
        EXPECT_EQ(printJob(encoder, page, s), 0);
    }
    capture = printer.lastCapture(2);
    EXPECT_GT(capture.size(), 1000);
    return sha256(withoutTimeStamp(capture));
}

} // namespace

// A mismatch means that the output changed, not necessarily that it is wrong. All cases print two
// pages, 700 x 1000 or, for ESC/P-R, 681 x 1000.
TEST(EncoderDigest, StreamsStayTheSame)
{
    struct Case {
        const char *name;
        // Kept as a function, so that a stream is produced only when the loop reaches its case and
        // the failure can be reported under its name.
        std::function<QByteArray()> digest;
        const char *expected;
    };
    Settings grey, colour, sepia, greyMode1, colourLandscape, sepiaPlacedByCaller;
    colour.color = true;
    sepia.color = true;
    sepia.effect = 1;
    greyMode1.mode = 1;
    greyMode1.paperCode = 1;
    colourLandscape.color = true;
    colourLandscape.orientation = 1;
    // Copied after sepia has received its colour and effect; taken any earlier it would be a grey
    // job.
    sepiaPlacedByCaller = sepia;
    sepiaPlacedByCaller.tidewrenMode = 0;
    sepiaPlacedByCaller.paperCode = 7;
    sepiaPlacedByCaller.orientation = 1;
    Settings colourLandscapeSepia = sepia;
    colourLandscapeSepia.orientation = 1;
    Settings greyMode1PlacedByCaller = greyMode1;
    greyMode1PlacedByCaller.tidewrenMode = 0;

    // The job identifier of CPDL/Page from a fixed address and time.
    const std::function<void(PrinterCPDLPage &)> fixedIdentity = [](PrinterCPDLPage &p) {
        p.setAddressSource([] { return QStringLiteral("192.168.0.7"); });
        p.setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8)); });
    };

    // The host-based page printers: a model name, and duplex for a back side
    // printed turned.
    const auto escpageS = [](bool duplex) {
        // The inner function captures duplex by value, because it runs inside streamDigest(), long
        // after this outer call has returned.
        return std::function<void(PrinterEscpageS &)>([duplex](PrinterEscpageS &p) {
            p.setModelName(QStringLiteral("EPSON LP-V500"));
            p.setDuplex(duplex);
        });
    };

    // The lambdas refer to the settings above by reference and call for them only in the loop
    // below, so the settings must not be changed after this point.
    const Case cases[] = {
        {"ESC/Page-S colour", [&] { return streamDigest<PrinterEscpageS>(700, 1000, 2, colour, escpageS(false)); },
         "2cac042e4bcec47d1f6251eeeb5d7131129234b0f652c0761468e7be4e1cbee6"},
        {"ESC/Page-S grey", [&] { return streamDigest<PrinterEscpageS>(700, 1000, 2, grey, escpageS(false)); },
         "d458e8e7edd9cf833ca6b12c0b5b7a212f897479d09b1f364d040244ec7148e8"},
        {"ESC/Page-S colour, duplex (back side turned)",
         [&] { return streamDigest<PrinterEscpageS>(700, 1000, 2, colour, escpageS(true)); },
         "6b24f512b06f6dfaf086b5766da8bf968a51d95b25ff15178679ffec890a4e53"},
        {"ESC/Page-S grey, duplex (back side turned)",
         [&] { return streamDigest<PrinterEscpageS>(700, 1000, 2, grey, escpageS(true)); },
         "4b105ea38bcf7168748ccf1bfd78a18415681bb31db44ab8b35e990696116911"},
        {"ESC/Page-S colour, landscape strips",
         [&] { return streamDigest<PrinterEscpageS>(700, 1000, 2, colourLandscape, escpageS(false)); },
         "99eec33ed31b64f19ccc8cee6eef61e1c4192ce90ea003dd60d692644860485b"},
        {"ESC/Page grey", [&] { return streamDigest<PrinterEscpage>(700, 1000, 2, grey); },
         "265143422ef0355acb92ebd7e458cf9791dba087057c690595f3a894e013a205"},
        {"ESC/Page grey, print mode 1, placed by the caller",
         [&] { return streamDigest<PrinterEscpage>(700, 1000, 2, greyMode1PlacedByCaller); },
         "3cd5617f7cbcb5ffc1b5ff3a1da11447f9d47c840934a1518cbb549544c1733b"},
        {"ESC/Page-Color colour", [&] { return streamDigest<PrinterEscpageColor>(700, 1000, 2, colour); },
         "760cf26550fb96ab53a386dd79e466aa092394178aaa8d7a4f092c9b40876d34"},
        {"ESC/Page-Color sepia, landscape", [&] { return streamDigest<PrinterEscpageColor>(700, 1000, 2, sepiaPlacedByCaller); },
         "b037ea9482d579f4a5d4d70f1141e0e0d4fd1272939ec8d8f453f4b71dee8cd5"},
        {"CPDL/Page grey", [&] { return streamDigest<PrinterCPDLPage>(700, 1000, 2, grey, fixedIdentity); },
         "748ff07f21d1a5a3bdc473dc6cee73e6fb03cb74e2442a157c966e91ecad4c31"},
        {"CPDL/Page sepia", [&] { return streamDigest<PrinterCPDLPage>(700, 1000, 2, sepia, fixedIdentity); },
         "4744e1e09233297652c94270f4a64e72c26ab6899218b33222b74c9e8f3623c5"},
        {"PostScript grey", [&] { return streamDigest<PrinterPostscript>(700, 1000, 2, grey); },
         "a3ce8458da150c781f2cb3597d02f802e13c540320d5a65d42a86d498d551875"},
        {"PostScript colour", [&] { return streamDigest<PrinterPostscript>(700, 1000, 2, colour); },
         "44eeb9dc860346f0ddfb7eae4869727610530bed66ff9f369e44cb7bcee07eaa"},
        {"PostScript sepia, placed by the caller",
         [&] { return streamDigest<PrinterPostscript>(700, 1000, 2, sepiaPlacedByCaller); },
         "98fd41c6e733a6c7fab8f5d9326ea706f1bb732065ecb65eeb83c1773f555b4b"},
        {"PCL colour", [&] { return streamDigest<PrinterPCL>(700, 1000, 2, colour); },
         "977fd0ab02ada511668e522c155c331c142b1d29f45ce55271cdf89b1e5a6a96"},
        {"PCL sepia, placed by the caller", [&] { return streamDigest<PrinterPCL>(700, 1000, 2, sepiaPlacedByCaller); },
         "4918bc72dede5c1d5fb78579a339a65bff157af61524685fecc92262076f52ad"},
        {"PCL grey", [&] { return streamDigest<PrinterPCLGray>(700, 1000, 2, grey); },
         "c4d743ea36e39e931a46d5fa051847be8e0bcbb9796bf109728017b2209d1ae5"},
        {"PCL grey, print mode 1", [&] { return streamDigest<PrinterPCLGray>(700, 1000, 2, greyMode1); },
         "e4abba529ffcf4828abd5622630903fb84d108d17e6f749b3f53d2d06942f7ba"},
        {"LIPS grey", [&] { return streamDigest<PrinterLips>(700, 1000, 2, grey); },
         "685ef7b43d16f05cdf7f6d3a404ef2e2c336a5f7a507a94cd38365af441bac05"},
        {"LIPS grey, print mode 1", [&] { return streamDigest<PrinterLips>(700, 1000, 2, greyMode1); },
         "c1ddc3d1ef34376fd803208f7d525feaa9efc7ea067c256b37e0e5958d4d5b12"},
        {"LIPS colour", [&] { return streamDigest<PrinterLipsColor>(700, 1000, 2, colour); },
         "dc7325f85a6c724619e9ba1cba8e92f79093db24e6d25d326e81a8194956955d"},
        {"LIPS sepia", [&] { return streamDigest<PrinterLipsColor>(700, 1000, 2, sepia); },
         "981c8588a4fd4970330a277dacb440d229305e246ba797f451e27346e872678d"},
        {"ESC/P2 colour", [&] { return streamDigest<PrinterEscp2>(700, 1000, 2, colour); },
         "7afaf26b9729338eeb90836306bb0a7364faaa934270175f3aeea3e4ae870f74"},
        {"ESC/P2 black, print mode 1", [&] { return streamDigest<PrinterEscp2>(700, 1000, 2, greyMode1); },
         "06bbf9557697afc5c5deebd953668648b8a172327588c89e82bcd64f8c6037f2"},
        {"ESC/P2 sepia, landscape, placed by the caller",
         [&] { return streamDigest<PrinterEscp2>(700, 1000, 2, sepiaPlacedByCaller); },
         "9bce0e42c19c2b97716a6edd10132992756b5fe663e26b39ba797fcc3cc9acf9"},
        {"ESC/P colour", [&] { return streamDigest<PrinterEscp>(700, 1000, 2, colour); },
         "a84c02d8075da51e0d0d9e225201e0b5e8f4ba2746cf68e6b00c933b18287996"},
        {"ESC/P black", [&] { return streamDigest<PrinterEscp>(700, 1000, 2, grey); },
         "3e3c513bdee92f3a1305268b7d49db1d9bcfe15b425f53cb6d1b6371f2ad2412"},
        {"ESC/P sepia, landscape", [&] { return streamDigest<PrinterEscp>(700, 1000, 2, colourLandscapeSepia); },
         "9a7f7930c57e02de17fe09ec138d1b35dba07f742d52e9590d33d90a59272632"},
        {"ESC/P-R colour", [&] { return escprDigest(681, 1000, colour); },
         "a64fa38a5c5409ba8ea9b33db3f696be4b287852c810c16ad883d32bd2bb22dd"},
        {"ESC/P-R grey", [&] { return escprDigest(681, 1000, grey); },
         "b3c9e82505fb9e02370167a7c1a06b6db72b06b6d8059c0abb7ee727aa522ce8"},
        {"ESC/P-R sepia", [&] { return escprDigest(681, 1000, sepia); },
         "1a4993a56da0c3b67477329ff198e3b58536d9d17b5cd9eecaf535b8060ed86e"},
        {"ESC/P-R landscape strips", [&] { return escprDigest(681, 1000, colourLandscape); },
         "db3da5240c702bc2e6b92d1438f4f06a53b7b4bc6ea899ca2b378bcf4b2d1d5a"},
        {"PCL3GUI colour", [&] { return streamDigest<PrinterPCL3GUI>(700, 1000, 2, colour); },
         "f35598c716407f6e0ac59a72cd8f0589763aac767b6f283bef56568efe25185e"},
        {"PCL3GUI sepia, landscape strips", [&] { return streamDigest<PrinterPCL3GUI>(700, 1000, 2, sepiaPlacedByCaller); },
         "6ff9459aad4043c94e8ac5916dee61baeca86a4055ae80ba65a162405ad7fdf2"},
        {"MPrint grey", [&] { return streamDigest<PrinterMPrint>(700, 1000, 2, grey); },
         "484d82a630afa233ac51ffa14baef31ddf8e4a39441151616a6ccc7c8d68613e"},
        {"MPrint landscape strips", [&] { return streamDigest<PrinterMPrint>(700, 1000, 2, colourLandscape); },
         "998ce03569933055ec1fb3b0a1732ec08679b8cdec58c05d8a3b6ed278f6fc36"},
    };
    // EXPECT and not ASSERT, so one changed encoder does not hide the others. Both sides are
    // compared as std::string, which prints the new digest readably for recording.
    for (const Case &c : cases)
        EXPECT_EQ(c.digest().toStdString(), std::string(c.expected)) << c.name;
}
