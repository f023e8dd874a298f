/*
 * Runs a whole job on a host-based page printer. Set-up picks the model and opens the colour
 * engine, the job commands and the tone table go out, and each page is then cut into bands that
 * are packed, converted, coded and sent plane by plane. Packing and coding fill the buffers of the
 * band's lane, while sending moves the band counter on and fills gaps left by white bands with
 * dummy commands. Set-up must come before the first page, because pages read the paper direction,
 * mode bits and colour handles it stores.
 */
#include "engine/encoders/escpages/PrinterEscpageS.h"

#include "engine/encoders/escpage/EscpageCommands.h"
#include "engine/encoders/escpages/DtmcTable.h"
#include "engine/encoders/escpages/PlaneCoder.h"
#include "engine/job/PrintResult.h"
#include "engine/transport/SocketIo.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tw {

using namespace escpages;
using socketio::writeBigEndian16;
using socketio::writeBigEndian32;

namespace {

// Must stay even, because packBand smooths the rows of a band in pairs.
constexpr int kBandRows = 64;
// The plane each band command carries, by the engine's buffer: colour
// planes 0 to 4 take the fifth plane, Y, M, C and K; monochrome plane 4 the
// grey buffer.
constexpr int kColourPlaneBuffers[5] = {4, 2, 1, 0, 3};
constexpr int kMonoPlane = 4;

// The name is compared whole and case-sensitively with the job's model name. The eight values in
// braces are paper directions, indexed by paper code.
const PrinterEscpageS::Model kModels[] = {
    {"EPSON LP-7000C", 51, 0, 0, {1, 1, 0, 0, 0, 1, 0, 0}, true},  {"EPSON LP-V500", 53, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true},
    {"EPSON LP-A500", 54, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true},   {"EPSON LP-S5500", 58, 0, 31, {1, 1, 0, 0, 0, 1, 0, 0}, true},
    {"EPSON LP-M5500", 60, 0, 31, {1, 1, 0, 0, 0, 1, 0, 0}, true}, {"EPSON LP-S7000", 61, 0, 0, {1, 1, 0, 1, 0, 1, 1, 0}, true},
    {"EPSON LP-M5600", 65, 0, 31, {1, 1, 0, 0, 0, 1, 0, 0}, true}, {"EPSON LP-S6000", 66, 1, 0, {1, 1, 0, 1, 0, 1, 0, 0}, true},
    {"EPSON LP-S5000", 68, 0, 0, {1, 1, 0, 1, 0, 1, 1, 0}, true},  {"EPSON LP-S7100", 79, 2, 0, {1, 1, 0, 1, 0, 1, 1, 0}, true},
    {"EPSON LP-S5300", 85, 0, 0, {1, 1, 0, 1, 0, 1, 1, 0}, true},  {"EPSON AL-C3000", 179, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true},
    {"EPSON AL-C1100", 181, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true}, {"EPSON AL-CX11", 183, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true},
    {"EPSON AL-CX21", 189, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, false},
};

// The start page's paper number of a paper code.
uint8_t paperNumber(unsigned paperCode)
{
    switch (paperCode) {
    case 1:
        return 30;
    case 2:
        return 13;
    case 3:
        return 15;
    case 4:
        return 24;
    case 5:
        return 25;
    case 6:
        return 31;
    case 7:
        return 32;
    // Paper code 0 lands here.
    default:
        return 14;
    }
}

// Just the low 16 bits go out: 70,000 would be sent as 4,464.
void append16(QByteArray &bytes, int v)
{
    uint8_t b[2];
    writeBigEndian16(b, uint16_t(v));
    bytes.append(reinterpret_cast<const char *>(b), 2);
}

void append32(QByteArray &bytes, uint32_t v)
{
    uint8_t b[4];
    writeBigEndian32(b, v);
    bytes.append(reinterpret_cast<const char *>(b), 4);
}

QByteArray bytesOf(std::initializer_list<uint8_t> list)
{
    return QByteArray(reinterpret_cast<const char *>(std::data(list)), qsizetype(list.size()));
}

// A pixel in the engine's format: the attribute byte, then R, G and B.
void putEnginePixel(uint8_t *p, uint8_t attribute, uint32_t rgb)
{
    p[0] = attribute;
    p[1] = uint8_t(rgb >> 16);
    p[2] = uint8_t(rgb >> 8);
    p[3] = uint8_t(rgb);
}

// A drawn row's pixels as attribute, R, G and B bytes; answers whether all
// are white. A row of adjacent pixels goes four at a time (on a
// little-endian machine, where a pixel's word is B, G, R, A in memory and
// the engine's is attribute, R, G, B).
bool packColourRow(const PixelRun &run, int pixels, uint8_t attribute, uint8_t *out)
{
    uint32_t all = 0xFFFFFFu; // the bits every pixel has: white when all stay set
    int x = 0;
    if (std::endian::native == std::endian::little && run.step == 4) {
        using Words = uint32_t __attribute__((vector_size(16)));
        Words every = {all, all, all, all};
        for (; x + 4 <= pixels; x += 4) {
            Words w;
            std::memcpy(&w, run.first + 4 * x, 16);
            // With attribute 0 the word 0xFF112233 becomes 0x33221100, which lies in memory as 00
            // 11 22 33: the attribute, then R, G and B. The alpha byte is dropped.
            const Words engine = attribute | ((w >> 16) & 0xFF) << 8 | (w & 0xFF00) << 8 | (w & 0xFF) << 24;
            std::memcpy(out + 4 * size_t(x), &engine, 16);
            every &= w;
        }
        all = every[0] & every[1] & every[2] & every[3] & 0xFFFFFFu;
    }
    // Takes the up to three pixels left over by the vector loop, or the whole row when that loop
    // did not run.
    for (; x < pixels; ++x) {
        const uint32_t rgb = PixelAccess::rgbAt(run.first + x * run.step);
        putEnginePixel(out + 4 * size_t(x), attribute, rgb);
        all &= rgb;
    }
    return all == 0xFFFFFFu;
}

} // namespace

