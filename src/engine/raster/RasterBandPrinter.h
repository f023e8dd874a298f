#pragma once
// The band loop shared by the PCL and LIPS raster encoders: bands of 128
// rows (64 in print mode 1) drawn from the top of the page down into one
// bitmap that lives for the page, each handed to the encoder with the number
// of its rows that belong to the page.
#include "engine/raster/BandConversion.h"
#include "engine/raster/Printer.h"
#include "engine/raster/RasterJobSettings.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tw {

class RasterBandPrinter : public Printer {
public:
    using Printer::Printer;

    // The page ends with a form feed.
    int printerEndPage() override;

protected:
    struct Page {
        int width = 0;    // floor of the content width
        int height = 0;   // floor of the content height
        int bandRows = 0;
        // Band k covers page rows from k * bandRows; the last band holds
        // fewer page rows, and a page of whole bands ends with a pass of 0.
        int bandCount() const { return height / bandRows + 1; }
        int pageRows(int band) const
        {
            const int below = bandRows * (band + 1) - height;
            return below > 0 ? bandRows - below : bandRows;
        }
    };
    Page pageOf(const oKarunDraw &source) const;
    RasterJobSettings jobSettings() const;

    // A band drawn and ready to convert: its pixels, its page rows n and the
    // page rows of the bands before it.
    using BandEncoder = std::function<int(const PixelAccess &band, int rows, int firstRow)>;
    // Draws each band of the page into `bitmap` (zero-filled by the caller)
    // and runs `encode` on it, growing `progress` by one band's share.
    // Answers the first non-zero answer of `encode`, or -4 when a bitmap
    // context cannot be made; progress ends at 1.0 on success.
    int runBands(oKarunDraw *source, const DrawCallback &callback, const Page &page, uint8_t *bitmap,
                 PixelFormat format, const BandEncoder &encode);

    // The page source's image rectangles, fetched again after a band's
    // drawing when their count changed, and their spans over one band.
    void takeImageRects(const oKarunDraw &source);
    void refreshImageRects(const oKarunDraw &source);
    const ImageRectSpans &imageSpans(const oKarunDraw &source, int width, int firstRow, int rows);

    // Null when the memory is not there.
    static std::unique_ptr<uint8_t[]> allocate(size_t bytes, bool zeroed);

private:
    const CGRect *m_imageRects = nullptr;
    unsigned m_imageCount = 0;
    ImageRectSpans m_spans;
};

} // namespace tw
