/*
 * Interprets a PCL raster job and rebuilds its pages as pixels, together with the settings in
 * force on each. run() switches between job-control lines and PCL; escape() splits combined
 * sequences and hands the parts to command(), which updates settings, moves the cursor or drives a
 * raster. A raster goes through startRaster(), then rows decoded by decodeRow() and stored by
 * keepRow(), then endRaster(), which queues it in m_placed. ejectPage() composes the queue into a
 * page. Since it reads the current settings and margins, it has to run before a reset or a change
 * of page size or orientation.
 */
#include "pcl/PclDecoder.h"

#include "common/StreamReader.h"

#include <algorithm>
#include <cmath>

namespace tw::decoders {

namespace {

constexpr int maxRowBytes = 65535;
// A third of maxRowBytes, so that a row of three bytes a pixel still fits the byte limit: 3 *
// 21845 = 65535.
constexpr int maxWidth = 21845;
constexpr int maxHeight = 65535;
// Each accepted raster resolution and unit of measure divides 7200, so a dot or unit is a whole
// number of these steps: 24 at 300 dots an inch, 6 at 1200.
constexpr long long perInch = 7200; // positions are kept in 1/7200 inch
constexpr long long defaultTopMargin = perInch / 2;

// The value field of a parameterized escape sequence.
struct Value {
    bool present = false;
    bool signed_ = false; // an explicit + or -: a relative move
    bool integral = true;
    double number = 0;
    long long integer() const { return (long long)number; }
};

class PclDecoder {
public:
    explicit PclDecoder(const QByteArray &stream) : m_in(stream) {}
    std::optional<PclJob> run(QString *error);

private:
    // Raster graphics in progress.
    struct Raster {
        int rowBytes = 0; // row length from the declared width; 0 when unset
        // The previous row as decoded, which a delta row (method 3) modifies. It is zeroed at the
        // start of a raster and by a row offset.
        std::vector<uint8_t> seed;
        // Kept apart from the seed's size because rows are padded with zeros. In colour a padding
        // zero would print black, so keepRow() draws only the specified bytes and leaves the rest
        // white.
        int seedSpecified = 0; // leading bytes of the seed the data gave
        std::vector<uint8_t> pixels; // printed rows, already as page pixels
        int pixelWidth = 0;
        PclRasterBlock block;
    };
    // A finished raster graphic waiting for the page to end, placed in
    // 1/7200 inch from the left edge and the top of the logical page.
    struct Placed {
        long long x, y;
        std::vector<uint8_t> pixels;
        int width;
        PclRasterBlock block;
    };

    bool fail(qsizetype at, const QString &message);
    bool jobControl();
    bool universalExit();
    bool escape();
    bool readValue(Value *value);
    bool command(uint8_t family, uint8_t group, uint8_t name, const Value &value);
    bool lCommand(uint8_t name, const Value &value);
    bool rasterCommand(uint8_t group, uint8_t name, const Value &value);
    bool configureImageData(const Value &value);
    bool startRaster(const Value &value);
    bool transferRow(const Value &value);
    bool decodeRow(const uint8_t *in, int count, qsizetype at, std::vector<uint8_t> *row, int *specified);
    bool keepRow(const std::vector<uint8_t> &row, int specified);
    bool skipRows(const Value &value);
    bool endRaster();
    bool move(bool horizontal, const Value &value, long long unitsPerInch);
    bool ejectPage();
    void reset();
    void resetMargins();
    int toDots(long long position) const;