// How the current page is laid out on the printed raster.
struct PrinterEscpageS::Page {
    BandGeometry geometry;
    bool turned = false; // quarter-turned strips
    int lineLength = 0; // printed row, rounded up to 8
    int pixels = 0; // pixels of a printed row that lie on the page
    int lines = 0; // printed rows
};

// Covers a job that stops before doPrintHBpost, which closes the engine itself.
PrinterEscpageS::~PrinterEscpageS() { dcmClose(m_dcmInfo); }

// Answers a pointer into the static table, which the caller must not free, or null for an unknown
// name.
const PrinterEscpageS::Model *PrinterEscpageS::model(const QString &name)
{
    for (const Model &m : kModels) {
        if (name == QLatin1String(m.name))
            return &m;
    }
    return nullptr;
}

int PrinterEscpageS::setupHostBase()
{
    m_model = model(modelName());
    // The paper code is about to index the model's eight directions, so a code above 7 has to be
    // turned away first.
    if (modelName().isEmpty() || !m_model || paperCode() > 7)
        return PrintResult::CommunicationError;
    printerID = m_model->printerID;
    paperTypeMode = m_model->paperTypeMode;
    exceptionalOperationMode = m_model->exceptionalOperationMode;
    m_paperDirection = m_model->paperDirections[paperCode()];
    // Our one generated table stands for every model that has one.
    const auto table = generatedDtmcTable();
    pCMTD = m_model->hasTable ? std::vector<uint8_t>(table.begin(), table.end()) : std::vector<uint8_t>();

    // Closes what an earlier set-up may have left open before its record is overwritten.
    dcmClose(m_dcmInfo);
    m_dcmInfo = dcmSettings(color(), exceptionalOperationMode);
    // Opening also fills in the table version, which the start-job command sends, and the
    // monochrome handle, from which the tone table is read.
    if (dcmOpen(m_dcmInfo, pCMTD) != 0)
        return PrintResult::CommunicationError;
    m_currentBandNum = 0;
    // Pages count from 1; in duplex the side of the sheet follows from whether this number is odd.
    m_currentPageNum = 1;
    return 0;
}

