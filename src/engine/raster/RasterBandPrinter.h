#pragma once
// The one band loop of the raster encoders. An encoder describes how its
// page is cut into bands and supplies "convert this band" and "emit this
// band"; the loop owns the drawing bitmap, draws each band from the top of
// the page down (or each quarter-turned strip from the left), keeps the
// band progress, checks cancel after every band, hands on the last short
// band with its true row count and skips white bands where the language
// allows. An encoder whose bands convert independently of each other can
// have several bands converted at once (BandSteps::lanes).
#include "engine/job/PrintResult.h"
#include "engine/raster/BandConversion.h"
#include "engine/raster/Printer.h"
#include "engine/raster/RasterJobSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tw {

class LaneWorkers;

class RasterBandPrinter : public Printer {
public:
    explicit RasterBandPrinter(Sender *sender);
    ~RasterBandPrinter() override;

    // The page ends with a form feed.
    int printerEndPage() override;

    // How a page is cut into bands.
    struct BandGeometry {
        int width = 0; // page columns: floor of the content width
        int height = 0; // page rows: floor of the content height
        int bandSize = 0; // page rows a band, or page columns a strip
        // Vertical strips, each the whole page high, instead of bands.
        bool strips = false;
        PixelFormat format = PixelFormat::RGB32; // of the drawing bitmap
        // A page of whole bands ends with a pass of 0 rows (LIPS and PCL).
        bool endsWithEmptyBand = false;
        // The bitmap is filled white before the last short band is drawn, so
        // that its rows below the page are white (PostScript sends them).
        bool whiteBelowPage = false;
        // The bitmap is filled white before every band is drawn, for pages
        // that do not paint every pixel of it.
        bool whiteEveryBand = false;
        // A white band is not emitted; its finishing step still runs.
        bool skipsWhiteBands = false;
        // The page source draws the page with its sides exchanged: width and
        // height are the drawing's, the content's height and width.
        bool sidesExchanged = false;

        int extent() const { return strips ? width : height; }
        int bandCount() const;
        // Page rows (strip columns) of band k; the last band holds fewer.
        int rowsOf(int band) const;
        int drawWidth() const { return strips ? bandSize : width; }
        int drawHeight() const { return strips ? height : bandSize; }
    };
    // One drawn band, and the printed raster it holds: a band's rows as they
    // are; a quarter-turned strip's columns, each read from the page's
    // bottom row up (printedRow), so that printed row r is page column
    // first + r and its pixel j lies on page row (page height - 1 - j).
    struct Band {
        PixelAccess pixels;
        int index;
        int first; // page row (strip: page column) of its first row
        int rows; // page rows (strip: page columns) it holds
        bool turned = false;
        int lane = 0; // whose buffers the band's convert step uses: 0 .. lanes - 1
        // A grey band's RGB32 drawing (rows of 4 pixels.width() bytes) when
        // its grey is left to packGreyBand (BandSteps::packsGrey); else null.
        const uint8_t *drawn = nullptr;

        int printedWidth() const { return tw::printedWidth(pixels, turned); }
        PixelRun printedRow(int r) const { return tw::printedRow(pixels, turned, r); }
        // The page column and row of pixel j of printed row r.
        int pageColumn(int r, int j) const { return turned ? first + r : j; }
        int pageRow(int r, int j) const { return turned ? pixels.height() - 1 - j : first + r; }
    };

protected:
    // The width and height of the page source's content, bands of bandSize rows.
    static BandGeometry bandGeometry(const oKarunDraw &source, int bandSize, PixelFormat format);

    struct BandSteps {
        std::function<int()> begin; // after the start's cancel check; may be empty
        std::function<void(CGContext &)> place; // the encoder's own transform of each band; may be empty
        std::function<bool(const Band &)> convert; // answers whether the band is white
        std::function<int(const Band &)> emit;
        std::function<int(const Band &)> finish; // after every band, emitted or not; may be empty
        // Bands in hand at once, at most: the loop keeps as many as the
        // converting needs to keep up with the drawing, on the lanes of
        // lowest index, so that lanes a page does not need stay untouched.
        // With more than one, each band's convert runs
        // on a worker thread (one a core at most, each serving lanes of its
        // own; band.lane names the lane's buffers) while the calling thread
        // draws the next bands and emits the converted ones in page order;
        // convert then touches only its lane's buffers and reads nothing that
        // drawing changes (the image rectangles through imageSpans(source,
        // band, width)). begin, place, emit and finish run on the calling
        // thread, emit and finish of a band before its lane draws again.
        int lanes = 1;
        // The workers keep to a processor each (when there is one for each),
        // for encoders whose converting is nearly all of a page's work: one
        // of them shares its processor with the calling thread's drawing,
        // which costs little only when the drawing is small. Else the
        // scheduler places them.
        bool boundWorkers = false;
        // The convert step reads a grey band only through packGreyBand,
        // which then makes the grey straight from the band's drawing into
        // its output: one pass over the band instead of two. The band's
        // pixels have no bytes (a null bitmap of the band's size).
        bool packsGrey = false;
    };
    // The lanes worth having, for encoders whose bands convert
    // independently: one a processor the job may run on that other work
    // leaves free (LaneWorkers::freeLanes), at most 8; one on a busy machine.
    static int bandLanes();
    // Zero-fills each lane's drawing bitmap (kept from page to page) before its first band,
    // sets the progress to 0, answers -1 when cancel is already set, then
    // draws, converts and emits every band, growing the progress by one
    // band's share as it is drawn. Cancel is checked before every band is
    // drawn and before every emit. Answers the first non-zero answer of a
    // step, -4 when memory or a bitmap context cannot be had, -1 on cancel;
    // the progress ends at 1.0 on success. The bytes sent do not depend on
    // the lanes for a page source that paints its whole content rectangle
    // (every one does): a short band's bitmap starts as the band before it
    // left it, as with one lane.
    int runBands(oKarunDraw *source, const DrawCallback &callback, const BandGeometry &geometry, const BandSteps &steps);

