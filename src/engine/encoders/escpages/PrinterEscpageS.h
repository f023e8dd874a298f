#pragma once
// ESC/Page-S: host-based colour and monochrome page printers (KindEscPageS). The
// host matches colours and compresses: every 64-row band (or, when the paper
// feeds the other way round, every 64-pixel strip of a quarter-turned page)
// goes out as five colorant planes in colour, one grey plane in
// monochrome, each in a binary command (GS, a decimal count, "eps{I", the
// count's bytes) behind an EJL header. The job's model name picks a row of
// the model table: its number, its flags, the feed direction per paper, and
// whether it has a colour-matching table.
//
// Duplex: pages go out in pairs whose odd-numbered page is the back side;
// an odd page count gets one blank page before its last page, which then
// prints as a front side. Back sides printed turned take their bands' rows
// bottom-up and code each plane bottom-up and right to left.
//
// Blank bands are not sent: before a band that is, every band skipped since
// the last one sent goes out as a dummy for each plane. Nothing follows the
// page's last sent band.
#include "engine/encoders/escpages/ColorEngine.h"
#include "engine/raster/RasterBandPrinter.h"

#include <QByteArray>

#include <array>
#include <memory>
#include <vector>

namespace tw {

class PrinterEscpageS : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;
    ~PrinterEscpageS() override;

    // setupHostBase, then doPrintHBpre.
    int printerBeginJob() override;
    int printerBeginPage() override { return 0; }
    // The end-page command; the page counter goes up.
    int printerEndPage() override;
    int printerEndJob() override { return doPrintHBpost(); }
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;

    // One row of the model table.
    struct Model {
        const char *name;
        int printerID;
        int paperTypeMode;
        int exceptionalOperationMode;
        std::array<uint8_t, 8> paperDirections; // per paper code 0-7: 1 long edge first
        bool hasTable; // false: the model's table is empty
    };
    // The row whose name equals `name`, or null.
    static const Model *model(const QString &name);

    // The job's settings from its model: 0, or -3 for no model name, an
    // unknown model, a paper code outside 0-7 or a table the colour engine
    // cannot open.
    int setupHostBase();
    // The EJL header, start document, start job and the monochrome tone table.
    int doPrintHBpre();
    // End job, end document, the EJL trailer; closes the colour engine.
    int doPrintHBpost();

    // The colour engine's settings for a job: gamma 1.8, photographs with
    // halftone 1 and intent 2, graphics 2 and 6, text 2 and 3, monochrome
    // halftone 1 when bit 0 of the model's exceptional mode is set, else 2.
    static escpages::DcmInfo dcmSettings(bool colour, int exceptionalOperationMode);
    const escpages::DcmInfo &dcmInfo() const { return m_dcmInfo; }
    int paperDirection() const { return m_paperDirection; }
    int currentPageNum() const { return m_currentPageNum; }

protected:
    // The step every band of the page that is not white goes to, in page
    // order: the bands skipped since the last one sent go out as dummies for
    // every plane, then the band's planes, and the next band number comes
    // up. The band's lane converted its rows into planes and coded them
    // (workBand) while the bands before it were sent. 0, or -3 on a short
    // write.
    virtual int doPrintBandData(const Band &band);

private:
    struct Page;
    int doStartDocCommand();
    int doEndDocCommand();
    int doStartJobCommand();
    int doEndJobCommand();
    int doStartPageCommand(const Page &page);
    int doStartPageDummyCommand();
    int doEndPageCommand();
    int doSendTableDataCommand(const uint8_t *table, size_t size);
    // A band command: a dummy (no data), a plane the plane coder coded, or
    // a packed or raw plane.
    enum class BandKind { Dummy, Coded, Plain };
    int doSendBandCommand(const uint8_t *data, size_t dataSize, const uint8_t *table, size_t tableSize, int bandNum, int planeNum,
                          BandKind kind);
    // One plane of a band as it goes out: its kind, its bytes and its row table.
    struct PlaneOut {
        BandKind kind = BandKind::Dummy;
        const uint8_t *data = nullptr;
        size_t size = 0;
        std::array<uint8_t, 128> table{};
    };
    // A band's work from the drawn band to the planes it sends. It reads and
    // writes nothing but its own buffers and the job's colour engine, so a
    // band's conversion and coding depend on that band alone.
    struct BandWork {
        std::unique_ptr<uint8_t[]> pixels; // 64 rows in the engine's format
        std::array<std::unique_ptr<uint8_t[]>, 4> planes; // C, M, Y, K (grey: the first)
        std::array<std::unique_ptr<uint8_t[]>, 4> coded; // each plane coded or packed
        std::array<PlaneOut, 4> out; // by engine buffer
        size_t planeBytes = 0; // what the buffers were allocated for
        bool colour = false;
    };
    // The work's buffers for planes of planeBytes, kept from page to page
    // while the page's size stays the same.
    bool allocateWork(BandWork &work, size_t planeBytes) const;
    // Frees the bands' buffers (at the end of the job, or when one failed).
    void releaseWork();
    // Converts the packed band into its planes and codes each.
    void workBand(const Page &page, BandWork &work) const;
    // Codes (or packs, or leaves raw) one plane into `out`.
    void codePlane(const Page &page, const uint8_t *plane, bool fifth, uint8_t *coded, PlaneOut &out) const;
    int fillSkippedBands(int band);
    // The drawn band in the engine's format, colour rows smoothed in pairs;
    // answers whether it is white with nothing toned.
    bool packBand(const oKarunDraw &source, const Page &page, const Band &band, uint8_t *out);
    // GS, the decimal count, "eps{I" and the command's bytes.
    int sendCommand(const QByteArray &bytes);
    bool colourJob() const { return m_dcmInfo.wColor != 0; }
    int planeCount() const { return colourJob() ? 5 : 1; }

    const Model *m_model = nullptr;
    int printerID = 0;
    int paperTypeMode = 0;
    int exceptionalOperationMode = 0;
    int m_paperDirection = 0;
    escpages::DcmInfo m_dcmInfo;
    std::vector<uint8_t> pCMTD; // this job's copy of the model's table
    std::vector<BandWork> outBuffers; // the plane buffers, one set a lane of the band loop, kept from page to page
    std::unique_ptr<uint8_t[]> m_zeroPlane; // the fifth plane, all zero,
    std::unique_ptr<uint8_t[]> m_zeroCoded; // and its coding, the same for every band of the page
    size_t m_zeroBytes = 0; // the zero plane's size
    PlaneOut m_fifth;
    int m_currentPageNum = 1;
    int m_currentBandNum = 0;
    bool isBackSide = false;
    bool isReversePrint = false;
};

} // namespace tw