DcmInfo PrinterEscpageS::dcmSettings(bool colour, int exceptionalOperationMode)
{
    DcmInfo d;
    // In hundredths, so 1.80.
    d.wGamma = 180;
    d.wColor = colour ? 1 : 0;
    d.Image.iHalftoneType = 1;
    d.Image.iColorMatchIntent = 2;
    d.Graph.iHalftoneType = 2;
    d.Graph.iColorMatchIntent = 6;
    d.Text.iHalftoneType = 2;
    d.Text.iColorMatchIntent = 3;
    d.sMonoLutOutRate = 100;
    // Bit 0 of the mode decides: 31 gives type 1, 0 gives type 2. A colour job keeps the type at
    // 0.
    if (!colour)
        d.wHalftoneType = exceptionalOperationMode & 1 ? 1 : 2;
    return d;
}

int PrinterEscpageS::printerBeginJob()
{
    // Nothing is sent until set-up has succeeded, so an unknown model or a table that does not
    // open fails before the printer has seen any of the job.
    if (int r = setupHostBase())
        return r;
    return doPrintHBpre();
}

int PrinterEscpageS::sendCommand(const QByteArray &bytes)
{
    // The decimal count covers just the bytes after "eps{I". The two bytes 0x41 0x01 go out as
    // 0x1D, the text "2eps{I" and then the two bytes.
    return sendText("\x1d" + QByteArray::number(bytes.size()) + "eps{I" + bytes);
}

int PrinterEscpageS::doPrintHBpre()
{
    // Each step must succeed before the next one is sent: language switch, start of document,
    // start of job, tone table.
    if (int r = sendEach({escpage::jobLanguageLeadIn(), escpage::jobLanguageStart(), escpage::jobLanguageEnter("ESC/PAGES03")}))
        return r;
    if (int r = doStartDocCommand())
        return r;
    if (int r = doStartJobCommand())
        return r;
    uint8_t tone[256];
    // The monochrome object is opened for colour jobs as well, so both kinds of job send its
    // curve.
    dcmToneTable(m_dcmInfo.pMonoControl, tone);
    return doSendTableDataCommand(tone, sizeof tone);
}

int PrinterEscpageS::doPrintHBpost()
{
    // The closing steps all run even when one fails, and the first failure is the one answered. A
    // failed end-job command, for example, is still followed by the end-document command and the
    // trailer, and the buffers are released either way.
    int r = doEndJobCommand();
    const int endDoc = doEndDocCommand();
    r = r ? r : endDoc;
    const int trailer = sendText(escpage::jobLanguageEnd());
    dcmClose(m_dcmInfo);
    pCMTD.clear();
    releaseWork();
    return r ? r : trailer;
}

int PrinterEscpageS::doStartDocCommand()
{
    QByteArray name("iPhone");
    // Zeros fill the name field up to 64 bytes, which keeps the command at 68 bytes.
    name.resize(64, '\0');
    return sendCommand(bytesOf({0x40, 0, 0, 0}) + name);
}

int PrinterEscpageS::doEndDocCommand() { return sendCommand(bytesOf({0x41, 0x01})); }

int PrinterEscpageS::doStartJobCommand()
{
    QByteArray c =
        bytesOf({0x42, 0, 0, 0, 1, 0, uint8_t(paperTypeMode ? 0xFF : 0), 0x03, uint8_t(duplex() ? 1 : 0), 0x04, 0xFF, 0xFF});
    // The version is held in 32 bits, but just its low half is sent, high byte first.
    append16(c, int(m_dcmInfo.dwCMTDVer & 0xFFFF));
    c += bytesOf({uint8_t(colourJob() ? 0x10 : 0x01), 0});
    return sendCommand(c);
}

int PrinterEscpageS::doEndJobCommand() { return sendCommand(bytesOf({0x43, 0x01})); }