    // The answer of runBands, with the progress at 1.0 after a cancel too
    // (the page printers' encoders report a cancelled page as done).
    int withFullProgressOnCancel(int result)
    {
        if (result == PrintResult::Cancelled)
            setProgress(1.0f);
        return result;
    }

    // bandGeometry for an encoder that turns pages: a landscape page goes
    // out in quarter-turned strips, and so does a page the source turns
    // (oKarunDraw::isRotate), which it draws with its sides exchanged: the
    // drawing is cut into strips, so that the printed raster has the
    // content's own shape.
    BandGeometry turningGeometry(oKarunDraw &source, int bandSize, PixelFormat format) const;

    // The bands of the PCL and LIPS encoders: bandRows() rows,
    // a pass of 0 rows after a page of whole bands, white bands skipped.
    BandGeometry pclLipsGeometry(const oKarunDraw &source, PixelFormat format) const;
    RasterJobSettings jobSettings() const;

    // The page source's image rectangles, fetched again after a band's
    // drawing when their count changed, and their spans over one band.
    void takeImageRects(const oKarunDraw &source);
    void refreshImageRects(const oKarunDraw &source);
    const ImageRectSpans &imageSpans(const oKarunDraw &source, int width, int firstRow, int rows, bool turned = false);
    // The spans of the image rectangles over a band's printed rows, as they
    // stood when the band was drawn; safe in a convert step on any lane.
    const ImageRectSpans &imageSpans(const oKarunDraw &source, const Band &band, int width);

    // A drawn band as bandRows rows of `width` R, G, B bytes into `out`, the
    // page's image rectangles fetched again when their count changed and
    // toned sepia when `sepia`; rows below the page are white. Answers
    // whether the band is white with nothing toned.
    bool packRgbBand(const oKarunDraw &source, const Band &band, int width, int bandRows, bool sepia, uint8_t *out);
    // The same a row at a time: row i of the band (white below the page)
    // into `out`, toned inside `spans` (from bandSpans, or null).
    const ImageRectSpans *bandSpans(const oKarunDraw &source, const Band &band, int width, bool sepia)
    {
        return sepia ? &imageSpans(source, band, width) : nullptr;
    }
    static bool packRgbRow(const Band &band, int i, int width, const ImageRectSpans *spans, uint8_t *out);
    // The same into three planes, R, G and B of `width` bytes each one after
    // the other from `planes`, for coders that take a row apart by component.
    static bool splitRgbRow(const Band &band, int i, int width, const ImageRectSpans *spans, uint8_t *planes);
    // Whether the band's rows would all come out white with nothing toned
    // inside `spans` (packRgbBand's answer), read without converting them.
    static bool isWhiteRgbBand(const Band &band, const ImageRectSpans *spans);
    // A drawn grey band as bandRows rows of `width` bytes into `out`: the grey
    // as drawn (rows below the page white, 255), or as ink (255 - g, rows
    // below the page 0) when `ink`. Answers whether the band is white.
    static bool packGreyBand(const Band &band, int width, int bandRows, bool ink, uint8_t *out);

    // The encoders' one allocation: null when the memory is not there.
    static std::unique_ptr<uint8_t[]> allocate(size_t bytes, bool zeroed);

    // An output buffer of `bytes` for each of `lanes` lanes, kept from page to
    // page (fresh memory costs a fault on its first touch); false when the
    // memory is not there. laneOutput(band.lane) is the convert step's own.
    bool reserveLaneOutputs(int lanes, size_t bytes);
    uint8_t *laneOutput(int lane) const;

private:
    struct Lane;
    struct LaneBlock;
    bool reserveLanes(int lanes, const BandGeometry &g, bool packsGrey);
    int drawLane(Lane &lane, int index, oKarunDraw *source, const DrawCallback &callback, const BandGeometry &g,
                 const BandSteps &steps, int band, const Lane *before);
    // Makes a grey band grey from its drawing, then runs the band's convert step.
    static void convertLane(Lane &lane, const BandSteps &steps);
    static int emitLane(const Lane &lane, const BandGeometry &g, const BandSteps &steps);

    const CGRect *m_imageRects = nullptr;
    unsigned m_imageCount = 0;
    ImageRectSpans m_spans;
    std::vector<std::shared_ptr<Lane>> m_lanes; // kept from page to page
    std::unique_ptr<LaneBlock> m_bitmaps, m_drawings, m_outputs; // the lanes' buffers
    CGRect drawnContent(const oKarunDraw &source) const;
    bool m_isRotate = false; // the page source's isRotate for this page (BandGeometry::sidesExchanged)
    bool m_laneSnapshots = false; // convert reads the lanes' copies of the image rectangles
    std::shared_ptr<LaneWorkers> m_workers; // kept from page to page; last, so its threads end first
};

} // namespace tw