    // Only a reference, so the stream must outlive the decoder. It is declared before m_r because
    // members are initialised in declaration order and m_r is built from it.
    const QByteArray &m_in;
    StreamReader m_r{m_in};
    QString m_error;
    qsizetype m_commandStart = 0;
    QByteArray m_commandName;
    bool m_inPcl = true;
    PclJob m_job;
    PclSettings m_s;
    // The exact margin. m_s.topMarginDots is derived from it and has to be recomputed whenever the
    // margin or the raster resolution changes.
    long long m_topMargin = defaultTopMargin;
    int m_compression = 0;
    // Both dimensions are -1 while undeclared. They are copied into each raster as it starts and
    // stay in force for later rasters and pages until reset().
    int m_declaredWidth = -1;
    int m_declaredHeight = -1;
    // The page being built.
    long long m_x = 0, m_y = 0; // cursor, 1/7200 inch from the logical page's left and top
    // Cleared when a page is ejected, so each page has to be positioned afresh. While a flag is
    // false the matching coordinate is stale, and relative moves and raster starts that need it
    // are refused.
    bool m_xSet = false, m_ySet = false;
    // Set once a raster starts on the page. A marked page is ejected by a reset, a universal exit
    // or a new page size or orientation; a form feed ejects an unmarked page too, as a blank one.
    bool m_marked = false;
    std::optional<Raster> m_raster;
    long long m_rasterX = 0, m_rasterY = 0;
    std::vector<Placed> m_placed;
    int m_placedResolution = 0;
    long long m_placedBytes = 0;
};

// Keeps the first error, so a caller may fail again on the way out without hiding the cause. The
// command is shown by m_commandName when escape() has set it, otherwise by the raw bytes since the
// command began.
bool PclDecoder::fail(qsizetype at, const QString &message)
{
    if (m_error.isEmpty())
        m_error = errorAt(at, m_commandName.isEmpty() ? m_r.since(m_commandStart) : m_commandName, message);
    return false;
}

std::optional<PclJob> PclDecoder::run(QString *error)
{
    // Gives the margins and topMarginDots their starting values before the first command.
    reset();
    bool ok = true;
    while (ok && !m_r.atEnd()) {
        m_commandStart = m_r.pos();
        m_commandName.clear();
        // Tested first because a universal exit also begins with ESC and would otherwise reach
        // escape(), which refuses '%'. It is recognised in job control as well as in PCL.
        if (m_r.atUniversalExit()) {
            ok = universalExit();
        } else if (!m_inPcl) {
            ok = jobControl();
        } else if (m_r.peek() == 0x1b) {
            ok = escape();
        } else if (m_r.peek() == 0x0c) {
            m_r.get();
            ok = !m_raster ? ejectPage() : fail(m_commandStart, QStringLiteral("form feed inside raster graphics"));
        } else {
            m_error = unexpectedByte(m_commandStart, m_r.get());
            ok = false;
        }
    }
    // There is no command left to quote, so the errors below name the end of the stream.
    m_commandName = "end of stream";
    if (ok && m_raster)
        ok = fail(m_r.pos(), QStringLiteral("the stream ends inside raster graphics"));
    if (ok && m_marked)
        ok = fail(m_r.pos(), QStringLiteral("the stream ends with a marked page that was never ejected"));
    if (!ok) {
        if (error)
            *error = m_error;
        return std::nullopt;
    }
    m_job.endsInJobControl = !m_inPcl;
    return std::move(m_job);
}

bool PclDecoder::universalExit()
{
    m_r.take(9);
    if (m_raster)
        return fail(m_commandStart, QStringLiteral("universal exit inside raster graphics"));
    // The page has to be composed while its settings and top margin still stand; reset() replaces
    // both.
    if (m_marked && !ejectPage())
        return false;
    reset();
    m_inPcl = false;
    return true;
}

bool PclDecoder::jobControl()
{
    bool enters = false;
    if (!readJobControl(m_r, "PCL", {}, &m_job.pjl, &enters, &m_error))
        return false;
    // The line is also added to the settings, so that pages which follow carry the job-control
    // lines read up to then. reset() preserves this list.
    m_s.pjl << m_job.pjl.last();
    m_inPcl = enters;
    return true;
}

bool PclDecoder::escape()
{
    m_r.get();
    if (m_r.atEnd())
        return fail(m_commandStart, QStringLiteral("truncated escape sequence"));
    const uint8_t family = m_r.get();
    // ESC followed by a character in this range is complete with two bytes, and only ESC E, the
    // reset, is accepted.
    if (family >= 0x30 && family <= 0x7e) {
        if (family != 'E')
            return fail(m_commandStart, QStringLiteral("escape sequence not understood"));
        if (m_raster)
            return fail(m_commandStart, QStringLiteral("reset inside raster graphics"));
        if (m_marked && !ejectPage())
            return false;
        reset();
        return true;
    }
    if (family < 0x21 || family > 0x2f || family == '%')
        return fail(m_commandStart, QStringLiteral("escape sequence not understood"));
    if (m_r.atEnd())
        return fail(m_commandStart, QStringLiteral("truncated escape sequence"));
    const uint8_t group = m_r.get();
    if (group < 0x60 || group > 0x7e)
        return fail(m_commandStart, QStringLiteral("escape sequence not understood"));
    // Each turn handles one value and its parameter character. A lower-case character means that
    // another part with the same family and group follows: ESC*p100x200Y runs as ESC*p100X and
    // then ESC*p200Y. Data bytes announced by a part are consumed inside command(), so the next
    // turn starts after them.
    for (;;) {
        const qsizetype partStart = m_r.pos();
        m_commandName.clear();
        Value value;
        if (!readValue(&value))
            return false;
        if (m_r.atEnd())
            return fail(m_commandStart, QStringLiteral("truncated escape sequence"));
        const uint8_t name = m_r.get();
        const bool more = name >= 0x60 && name <= 0x7e;
        if (!more && (name < 0x40 || name > 0x5e))
            return fail(m_commandStart, QStringLiteral("parameter character 0x%1 not understood").arg(name, 2, 16, QChar('0')));
        const uint8_t upper = more ? uint8_t(name - 0x20) : name;
        // Errors name this part of a combined sequence by itself.
        m_commandName =
            QByteArray("\x1b") + char(family) + char(group) + m_in.mid(partStart, m_r.pos() - partStart - 1) + char(upper);
        if (!command(family, group, upper, value))
            return false;
        if (!more)
            return true;
    }
}

// Reads an optional sign, digits and at most one point. Without digits the value is 0. A second
// point is left in the stream, where escape() refuses it as a parameter character. Ten digits,
// counted on both sides of the point, keep a whole number exact in a double.
bool PclDecoder::readValue(Value *value)
{
    QByteArray text;
    if (!m_r.atEnd() && (m_r.peek() == '+' || m_r.peek() == '-')) {
        value->signed_ = true;
        text += char(m_r.get());
    }
    int digits = 0;
    bool point = false;
    while (!m_r.atEnd() && ((m_r.peek() >= '0' && m_r.peek() <= '9') || (m_r.peek() == '.' && !point))) {
        if (m_r.peek() == '.')
            point = true;
        else if (++digits > 10)
            return fail(m_commandStart, QStringLiteral("number longer than 10 digits"));
        text += char(m_r.get());
    }
    value->present = digits > 0;
    value->number = digits ? text.toDouble() : 0;
    // Judged by value and not by spelling, so 12.0 passes as a whole number.
    value->integral = std::floor(value->number) == value->number;
    return true;
}

bool PclDecoder::command(uint8_t family, uint8_t group, uint8_t name, const Value &value)
{
    const qsizetype at = m_commandStart;
    // Within a raster only the ESC*b commands and the two end commands are allowed. Resolution,
    // colour and declared size therefore cannot change between the start and the end of a raster.
    const bool raster = family == '*' && (group == 'b' || (group == 'r' && (name == 'C' || name == 'B')));
    if (m_raster && !raster)
        return fail(at, QStringLiteral("command inside raster graphics (end them with ESC*rC first)"));
    // Only the ESC&a group may carry fractions, for positions such as 72.5 decipoints.
    if (!value.integral && !(family == '&' && group == 'a'))
        return fail(at, QStringLiteral("the value must be a whole number"));
    const long long v = value.integer();
    if (family == '&' && group == 'l')
        return lCommand(name, value);
    if (family == '&' && group == 'u' && name == 'D') {
        // An exact divisor lets move() convert units to 1/7200 inch by a whole factor: 300 units
        // an inch give a factor of 24.
        if (v < 96 || v > perInch || perInch % v != 0)
            return fail(at, QStringLiteral("unit of measure must divide 7200"));
        m_s.unitsPerInch = int(v);
        return true;
    }
    if (family == '&' && group == 'a') {
        if (name == 'H' || name == 'V')
            return move(name == 'H', value, 720);
        if ((name == 'L' || name == 'M') && value.integral && v >= 0 && v <= 999) {
            (name == 'L' ? m_s.leftMargin : m_s.rightMargin) = int(v);
            return true;
        }
    }
    if (family == '&' && group == 'b' && name == 'M' && (v == 0 || v == 1)) {
        m_s.monochromeMode = int(v);
        return true;
    }
    if (family == '*' && group == 'p' && (name == 'X' || name == 'Y'))
        return move(name == 'X', value, m_s.unitsPerInch);
    if (family == '*' && group == 't' && name == 'R') {
        static const int known[] = {75, 100, 150, 200, 300, 600, 1200};
        if (std::find(std::begin(known), std::end(known), v) == std::end(known))
            return fail(at, QStringLiteral("raster resolution %1 is not a PCL resolution").arg(v));
        m_s.rasterResolution = int(v);
        // The margin itself stays where it is, but its value in dots depends on the resolution
        // just set.
        m_s.topMarginDots = toDots(m_topMargin);
        return true;
    }
    if (family == '*' && (group == 'r' || group == 'b'))
        return rasterCommand(group, name, value);
    if (family == '*' && group == 'v' && name == 'W')
        return configureImageData(value);
    return fail(at, QStringLiteral("command not understood"));
}

bool PclDecoder::lCommand(uint8_t name, const Value &value)
{
    const qsizetype at = m_commandStart;
    const long long v = value.integer();
    switch (name) {
    case 'X':
        if (v < 1 || v > 999)
            return fail(at, QStringLiteral("copies out of range 1-999"));
        m_s.copies = int(v);
        return true;
    case 'A': {
        static const int sizes[] = {1, 2, 3, 6, 25, 26, 27, 45, 46, 71, 72, 80, 81, 90, 91, 100, 101};
        if (std::find(std::begin(sizes), std::end(sizes), v) == std::end(sizes))
            return fail(at, QStringLiteral("page size %1 is not understood").arg(v));
        // A marked page is finished under the old size and margins before the new ones are stored.
        if (m_marked && !ejectPage())
            return false;
        m_s.pageSize = int(v);
        resetMargins();
        return true;
    }
    case 'O':
        if (v < 0 || v > 3)
            return fail(at, QStringLiteral("orientation out of range 0-3"));
        if (m_marked && !ejectPage())
            return false;
        m_s.orientation = int(v);
        resetMargins();
        return true;
    case 'S':
        if (v < 0 || v > 2)
            return fail(at, QStringLiteral("duplex out of range 0-2"));
        m_s.duplex = int(v);
        return true;
    case 'C':
        if (v < 0 || v > 336)
            return fail(at, QStringLiteral("line spacing out of range 0-336"));
        m_s.lineSpacing48 = int(v);
        return true;
    case 'E':
        if (v < 0 || v > 1000)
            return fail(at, QStringLiteral("top margin out of range 0-1000"));
        m_s.topMarginLines = int(v);
        // The spacing is in 1/48 inch, or 150 steps, so 6 lines at spacing 8 give 6 * 8 * 150 =
        // 7200, one inch. The margin is fixed here; a later change of spacing does not move it.
        m_topMargin = v * m_s.lineSpacing48 * (perInch / 48);
        m_s.topMarginDots = toDots(m_topMargin);
        return true;
    default:
        return fail(at, QStringLiteral("command not understood"));
    }
}

bool PclDecoder::rasterCommand(uint8_t group, uint8_t name, const Value &value)
{
    const qsizetype at = m_commandStart;
    const long long v = value.integer();
    if (group == 'r') {
        switch (name) {
        case 'F':
            if (v != 0 && v != 3)
                return fail(at, QStringLiteral("raster presentation must be 0 or 3"));
            m_s.presentation = int(v);
            return true;
        case 'S':
            if (v < 0 || v > maxWidth)
                return fail(at, QStringLiteral("raster width out of range 0-%1").arg(maxWidth));
            m_declaredWidth = int(v);
            return true;
        case 'T':
            if (v < 0 || v > maxHeight)
                return fail(at, QStringLiteral("raster height out of range 0-%1").arg(maxHeight));
            m_declaredHeight = int(v);
            return true;
        case 'U':
            if (v != 1)
                return fail(at, QStringLiteral("only the single-plane palette (1) is understood"));
            m_s.colour = false;
            return true;
        case 'A':
            return startRaster(value);
        case 'C':
        case 'B':
            if (!m_raster)
                return fail(at, QStringLiteral("end of raster graphics that were not started"));
            if (name == 'C') // the newer end also resets the compression method
                m_compression = 0;
            return endRaster();
        }
        return fail(at, QStringLiteral("command not understood"));
    }
    switch (name) {
    case 'M':
        if (v != 0 && v != 2 && v != 3)
            return fail(at, QStringLiteral("compression method %1 is not understood (0, 2 and 3 are)").arg(v));
        m_compression = int(v);
        return true;
    case 'W':
        return m_raster ? transferRow(value) : fail(at, QStringLiteral("raster data outside raster graphics"));
    case 'Y':
        return m_raster ? skipRows(value) : fail(at, QStringLiteral("raster offset outside raster graphics"));
    }
    return fail(at, QStringLiteral("command not understood"));
}

bool PclDecoder::configureImageData(const Value &value)
{
    const qsizetype at = m_commandStart;
    if (value.integer() != 6)
        return fail(at, QStringLiteral("only the 6-byte image data configuration is understood"));
    // The data follows the command directly and is taken here, so that escape() resumes behind it.
    // Colour then stays selected until ESC*r1U or a reset.
    if (m_r.remaining() < 6)
        return fail(at, QStringLiteral("truncated: 6 data bytes announced, %1 left").arg(m_r.remaining()));
    const auto *b = reinterpret_cast<const uint8_t *>(m_r.take(6));
    if (b[0] != 0 && b[0] != 2)
        return fail(at, QStringLiteral("colour space %1 is not understood (0 and 2, RGB, are)").arg(b[0]));
    if (b[1] != 3)
        return fail(at, QStringLiteral("pixel encoding %1 is not understood (3, direct by pixel, is)").arg(b[1]));
    if (b[3] != 8 || b[4] != 8 || b[5] != 8)
        return fail(at, QStringLiteral("only 8 bits a primary are understood"));
    m_s.colour = true;
    return true;
}

bool PclDecoder::startRaster(const Value &value)
{
    const qsizetype at = m_commandStart;
    const long long v = value.integer();
    if (v != 0 && v != 1)
        return fail(at, QStringLiteral("raster start mode %1 is not understood (0 and 1 are)").arg(v));
    // Mode 1 starts at the cursor and needs both coordinates; mode 0 starts at the left edge and
    // needs only the vertical one.
    if (!m_ySet || (v == 1 && !m_xSet))
        return fail(at, QStringLiteral("raster graphics start before the cursor was positioned on this page"));
    if (m_s.presentation == 3 && m_s.orientation != 0)
        return fail(at, QStringLiteral("raster presentation 3 on a rotated page is not supported"));
    // A page is composed into a single raster with one channel count and one resolution, so a
    // raster that differs from those already queued is refused before its data is read.
    if (!m_placed.empty() && m_placed.front().block.colour != m_s.colour)
        return fail(at, QStringLiteral("a page mixing grey and colour raster is not supported"));
    if (!m_placed.empty() && m_s.rasterResolution != m_placedResolution)
        return fail(at, QStringLiteral("a page mixing raster resolutions is not supported"));
    Raster raster;
    m_rasterX = v == 1 ? m_x : 0;
    m_rasterY = m_y;
    raster.block.declaredWidth = m_declaredWidth;
    raster.block.declaredHeight = m_declaredHeight;
    raster.block.colour = m_s.colour;
    // A declared width of 100 gives 13 bytes in monochrome, the last one partly used, and 300
    // bytes in colour.
    if (m_declaredWidth >= 0)
        raster.rowBytes = m_s.colour ? 3 * m_declaredWidth : (m_declaredWidth + 7) / 8;
    raster.seed.assign(size_t(raster.rowBytes), 0);
    m_raster = std::move(raster);
    m_placedResolution = m_s.rasterResolution;
    m_marked = true;
    return true;
}

bool PclDecoder::transferRow(const Value &value)
{
    const qsizetype at = m_commandStart;
    const long long count = value.integer();
    if (count < 0 || count > maxRowBytes)
        return fail(at, QStringLiteral("row byte count out of range 0-%1").arg(maxRowBytes));
    if (m_r.remaining() < count)
        return fail(at, QStringLiteral("truncated: %1 data bytes announced, %2 left").arg(count).arg(m_r.remaining()));
    // Remembered before the data is taken, so that errors within a row can point at the offending
    // byte and not at the start of the command.
    const qsizetype dataStart = m_r.pos();
    const auto *data = reinterpret_cast<const uint8_t *>(m_r.take(count));
    std::vector<uint8_t> row;
    int specified = 0;
    return decodeRow(data, int(count), dataStart, &row, &specified) && keepRow(row, specified);
}

// Decodes one row by the current compression method against the seed row.
bool PclDecoder::decodeRow(const uint8_t *in, int count, qsizetype at, std::vector<uint8_t> *row, int *specified)
{
    Raster &r = *m_raster;
    const int limit = r.rowBytes ? r.rowBytes : maxRowBytes;
    r.block.methods |= 1u << m_compression;
    // Writes one decoded byte, growing the row with zeros as needed. Bytes past the declared width
    // are dropped, as a row may be longer than the raster. The highest index written, plus one,
    // becomes the specified length.
    auto put = [&](int index, uint8_t byte) {
        if (index >= limit)
            return; // past the raster width: clipped
        if (index >= int(row->size()))
            row->resize(size_t(index) + 1, 0);
        (*row)[index] = byte;
        *specified = std::max(*specified, index + 1);
    };
    if (m_compression == 0) {
        for (int i = 0; i < count; ++i)
            put(i, in[i]);
    } else if (m_compression == 2) {
        int out = 0;
        for (int i = 0; i < count;) {
            // The control byte is signed. 02 is followed by three literal bytes, FE (-2) repeats
            // the next byte three times, and 80 (-128) does nothing.
            const int control = int8_t(in[i++]);
            if (control >= 0) {
                if (i + control + 1 > count)
                    return fail(
                        at + i - 1,
                        QStringLiteral("PackBits literal run of %1 bytes, the row has %2 left").arg(control + 1).arg(count - i));
                for (int k = 0; k <= control; ++k)
                    put(out++, in[i++]);
            } else if (control != -128) {
                if (i >= count)
                    return fail(at + i - 1, QStringLiteral("PackBits repeat run without its byte"));
                for (int k = 0; k <= -control; ++k)
                    put(out++, in[i]);
                ++i;
            }
        }
    } else {
        *row = r.seed;
        *specified = r.seedSpecified;
        int position = 0;
        for (int i = 0; i < count;) {
            const qsizetype runStart = at + i;
            const uint8_t command = in[i++];
            // The top three bits hold the number of replaced bytes less one, the low five the
            // distance to skip. 0x22 gives 1 + 1 = 2 bytes after skipping 2.
            const int replace = (command >> 5) + 1;
            int offset = command & 31;
            // An offset of 31 continues in the next byte, and each 255 there calls for one more:
            // 31, 255, 4 add up to 290.
            for (bool more = offset == 31; more;) {
                if (i >= count)
                    return fail(runStart, QStringLiteral("delta-row offset bytes end with the row"));
                offset += in[i];
                more = in[i++] == 255;
            }
            // Offsets count from the byte after the previous run, where the copy loop below has
            // left position.
            position += offset;
            if (i + replace > count)
                return fail(runStart,
                            QStringLiteral("delta-row run of %1 bytes, the row has %2 left").arg(replace).arg(count - i));
            // Unlike the other methods, a run past the row width is an error here and is not
            // clipped.
            if (position + replace > limit)
                return fail(runStart,
                            QStringLiteral("delta-row run reaches byte %1, past the row width of %2 bytes")
                                .arg(position + replace)
                                .arg(limit));
            for (int k = 0; k < replace; ++k)
                put(position++, in[i++]);
        }
    }
    // Pads a short row to the declared width, so that it can serve as the next seed at full
    // length. The specified length is left alone.
    if (int(row->size()) < r.rowBytes)
        row->resize(size_t(r.rowBytes), 0);
    return true;
}

// The row becomes the seed, and a printed row of the block unless it lies
// past the declared height.
bool PclDecoder::keepRow(const std::vector<uint8_t> &row, int specified)
{
    Raster &r = *m_raster;
    // skipRows() passes the seed itself, with the seed already cleared and its specified length
    // already set to 0, so there is nothing to copy.
    if (&row != &r.seed) {
        r.seed = row;
        r.seedSpecified = specified;
    }
    PclRasterBlock &block = r.block;
    block.longestRowBytes = std::max(block.longestRowBytes, specified);
    ++block.rowsSent;
    // Rows past the declared height still count as sent and have already become the seed, so later
    // delta rows decode correctly; they are just not printed.
    if (block.declaredHeight >= 0 && block.rowsSent > block.declaredHeight)
        return true;
    ++block.rowsPrinted;
    const int channels = block.colour ? 3 : 1;
    // Without a declared width the block grows to its longest row: monochrome rows of 2 and then 3
    // bytes make it 16 and then 24 pixels wide.
    const int width =
        std::max(r.pixelWidth, block.declaredWidth >= 0 ? block.declaredWidth : (block.colour ? specified / 3 : specified * 8));
    // rowsPrinted already includes this row, and m_placedBytes adds the page's finished rasters,
    // so the limit covers the whole page.
    if ((long long)width * channels * block.rowsPrinted + m_placedBytes > RasterComposer::maxBytes)
        return fail(m_commandStart, QStringLiteral("the page's raster exceeds %1 bytes").arg(RasterComposer::maxBytes));
    if (width > r.pixelWidth) { // earlier rows get white on the right
        std::vector<uint8_t> wider(size_t(width) * channels * (block.rowsPrinted - 1), 255);
        for (int y = 0; y < block.rowsPrinted - 1; ++y)
            std::copy_n(&r.pixels[size_t(y) * r.pixelWidth * channels], size_t(r.pixelWidth) * channels,
                        &wider[size_t(y) * width * channels]);
        r.pixels = std::move(wider);
        r.pixelWidth = width;
    }
    const size_t start = r.pixels.size();
    r.pixels.resize(start + size_t(r.pixelWidth) * channels, 255);
    uint8_t *out = r.pixels.data() + start;
    if (block.colour) {
        const int pixels = std::min(r.pixelWidth, specified / 3);
        // Copies whole pixels only. What the data did not specify keeps the 255 from the resize,
        // which is white.
        std::copy_n(row.begin(), size_t(pixels) * 3, out);
    } else {
        const int pixels = std::min(r.pixelWidth, specified * 8);
        // The high bit is the leftmost dot, and a set bit prints black: pixel 10 is bit 5 of byte
        // 1.
        for (int x = 0; x < pixels; ++x)
            out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    return true;
}

bool PclDecoder::skipRows(const Value &value)
{
    const long long rows = value.integer();
    Raster &r = *m_raster;
    if (rows < 0 || r.block.rowsSent + rows > maxHeight)
        return fail(m_commandStart, QStringLiteral("raster offset out of range"));
    // Only rows inside the declared height take up memory. With 100 declared and 95 sent, skipping
    // 10 prints 5; the lower bound of 0 covers a raster already past its height.
    const long long printed =
        r.block.declaredHeight < 0 ? rows : std::clamp<long long>(r.block.declaredHeight - r.block.rowsSent, 0, rows);
    if ((printed + r.block.rowsPrinted) * r.pixelWidth * (r.block.colour ? 3 : 1) + m_placedBytes > RasterComposer::maxBytes)
        return fail(m_commandStart, QStringLiteral("the page's raster exceeds %1 bytes").arg(RasterComposer::maxBytes));
    // A delta row after an offset therefore builds on a blank row. This also holds for an offset
    // of 0 rows, which prints nothing.
    std::fill(r.seed.begin(), r.seed.end(), 0);
    r.seedSpecified = 0;
    for (long long i = 0; i < rows; ++i)
        if (!keepRow(r.seed, 0))
            return false;
    return true;
}

bool PclDecoder::endRaster()
{
    Raster r = std::move(*m_raster);
    m_raster.reset();
    m_placedBytes += (long long)r.pixels.size();
    // The cursor moves below the declared height even when fewer rows were sent. Without one it
    // moves by the rows sent: 100 rows at 300 dots an inch advance 100 * 24 = 2400 steps, a third
    // of an inch. The vertical position stays set, so another raster can follow without a new
    // move.
    const int rowsAdvanced = r.block.declaredHeight >= 0 ? r.block.declaredHeight : r.block.rowsSent;
    m_x = m_rasterX;
    m_y = m_rasterY + rowsAdvanced * (perInch / m_s.rasterResolution);
    m_placed.push_back({m_rasterX, m_rasterY, std::move(r.pixels), r.pixelWidth, r.block});
    return true;
}

bool PclDecoder::move(bool horizontal, const Value &value, long long unitsPerInch)
{
    if (std::abs(value.number) > 1e7)
        return fail(m_commandStart, QStringLiteral("position out of range"));
    // Decipoints, at 720 an inch, have a factor of 10, so 360 becomes 3600, half an inch. The
    // limit on the number above keeps the product well within range.
    const long long units = std::llround(value.number * double(perInch / unitsPerInch));
    bool &set = horizontal ? m_xSet : m_ySet;
    long long &position = horizontal ? m_x : m_y;
    if (value.signed_ && !set)
        return fail(m_commandStart, QStringLiteral("relative move before any absolute position on this page"));
    // Absolute vertical positions are measured from the top margin but stored from the top of the
    // logical page. With the default margin, 300 units at 300 an inch become 7200 + 3600 = 10800.
    // Relative moves add no margin.
    position = value.signed_ ? position + units : units + (horizontal ? 0 : m_topMargin);
    set = true;
    if (std::abs(position) > 1000 * perInch)
        return fail(m_commandStart, QStringLiteral("position more than 1000 inches from the origin"));
    return true;
}

// Rounds down on both sides of zero. At 300 dots an inch 3600 gives 150, and -1 gives -1, where
// plain division would give 0 and shift positions above the margin by a dot.
int PclDecoder::toDots(long long position) const
{
    const long long scaled = position * m_s.rasterResolution;
    return int(scaled >= 0 ? scaled / perInch : -((-scaled + perInch - 1) / perInch));
}

bool PclDecoder::ejectPage()
{
    RasterComposer composer;
    std::vector<PclRasterBlock> blocks;
    for (Placed &placed : m_placed) {
        PclRasterBlock block = placed.block;
        block.x = toDots(placed.x);
        // Row 0 of the finished page is the top margin, so a raster placed above it gets a
        // negative y. The margin in force at the eject is the one used.
        block.y = toDots(placed.y - m_topMargin);
        const QString problem = composer.add(block.x, block.y, placed.width, block.rowsPrinted, block.colour ? 3 : 1,
                                             m_placedResolution, std::move(placed.pixels), false);
        if (!problem.isEmpty())
            return fail(m_commandStart, problem);
        blocks.push_back(block);
    }
    QString problem;
    std::optional<DecodedRaster> raster = composer.compose(&problem);
    if (!raster)
        return fail(m_commandStart, problem);
    PclPage page;
    static_cast<DecodedRaster &>(page) = std::move(*raster);
    // A page without raster gets no resolution from the composer and takes the current setting.
    if (!page.resolution)
        page.resolution = m_s.rasterResolution;
    page.number = int(m_job.pages.size()) + 1;
    page.settings = m_s;
    page.blocks = std::move(blocks);
    m_job.pages.push_back(std::move(page));
    // The queue, its byte count and the position flags belong to one page. Settings, compression
    // method and declared raster size carry over to the next.
    m_placed.clear();
    m_placedBytes = 0;
    m_marked = false;
    m_xSet = m_ySet = false;
    return true;
}

// Restores the settings to their defaults but keeps the job-control lines. It leaves m_placed and
// m_marked untouched, so a caller with a marked page has to eject it first.
void PclDecoder::reset()
{
    PclSettings fresh;
    fresh.pjl = m_s.pjl;
    m_s = fresh;
    m_compression = 0;
    m_declaredWidth = m_declaredHeight = -1;
    m_xSet = m_ySet = false;
    resetMargins();
}

void PclDecoder::resetMargins()
{
    // 8/48 inch is six lines an inch. The -1 below marks a top margin not given in lines, for
    // which the half-inch default applies.
    m_s.lineSpacing48 = 8;
    m_s.topMarginLines = -1;
    m_s.leftMargin = 0;
    m_s.rightMargin = -1;
    m_topMargin = defaultTopMargin;
    m_s.topMarginDots = toDots(m_topMargin);
}

} // namespace

std::optional<PclJob> decodePclJob(const QByteArray &stream, QString *error) { return PclDecoder(stream).run(error); }

// Keeps only the pages; a caller that also needs the job-control lines or endsInJobControl has to
// use decodePclJob().
std::optional<std::vector<PclPage>> decodePcl(const QByteArray &stream, QString *error)
{
    std::optional<PclJob> job = decodePclJob(stream, error);
    if (!job)
        return std::nullopt;
    return std::move(job->pages);
}

} // namespace tw::decoders