int PrinterEscpageS::doStartPageCommand(const Page &page)
{
    const bool landscape = orientation() != 0;
    // Direction 0 sends 0 for portrait and 1 for landscape; direction 1 sends 3 for portrait and 0
    // for landscape. The value is nonzero exactly on the pages that printerSendImage draws as
    // turned strips, so the two tests must change together.
    const int rotation = m_paperDirection == 1 ? (landscape ? 0 : 3) : (landscape ? 1 : 0);
    // The division comes first and rounds up: 7,016 lines make 110 bands, the last holding 40 rows
    // of the page, and that number is then multiplied by the planes of a band.
    const int bands = (page.lines + kBandRows - 1) / kBandRows * planeCount();
    QByteArray c = bytesOf({0x46, 0, paperNumber(paperCode()), 64});
    append16(c, page.lineLength);
    c += bytesOf({0x00, 0x3C, 0x00, 0x3C, 0, 0, 0, 0});
    append16(c, page.lines);
    append16(c, page.lineLength);
    append16(c, bands);
    // The back-side value 2 needs duplex as well as isBackSide. In the choice after it, mode bit 0
    // wins over colour: 3 when it is set, otherwise 0 for a colour job and 4 for monochrome.
    c += bytesOf({0xFF, 0, uint8_t(rotation), 0, 0, 1, 0, 0, 1, uint8_t(colourJob() ? 48 : 32),
                  uint8_t(duplex() && isBackSide ? 2 : 0),
                  uint8_t(exceptionalOperationMode & 1 ? 3
                              : colourJob()            ? 0
                                                       : 4),
                  0, 0, 0, 0});
    return sendCommand(c);
}

int PrinterEscpageS::doStartPageDummyCommand()
{
    QByteArray c = bytesOf({0x46, 0, paperNumber(paperCode())});
    // Has the same 36 bytes as a real start page, with zeros in bytes 3 to 19, so the row length,
    // line count and band count are all 0. Byte 30 is 3, where a real page has 0 or 2.
    c += QByteArray(17, '\0');
    c += bytesOf({0xFF, 0, 0, 0, 0, 1, 0, 0, 1, 32, 3, 4, 0, 0, 0, 0});
    return sendCommand(c);
}

int PrinterEscpageS::doEndPageCommand() { return sendCommand(bytesOf({0x47, 0x01})); }

int PrinterEscpageS::printerEndPage()
{
    const int r = doEndPageCommand();
    // The number moves on even when the command failed; the failure is still answered.
    ++m_currentPageNum;
    return r;
}

int PrinterEscpageS::doSendTableDataCommand(const uint8_t *table, size_t size)
{
    // The count takes in the 16 bytes built here as well as the table, so a 256-byte curve
    // announces 272.
    const QByteArray head = "\x1d" + QByteArray::number(qsizetype(size) + 16) + "eps{I" +
        bytesOf({'M', 0, 0, 2, uint8_t(exceptionalOperationMode & 1 ? 3 : 4), 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0});
    if (int r = sendText(head))
        return r;
    return sendBytes(table, size);
}

int PrinterEscpageS::doSendBandCommand(const uint8_t *data, size_t dataSize, const uint8_t *table, size_t tableSize, int bandNum,
                                       int planeNum, BandKind kind)
{
    // Only a plane the plane coder coded announces its size; packed and raw
    // planes announce 0 and are followed by their table and data all the same.
    const bool coded = kind == BandKind::Coded;
    const size_t size = coded ? tableSize + dataSize : 0;
    QByteArray head = "\x1d" + QByteArray::number(qsizetype(size) + 16) + "eps{I" +
        bytesOf({'L', 0, uint8_t(coded ? 1 : 0), uint8_t(planeNum)});
    append16(head, bandNum);
    head += bytesOf({0, 0});
    append32(head, uint32_t(size));
    if (int r = sendText(head))
        return r;
    // A dummy consists of its head alone, so callers may pass null pointers or leftovers of an
    // earlier band with it.
    if (kind == BandKind::Dummy)
        return 0;
    if (int r = sendBytes(table, tableSize))
        return r;
    return sendBytes(data, dataSize);
}

int PrinterEscpageS::fillSkippedBands(int band)
{
    // Catches up to the band about to be sent. With the counter at 3 and band 5 arriving, bands 3
    // and 4 each get five dummies in colour or one in monochrome. When a send fails, the counter
    // stays at the band it failed on.
    for (; m_currentBandNum < band; ++m_currentBandNum) {
        for (int plane = colourJob() ? 0 : kMonoPlane; plane < 5; ++plane) {
            if (int r = doSendBandCommand(nullptr, 0, nullptr, 0, m_currentBandNum, plane, BandKind::Dummy))
                return r;
        }
    }
    return 0;
}

