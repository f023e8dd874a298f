#pragma once
// PostScript printers (KindPostScript, also when no kind is given): each page goes
// out as a column of 64-row image bands at 300 dots per inch, grey or RGB,
// each band run-length encoded when that is shorter and always in ASCII85.
// A page the page source turns (isRotate) is drawn with its sides exchanged
// and printed a quarter turn clockwise, in the place of the unturned page.
// Sepia tones what lies inside the image rectangles as the page source left
// them after drawing each band.
#include "engine/raster/RasterBandPrinter.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace tw {

class PrinterPostscript : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    int printerBeginJob() override;
    int printerBeginPage() override { return 0; }
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
    int printerEndPage() override;
    int printerEndJob() override { return 0; }

    int printerSendImageMono(oKarunDraw *source, const DrawCallback &callback);
    int printerSendImageColor(oKarunDraw *source, const DrawCallback &callback);

    int send(const void *bytes, size_t length) { return sendBytes(bytes, length); }
    // Two uppercase hexadecimal digits a byte; answers 2 x length.
    static size_t encode(const uint8_t *in, uint8_t *out, size_t length) { return hexAsciiencode(in, out, length); }
    static size_t hexAsciiencode(const uint8_t *in, uint8_t *out, size_t length);

    // The RunLengthDecode form of the bytes, end mark included; with a null
    // output only the size is computed.
    static size_t runLengthEncode(const uint8_t *in, size_t length, uint8_t *out);
    static size_t runLengthWorstCase(size_t length) { return length + length / 128 + 2; }
    // The ASCII85Decode form (without the "~>" end), a line feed after every
    // 80 characters.
    static size_t ascii85Encode(const uint8_t *in, size_t length, uint8_t *out);
    static size_t ascii85WorstCase(size_t length);

    // Page-size name and size in points for a paper code (A4 for unknown codes).
    struct Paper {
        const char *name;
        float width, height;
    };
    static Paper paperForCode(unsigned code);

private:
    // A lane's buffers, kept from band to band and page to page: the band's
    // bytes, their run-length form, the text sent and a row's sepia mask.
    struct BandBuffers {
        std::unique_ptr<uint8_t[]> copy, rle, text, mask;
        size_t capacity = 0, maskCapacity = 0;
        size_t textLength = 0; // of this band's text
        bool runLength = false; // whether the text holds the run-length form
        // Codes the band's `length` bytes of copy into text.
        void code(size_t length);
    };
    bool reserveBandBuffers(int lanes, size_t bandBytes, int width);
    int sendImage(oKarunDraw *source, const DrawCallback &callback, bool color);
    int sendBandImage(const BandBuffers &band, int width, int rowsLeft, bool color);

    std::vector<BandBuffers> m_bandBuffers;
};

} // namespace tw
