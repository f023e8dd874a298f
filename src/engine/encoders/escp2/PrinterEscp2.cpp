/*
 * Sends pages as 2-bit raster lines in eight interleaved passes. For each band, layOutPasses
 * builds the command stream with gaps for the lines, the shared m_ink halftones straight into
 * those gaps, and sendBand fills in the row and writes the passes. Error carries over from band to
 * band, so lanes take turns through m_nextBand, under m_turnMutex, to queue their bands in page
 * order. m_ink has to be set up before a band is laid out, as the layout takes its sizes from it.
 */
#include "engine/encoders/escp2/PrinterEscp2.h"

#include "engine/job/PrintResult.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tw {

namespace {

// Follows from kRasterSpacing: nozzles 160 units apart and dots 20 units apart leave eight dot
// rows to fill.
constexpr int kPasses = 8;

// Leaves IEEE 1284.4 packet mode.
const char kExitPacketMode[] = "\x00\x00\x00\x1b\x01@EJL 1284.4\n@EJL     \n";
const char kReset[] = "\x1b@";
const char kGraphicsMode[] = "\x1b(G\x01\x00\x01";
// Page, vertical and horizontal units 2/1440 inch, base 1440.
const char kUnits[] = "\x1b(U\x05\x00\x02\x02\x02\xa0\x05";
const char kDotSize[] = "\x1b(e\x02\x00\x00\x10";
// Base 14400: nozzles 160/14400 inch apart, dots 20/14400 inch.
const char kRasterSpacing[] = "\x1b(D\x04\x00\x40\x38\xa0\x14";
// One 1/720-inch step down, after each pass.
const char kPassAdvance[] = "\x1b(v\x02\x00\x01\x00";

// Takes the length from the array and drops only the closing zero. kExitPacketMode starts with
// zero bytes, so a conversion that stops at the first zero would send nothing.
template <size_t N> QByteArray command(const char (&bytes)[N]) { return QByteArray(bytes, qsizetype(N - 1)); }

// Low byte first: 1440 becomes A0 05. Bits above the sixteenth are dropped.
void appendWord(QByteArray &out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

} // namespace

int PrinterEscp2::printerBeginJob()
{
    // The reset comes before the settings because ESC "@" would undo them.
    for (const QByteArray &c : {command(kExitPacketMode), command(kReset), command(kGraphicsMode), command(kUnits),
                                command(kDotSize), command(kRasterSpacing)}) {
        if (int r = sendText(c))
            return r;
    }
    return 0;
}

int PrinterEscp2::printerEndJob() { return sendText(command(kReset)); }

int PrinterEscp2::startColumn(const Printer &printer, CGRect content)
{
    // An origin of 100 gives column 58; one below 42 is held at 0, as a negative column could not
    // be sent. PrinterEscp uses this start as well.
    return printer.fixedMargins() ? 30 : std::max(0, int(std::trunc(content.origin.x)) - 42);
}

int PrinterEscp2::startRow(const Printer &printer, CGRect content)
{
    return printer.fixedMargins() ? 0 : std::max(0, int(std::trunc(content.origin.y)) - 43);
}

int PrinterEscp2::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    takeImageRects(*source);
    const CGRect content = source->contentRect();
    BandGeometry page = bandGeometry(*source, bandRows(), PixelFormat::RGB32);
    page.strips = orientation() != 0;
    page.skipsWhiteBands = true;
    const bool turned = page.strips;
    InkRaster::Layout layout;
    layout.width = turned ? page.height : page.width;
    layout.bandRows = page.bandSize;
    layout.doubled = true;
    layout.bitsPerDot = 2;
    layout.carriesError = true;
    layout.colour = color();
    layout.sepia = color() && sepia();
    if (!m_ink.setUp(layout))
        return PrintResult::OutOfMemory;
    // Three bands in hand: they are halftoned while the next ones are drawn
    // and the one before is sent. The error runs from band to band, so they
    // are queued for the halftoning in page order.
    BandSteps steps;
    steps.lanes = 3;
    m_lanes.resize(std::size_t(steps.lanes));
    // Forces a fresh layout for this page. layOutPasses compares only the line count and the
    // column, and would miss a change in line length or number of planes.
    for (PassLayout &lane : m_lanes)
        lane.passes.clear();
    // Must be back at 0 before the bands run, or band 0 would wait for a turn that does not come.
    m_nextBand = 0;