void PrinterEscpageS::codePlane(const Page &page, const uint8_t *plane, bool fifth, uint8_t *coded, PlaneOut &out) const
{
    const int width = page.lineLength;
    // This is the size of the plane sent raw. The coder gives up some way below it, so a plane
    // that comes back coded is smaller than its raw form.
    const size_t capacity = size_t(width) * kBandRows;
    uint8_t *table = out.table.data();
    const size_t tableSize = out.table.size();
    // The coder just range-checks this limit; it does not change the coded bytes.
    const int limit = fifth ? 125 : 1000;
    const long n = isReversePrint ? compressPlaneReversed(plane, width, kBandRows, coded, capacity, table, tableSize, 8, limit)
                                  : compressPlane(plane, width, kBandRows, coded, capacity, table, tableSize, 8, limit);
    if (n >= 0) {
        out = {BandKind::Coded, coded, size_t(n), out.table};
        return;
    }
    // The attempt that gave up may have left partial rows in `coded` and the table. Packing starts
    // again from the first row and rewrites the entry of every row. One bit a pixel is enough here
    // because the fifth plane is all zero.
    if (fifth) {
        const long packed = isReversePrint ? packPlaneReversed(plane, width, kBandRows, coded, capacity, table, tableSize)
                                           : packPlane(plane, width, kBandRows, coded, capacity, table, tableSize);
        out = {BandKind::Plain, coded, size_t(packed), out.table};
        return;
    }
    // Sent as it is, the table holding every row's raw length.
    for (int row = 0; row < kBandRows; ++row)
        writeBigEndian16(table + 2 * row, uint16_t(width));
    // Points at the converted plane itself, not at a copy, so the lane's planes must stay
    // unchanged until the band has been sent.
    out = {BandKind::Plain, plane, capacity, out.table};
}

bool PrinterEscpageS::allocateWork(BandWork &work, size_t planeBytes) const
{
    // Buffers are kept from page to page while the plane size and the colour mode stay the same.
    if (work.planeBytes == planeBytes && work.colour == colourJob())
        return true;
    const int planes = colourJob() ? 4 : 1;
    work = BandWork();
    // Colour pixels take four bytes each, attribute included; grey ones take one.
    work.pixels = allocate(planeBytes * (colourJob() ? 4 : 1), false);
    bool ok = bool(work.pixels);
    for (int b = 0; b < planes; ++b) {
        work.planes[size_t(b)] = allocate(planeBytes, false);
        work.coded[size_t(b)] = allocate(planeBytes, false);
        ok = ok && work.planes[size_t(b)] && work.coded[size_t(b)];
    }
    // Size and mode are recorded once every buffer exists, because the test at the top takes them
    // as proof that the set can be used again.
    if (ok) {
        work.planeBytes = planeBytes;
        work.colour = colourJob();
    }
    return ok;
}

void PrinterEscpageS::releaseWork()
{
    outBuffers.clear();
    m_zeroPlane.reset();
    m_zeroCoded.reset();
    // Has to be cleared along with the two buffers: printerSendImage takes a matching size to mean
    // that both exist.
    m_zeroBytes = 0;
}

void PrinterEscpageS::workBand(const Page &page, BandWork &work) const
{
    int results[4] = {0, 0, 0, 0};
    if (!colourJob()) {
        // The engine puts its grey bytes into slot 3, so the lane's single plane is handed over
        // there.
        uint8_t *const mono[5] = {nullptr, nullptr, nullptr, work.planes[0].get(), nullptr};
        dcmConvertBand(page.lineLength, kBandRows, m_dcmInfo, work.pixels.get(), mono, results);
        codePlane(page, work.planes[0].get(), false, work.coded[0].get(), work.out[0]);
        return;
    }
    // The fifth plane is the encoder's; the engine leaves it alone.
    uint8_t *const planes[5] = {work.planes[0].get(), work.planes[1].get(), work.planes[2].get(), work.planes[3].get(),
                                m_zeroPlane.get()};
    dcmConvertBand(page.lineLength, kBandRows, m_dcmInfo, work.pixels.get(), planes, results);
    for (int buffer = 0; buffer < 4; ++buffer) {
        // An answer of -1 means the plane stayed all zero. With plane type 1 the answers run
        // backwards, so buffer 0 finds its own in results[3]. For an empty plane just the kind is
        // set; data, size and table may still be those of an earlier band, and the dummy kind
        // keeps them from being sent.
        if (results[m_dcmInfo.wPlaneType == 1 ? 3 - buffer : buffer] == -1)
            work.out[size_t(buffer)].kind = BandKind::Dummy;
        else
            codePlane(page, planes[buffer], false, work.coded[size_t(buffer)].get(), work.out[size_t(buffer)]);
    }
}

// The band's planes: dummies for empty ones, the fifth plane from the page's one coding of it.
int PrinterEscpageS::doPrintBandData(const Band &band)
{
    if (int r = fillSkippedBands(band.index))
        return r;
    const BandWork &work = outBuffers[size_t(band.lane)];
    const int first = colourJob() ? 0 : kMonoPlane;
    for (int plane = first; plane < 5; ++plane) {
        const int buffer = colourJob() ? kColourPlaneBuffers[plane] : 0;
        const PlaneOut &out = buffer == 4 ? m_fifth : work.out[size_t(buffer)];
        if (int r = doSendBandCommand(out.data, out.size, out.table.data(), out.table.size(), band.index, plane, out.kind))
            return r;
    }
    // fillSkippedBands has left the counter at this band's index, so it now stands at the next
    // band. When a plane fails to send, the counter is not moved.
    ++m_currentBandNum;
    return 0;
}

// Band row r of the printed raster as the engine reads it: the drawn row
// (bottom-up on a turned back side), white below the page. Colour rows are
// smoothed a pair at a time, while the pair is at hand.
bool PrinterEscpageS::packBand(const oKarunDraw &source, const Page &page, const Band &band, uint8_t *pixels)
{
    const bool colour = colourJob();
    const size_t pixelBytes = colour ? 4 : 1;
    const size_t rowBytes = pixelBytes * size_t(page.lineLength);
    // Stays null unless a colour job is printed in sepia; colour rows then take the quicker path
    // through packColourRow.
    const ImageRectSpans *spans = colour && sepia() ? &imageSpans(source, band, band.printedWidth()) : nullptr;
    const uint8_t attribute = uint8_t(m_dcmInfo.wImageAttribute);
    bool white = true;
    for (int r = 0; r < kBandRows; ++r) {
        // The reversed coders read the band from its bottom row up, which undoes this turn: drawn
        // row 0 is packed as row 63 and coded first. What remains turned is the order of the
        // pixels within each row.
        const int drawn = isReversePrint ? kBandRows - 1 - r : r;
        uint8_t *out = pixels + size_t(r) * rowBytes;
        int x = 0;
        if (drawn < band.rows) {
            const PixelRun run = band.printedRow(drawn);
            if (colour && spans) {
                const ImageRectSpans::Span *span = spans->begin(drawn), *spansEnd = spans->end(drawn);
                for (; x < page.pixels; ++x) {
                    const uint32_t rgb = PixelAccess::rgbAt(run.first + x * run.step);
                    uint8_t *p = out + 4 * size_t(x);
                    putEnginePixel(p, attribute, rgb);
                    // The span pointer moves forward with x and does not go back, so the spans of
                    // a row have to come in ascending order. A span's end is exclusive: one from
                    // 10 to 20 tones pixels 10 to 19 and is left behind at x = 20.
                    while (span != spansEnd && span->end <= x)
                        ++span;
                    if (span != spansEnd && span->begin <= x) {
                        sepiaTone(p[1], p[2], p[3], p + 1);
                        // A toned pixel counts as not white whatever its value was, so a band that
                        // an image reaches is not skipped.
                        white = false;
                    } else {
                        white = white && rgb == 0xFFFFFFu;
                    }
                }
            } else if (colour) {
                // The call has to stand before the &&: the other way round, rows after the first
                // one that isn't white would not be packed at all.
                white = packColourRow(run, page.pixels, attribute, out) && white;
                x = page.pixels;
            } else {
                for (; x < page.pixels; ++x) {
                    out[x] = run.first[x * run.step];
                    white = white && out[x] == 255;
                }
            }
        }
        // The rest of the row: white, the attribute kept.
        std::memset(out + pixelBytes * size_t(x), 255, rowBytes - pixelBytes * size_t(x));
        if (colour) {
            // Below the page x is still 0, so the attribute is put back over the whole row; on a
            // drawn row this covers just the padding up to the line length.
            for (int k = x; k < page.lineLength; ++k)
                out[4 * size_t(k)] = attribute;
            // Runs on odd rows, when the pair's upper row at out - rowBytes and the current row
            // are both complete, padding included.
            if (r % 2 == 1)
                dcmSmoothBand(page.lineLength, 2, out - rowBytes, kSmoothThreshold);
        }
    }
    return white;
}