    const int x = startColumn(*this, content), y = startRow(*this, content);
    steps.convert = [&](const Band &band) {
        PassLayout &lane = m_lanes[std::size_t(band.lane)];
        const ImageRectSpans *spans = layout.sepia ? &imageSpans(*source, band, layout.width) : nullptr;
        // Done before the lock is taken, so one lane can lay out its passes while another queues.
        layOutPasses(lane, x, band.rows);
        std::unique_lock lock(m_turnMutex);
        // Each band index has to come through here, white bands too, because a skipped one would
        // leave all later bands waiting.
        m_turn.wait(lock, [&] { return m_nextBand == band.index; });
        const int ticket = m_ink.queue(band.pixels, turned, band.rows, spans, &lane.placed);
        ++m_nextBand;
        lock.unlock();
        // Wakes all waiting lanes, since only one of them holds the next band and a single wake-up
        // could reach the wrong one.
        m_turn.notify_all();
        // Waits outside the lock, so the next band can be queued in the meantime. lane.placed has
        // to stay valid until this returns.
        return m_ink.finish(ticket);
    };
    steps.emit = [&](const Band &band) { return sendBand(m_lanes[std::size_t(band.lane)], y + band.first); };
    return runBands(source, callback, page, steps);
}

void PrinterEscp2::layOutPasses(PassLayout &layout, int x, int rows)
{
    // Pass p carries dot rows p, p + 8, ...: as many as every pass can carry.
    const int lines = 2 * rows / kPasses;
    // Nine entries mark a finished layout. placed points into stream, so a kept layout is valid
    // only while that buffer is neither moved nor copied.
    if (layout.passes.size() == kPasses + 1 && lines == layout.lines && x == layout.column)
        return;
    layout.lines = lines;
    layout.column = x;
    const int lineBytes = m_ink.lineBytes();
    std::vector<qsizetype> data; // of each pass's planes' lines
    QByteArray &stream = layout.stream;
    stream.resize(0);
    stream += QByteArray("\x1b(V\x02\x00", 5);
    appendWord(stream, 0); // the band's row, set as it is sent
    // The first pass starts at 0, so the row command at the head of the stream goes out with it.
    layout.passes.assign(1, 0);
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int plane = m_ink.firstPlane(); plane < InkRaster::PlaneCount; ++plane) {
            stream += "\x1b$";
            appendWord(stream, x);
            if (lines == 0)
                continue;
            stream += "\x1bi";
            stream.append(char(InkRaster::kColourNumber[plane]));
            stream.append('\0'); // uncompressed
            stream.append('\2'); // bits a dot
            appendWord(stream, lineBytes);
            appendWord(stream, lines);
            // Offsets rather than pointers, because the stream is still growing and may move.
            data.push_back(stream.size());
            stream.resize(stream.size() + qsizetype(lines) * lineBytes);
        }
        stream += command(kPassAdvance);
        layout.passes.push_back(stream.size());
    }
    // The halftoning writes the lines sent straight into the passes.
    const int dotRows = m_ink.dotRowsPerBand();
    // Entries start null, and dot rows that no pass carries stay so. Below, pass 3 with k = 2
    // fills the place of dot row 3 + 8 * 2 = 19.
    layout.placed.assign(std::size_t(InkRaster::PlaneCount) * std::size_t(dotRows), nullptr);
    auto *bytes = reinterpret_cast<uint8_t *>(stream.data());
    std::size_t block = 0;
    for (int pass = 0; pass < kPasses && lines > 0; ++pass)
        for (int plane = m_ink.firstPlane(); plane < InkRaster::PlaneCount; ++plane, ++block)
            for (int k = 0; k < lines; ++k)
                layout.placed[std::size_t(plane) * std::size_t(dotRows) + std::size_t(pass + kPasses * k)] =
                    bytes + data[block] + qsizetype(k) * lineBytes;
}

int PrinterEscp2::sendBand(PassLayout &layout, int y)
{
    QByteArray &stream = layout.stream;
    // Bytes 5 and 6 follow the five-byte head of the row command. Doubling turns 360-dpi rows into
    // 1/720 inch: y = 300 is sent as 600, bytes 58 02.
    stream[5] = char((2 * y) & 0xff);
    stream[6] = char(((2 * y) >> 8) & 0xff);
    // Each pass ends with a step down of one dot row. The step after the eighth does no harm, as
    // the next band sets its row absolutely.
    for (int pass = 0; pass < kPasses; ++pass) {
        const qsizetype from = layout.passes[std::size_t(pass)], to = layout.passes[std::size_t(pass) + 1];
        if (int r = sendBytes(stream.constData() + from, size_t(to - from)))
            return r;
        if (printCancel())
            return PrintResult::Cancelled;
    }
    return 0;
}

} // namespace tw