int PrinterEscpageS::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    isBackSide = false;
    isReversePrint = false;
    const bool landscape = orientation() != 0;
    if (duplex()) {
        // Odd positions in a duplex job are back sides. When source page 5 arrives at position 5,
        // a dummy page takes that position and page 5 is printed at 6, as a front. When source
        // page 6 arrives at position 5, it is itself the back and no dummy is needed.
        if (m_currentPageNum == int(source->pageNumber()) && m_currentPageNum % 2 == 1) {
            if (int r = doStartPageDummyCommand())
                return r;
            if (int r = doEndPageCommand())
                return r;
            // The dummy page is ended without printerEndPage, so it has to be counted here.
            ++m_currentPageNum;
        }
        isBackSide = m_currentPageNum % 2 == 1;
        // The direction test is the opposite of the one for page.turned below, so reversed coding
        // applies just to back sides that are not drawn as strips.
        isReversePrint = isBackSide && m_paperDirection == int(landscape);
    }

    Page page;
    page.geometry = bandGeometry(*source, kBandRows, colourJob() ? PixelFormat::ARGBPremultiplied32 : PixelFormat::Gray8);
    page.turned = m_paperDirection != int(landscape);
    page.geometry.strips = page.turned;
    page.geometry.whiteBelowPage = true;
    page.geometry.skipsWhiteBands = true;
    // On a turned page the sides change places: a drawing of 4,960 x 7,016 prints as 4,960 rows of
    // 7,016 pixels.
    page.pixels = page.turned ? page.geometry.height : page.geometry.width;
    page.lines = page.turned ? page.geometry.width : page.geometry.height;
    // A row of 4,961 pixels becomes 4,968. The multiple of 8 is what packing demands, and it also
    // meets the coder's need for an even width.
    page.lineLength = (page.pixels + 7) / 8 * 8;
    if (int r = doStartPageCommand(page))
        return r;

    const size_t planeBytes = size_t(page.lineLength) * kBandRows;
    BandSteps steps;
    // Twice the bands in hand as threads: a thread that finishes a band finds
    // the next one drawn, and one held up by the machine stalls no other.
    steps.lanes = 2 * bandLanes();
    outBuffers.resize(size_t(steps.lanes));
    for (BandWork &work : outBuffers) {
        if (!allocateWork(work, planeBytes)) {
            releaseWork();
            return PrintResult::OutOfMemory;
        }
    }
    if (colourJob()) {
        if (m_zeroBytes != planeBytes) {
            // Cleared before allocating, so that after a failure the next page does not take the
            // buffers for ready.
            m_zeroBytes = 0;
            m_zeroPlane = allocate(planeBytes, true);
            m_zeroCoded = allocate(planeBytes, false);
            if (!m_zeroPlane || !m_zeroCoded)
                return PrintResult::OutOfMemory;
            m_zeroBytes = planeBytes;
        }
        // Coded anew for each page even when the buffers are kept, since isReversePrint can differ
        // between pages. It has to be done before the bands start, because they all send this one
        // result.
        codePlane(page, m_zeroPlane.get(), true, m_zeroCoded.get(), m_fifth);
    }
    m_currentBandNum = 0;
    takeImageRects(*source);

    steps.convert = [&](const Band &band) {
        BandWork &work = outBuffers[size_t(band.lane)];
        // A white band answers true before any conversion or coding is done. If a later band is
        // sent, fillSkippedBands then makes up for the gap with dummies.
        if (packBand(*source, page, band, work.pixels.get()))
            return true;
        workBand(page, work);
        return false;
    };
    steps.emit = [&](const Band &band) { return doPrintBandData(band); };
    return runBands(source, callback, page.geometry, steps);
}

} // namespace tw
