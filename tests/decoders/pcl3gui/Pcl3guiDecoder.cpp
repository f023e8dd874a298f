/*
 * Walks a byte stream once, front to back, and rebuilds its pages, stopping at the first error.
 * run() switches between job-control lines and PCL; escape() and sequence() split PCL into
 * commands, which handle() records, applies to the raster state or passes on with their data. A
 * row goes through row(), then rawPixels() or codedPixels(), then addRow(), which gives it to the
 * composer until endPage() composes the page. The methods share m_job, m_page and m_y, so order
 * counts: the raster configuration must precede the rows, and raster graphics must end before the
 * form feed.
 */
#include "pcl3gui/Pcl3guiDecoder.h"

#include "common/CommandDecoder.h"

namespace tw::decoders {

namespace {

// Counts a leading sign too. Ten characters fit a long long with plenty of room, so the sums and
// range checks in handle() cannot overflow.
constexpr int maxDigits = 10;
constexpr int maxData = 65535;
// Bounds m_y, which keeps its casts to int lossless.
constexpr long long maxRows = 1000000;
// Commands that are stored with whatever value they carry and have no effect on how the rows are
// decoded.
const QByteArrayList recorded{"&lH", "&lS", "&lM", "&lE", "&lL", "&lA", "&lO", "&uD", "*rS", "*oM"};

class Pcl3guiDecoder : CommandDecoder {
public:
    using CommandDecoder::CommandDecoder;
    std::optional<Pcl3guiJob> run(QString *error);

private:
    bool escape();
    bool sequence(char parameterized, char group);
    bool handle(const QByteArray &key, long long value, const QByteArray &text, qsizetype valueAt, bool terminates);
    bool rasterConfiguration(const QByteArray &data);
    bool row(qsizetype length);
    bool rawPixels(const uint8_t *p, int n, std::vector<uint8_t> *rgb);
    bool codedPixels(uint8_t first, const uint8_t *p, int n, std::vector<uint8_t> *rgb);
    bool pixel(const uint8_t *p, std::vector<uint8_t> *rgb, int count = 1);
    bool addRow(std::vector<uint8_t> rgb, Pcl3guiRow::Form form, int bytes);
    bool endPage();

    Pcl3guiJob m_job;
    // A stream may open directly with PCL; only a universal exit switches to job control.
    bool m_inPcl = true;
    bool m_inRaster = false;
    // Set by *b0V and consumed by the next row, so one empty plane serves exactly one row.
    bool m_planeSent = false;
    bool m_closed = false; // the last command was *b0M ending a sequence
    qsizetype m_valueAt = 0;
    Pcl3guiPage m_page;
    // The page has at least one row, so a reset or the end of the stream must not come before its
    // form feed.
    bool m_marked = false;
    bool m_layoutKnown = false;
    // Where the next row goes. Each row advances it by one and *bY by its value; starting raster
    // graphics sets it back to 0.
    long long m_y = 0;
    std::vector<uint8_t> m_previous; // the last row of the page
    RasterComposer m_composer;
};

// Good for one call per decoder, since the result is moved out of m_job at the end.
std::optional<Pcl3guiJob> Pcl3guiDecoder::run(QString *error)
{
    bool ok = true;
    while (ok && !m_r.atEnd()) {
        m_start = m_r.pos();
        // Reads and clears the flag in one step, so it holds only for the item right after the
        // closing *b0M. In "0M0M" the second "0M" is accepted as text, but a third would be an
        // unexpected byte.
        const bool closed = std::exchange(m_closed, false);
        if (m_r.atUniversalExit()) {
            // ESC and the eight characters "%-12345X" make nine bytes.
            m_r.take(9);
            ok = !m_inRaster || fail(QStringLiteral("universal exit inside raster graphics"));
            m_inPcl = false;
        } else if (!m_inPcl) {
            bool enters = false;
            ok = readJobControl(m_r, "PCL3GUI", {}, &m_job.pjl, &enters, &m_error);
            m_inPcl = enters;
        } else if (m_r.peek() == 0x1b) {
            m_r.get();
            ok = need(1) && escape();
        } else if (m_r.peek() == 0x0c) {
            m_r.get();
            ok = endPage();
        } else if (closed && m_r.remaining() >= 2 && m_r.peek() == '0' && m_r.peek(1) == 'M') {
            m_r.take(2);
            m_page.closingText += "0M";
        } else {
            m_error = unexpectedByte(m_start, m_r.get());
            ok = false;
        }
    }
    // Errors about a missing ending should name the end of the stream, not the last command read.
    m_start = m_r.pos();
    if (ok && m_inRaster)
        fail(QStringLiteral("the stream ends inside raster graphics (ESC *rC missing)"));
    else if (ok && m_marked)
        fail(QStringLiteral("the stream ends with a page that was never ended (FF missing)"));
    if (!finish(error))
        return std::nullopt;
    m_job.endsInJobControl = !m_inPcl;
    return std::move(m_job);
}

// Runs with the ESC already taken. A reset is only counted: the raster configuration and the
// recorded values stay in force after it.
bool Pcl3guiDecoder::escape()
{
    const uint8_t c = m_r.get();
    if (c == 'E') {
        if (m_inRaster)
            return fail(QStringLiteral("reset inside raster graphics"));
        if (m_marked)
            return fail(QStringLiteral("reset with a page that was never ended (FF missing)"));
        ++m_job.resets;
        return true;
    }
    // need(1) comes last so that it is asked only for a valid character. If it fails it has
    // already set m_error, and that message is kept instead of the general one.
    if (c < 0x21 || c > 0x2f || !need(1))
        return m_error.isEmpty() ? fail(QStringLiteral("escape sequence not understood")) : false;
    const uint8_t group = m_r.get();
    if (group < 0x60 || group > 0x7e)
        return fail(QStringLiteral("escape sequence not understood"));
    return sequence(char(c), char(group));
}

// Value and parameter-character pairs until an upper-case parameter character.
bool Pcl3guiDecoder::sequence(char parameterized, char group)
{
    for (;;) {
        // Kept from before the sign and digits are read, because handle() reports rows and moves
        // by the offset of their value.
        const qsizetype valueAt = m_r.pos();
        QByteArray value;
        if (!m_r.atEnd() && (m_r.peek() == '-' || m_r.peek() == '+'))
            value += char(m_r.get());
        // Lets the value grow one character past the limit, which is how the next check tells a
        // value that is too long from one that just fits.
        while (!m_r.atEnd() && m_r.peek() >= '0' && m_r.peek() <= '9' && value.size() <= maxDigits)
            value += char(m_r.get());
        if (value.size() > maxDigits)
            return fail(QStringLiteral("value longer than %1 digits").arg(maxDigits));
        if (m_r.atEnd())
            return fail(QStringLiteral("truncated command"));
        const uint8_t c = m_r.get();
        const bool terminates = c >= 0x40 && c <= 0x5e;
        if (!terminates && (c < 0x60 || c > 0x7e))
            return fail(QStringLiteral("parameter character 0x%1 not understood").arg(c, 2, 16, QChar('0')));
        // Folds the parameter character to upper case, so "*b5y" and "*b5Y" both reach handle() as
        // "*bY". A value without digits converts to 0.
        const QByteArray key = QByteArray() + parameterized + group + char(terminates ? c : c - 0x20);
        if (!handle(key, value.toLongLong(), value + char(c), valueAt, terminates))
            return false;
        if (terminates)
            return true;
    }
}

// Dispatches one command. The key is upper-cased, while text holds the value as sent plus its own
// parameter character; terminates tells whether this command ends the sequence.
bool Pcl3guiDecoder::handle(const QByteArray &key, long long value, const QByteArray &text, qsizetype valueAt, bool terminates)
{
    m_valueAt = valueAt;
    if (key.startsWith("*b"))
        m_start = valueAt; // errors name the row or move, not the open sequence's start
    if (recorded.contains(key)) {
        // Rebuilds the command as if it had been sent alone: "l" and "H" come from the key and
        // "-2" from the text, giving "&l-2H". The list keeps repeated commands, while the map
        // keeps the last value only.
        m_job.commands << key.left(2) + text.left(text.size() - 1) + key.right(1);
        m_job.values[key] = value;
        return true;
    }
    if (key == "*oW" || key == "*gW" || key == "*bW") {
        if (value < 0 || value > maxData)
            return fail(QStringLiteral("data of %1 bytes").arg(value));
        // The length has to be checked against the bytes left before take() is called for them.
        if (!need(value))
            return false;
        if (key == "*bW")
            return row(value);
        const QByteArray data(m_r.take(value), value);
        if (key == "*gW")
            return rasterConfiguration(data);
        m_job.configurations << data;
        return true;
    }
    if (key == "*rA") {
        if (m_inRaster || (value != 0 && value != 1))
            return fail(m_inRaster ? QStringLiteral("raster graphics started twice")
                                   : QStringLiteral("raster start not understood"));
        m_inRaster = true;
        m_y = 0;
        return true;
    }
    if (key == "*rC") {
        if (!m_inRaster)
            return fail(QStringLiteral("end of raster graphics that did not start"));
        m_inRaster = false;
        return true;
    }
    if (!m_inRaster && key.startsWith("*b"))
        return fail(QStringLiteral("raster command outside raster graphics"));
    if (key == "*bY") {
        if (value < 0 || m_y + value > maxRows)
            return fail(QStringLiteral("move of %1 rows not understood").arg(value));
        // m_previous is left alone, so a zero-length row after a move still repeats the row sent
        // before it.
        m_y += value;
        m_page.moves.push_back(int(value));
        return true;
    }
    if (key == "*bV") {
        // Refuses a second plane before the same row as well as any plane that carries data.
        if (value != 0 || m_job.components != 2 || m_planeSent)
            return fail(
                QStringLiteral("plane data not understood (only one empty plane before each row of a 2-component raster)"));
        m_planeSent = true;
        return true;
    }
    if (key == "*bM" && value == 0) {
        // Only an upper-case M ends the sequence and lets run() accept the extra "0M"; after a
        // lower-case m the sequence simply goes on.
        m_closed = terminates;
        return true;
    }
    return fail(QStringLiteral("command not understood"));
}

// Checks the whole block before storing anything. The length must be 12 bytes for one component
// and 20 for two; the second byte may have any value.
bool Pcl3guiDecoder::rasterConfiguration(const QByteArray &data)
{
    const auto *d = reinterpret_cast<const uint8_t *>(data.constData());
    // The count is read only if the block reaches that far; 0 then falls through to the rejection.
    const int n = data.size() >= 4 ? d[3] : 0;
    if (data.size() < 4 || d[0] != 6 || d[2] != 0 || n < 1 || n > 2 || data.size() != 4 + 8 * n)
        return fail(QStringLiteral("raster configuration not understood"));
    // Starts at byte 4 for one component and at byte 12 for two. Its bytes 02 58 give 2 * 256 + 88
    // = 600.
    const uint8_t *last = d + 4 + 8 * (n - 1);
    const int horizontal = last[0] << 8 | last[1], vertical = last[2] << 8 | last[3];
    if (horizontal != vertical || horizontal < 1 || horizontal > 4800)
        return fail(QStringLiteral("resolution %1 x %2 not understood").arg(horizontal).arg(vertical));
    m_job.rasterConfiguration = data;
    m_job.components = n;
    m_job.resolution = horizontal;
    return true;
}

// Unpacks three bytes and appends the colour count times. The bytes 40 40 C1 give red 128, green
// 129 and a 7-bit blue of 65, which becomes 130 plus its repeated top bit, 131.
bool Pcl3guiDecoder::pixel(const uint8_t *p, std::vector<uint8_t> *rgb, int count)
{
    if (p[0] & 0x80)
        return fail(QStringLiteral("pixel %1 has its top bit set").arg(rgb->size() / 3));
    const int blue = p[2] & 0x7f;
    const uint8_t r = uint8_t(p[0] << 1 | p[1] >> 7), g = uint8_t(p[1] << 1 | p[2] >> 7), b = uint8_t(blue << 1 | blue >> 6);
    // Checked before anything is inserted, so a huge run count cannot grow the row first.
    if ((long long)rgb->size() / 3 + count > 0xffff)
        return fail(QStringLiteral("a row of more than 65535 pixels"));
    for (int i = 0; i < count; ++i)
        rgb->insert(rgb->end(), {r, g, b});
    return true;
}

bool Pcl3guiDecoder::rawPixels(const uint8_t *p, int n, std::vector<uint8_t> *rgb)
{
    // Eight pixels and their count byte take 25 bytes, so anything shorter must be 1 to 7 pixels
    // and a final 0, which is 4 to 22 bytes. The remainder is tested first, so an empty row fails
    // before its last byte is looked at.
    if (n < 25) {
        if ((n - 1) % 3 || n < 4 || p[n - 1] != 0)
            return fail(QStringLiteral("a raw row of %1 bytes is not pixels and a final count 0").arg(n));
        for (int i = 0; i + 1 < n; i += 3)
            if (!pixel(p + i, rgb))
                return false;
        return true;
    }
    int at = 0;
    for (; at < 24; at += 3)
        if (!pixel(p + at, rgb))
            return false;
    for (;;) {
        if (at >= n)
            return fail(QStringLiteral("the raw row ends where a count byte is due (pixel %1)").arg(rgb->size() / 3));
        // A row of 263 pixels has 255 left after the first eight, so it carries the count 255 and
        // then a count of 0. Without that 0 the loop would find no byte where one is due.
        const int count = p[at++];
        if (at + 3 * count > n)
            return fail(
                QStringLiteral("count %1 at pixel %2 runs past the row's %3 bytes").arg(count).arg(rgb->size() / 3).arg(n));
        for (int i = 0; i < count; ++i, at += 3)
            if (!pixel(p + at, rgb))
                return false;
        if (count < 255)
            break;
    }
    if (at != n)
        return fail(QStringLiteral("%1 bytes after the raw row's last group").arg(n - at));
    return true;
}

// Takes the first command separately because row() has already read it out of the prefix; p starts
// at that command's pixel.
bool Pcl3guiDecoder::codedPixels(uint8_t first, const uint8_t *p, int n, std::vector<uint8_t> *rgb)
{
    int at = 0;
    // The first pass runs even when n is 0, so a prefix with no pixel after it is reported as
    // running past the data.
    for (bool isFirst = true; isFirst || at < n; isFirst = false) {
        const uint8_t command = isFirst ? first : p[at++];
        if (command != 0 && (command < 0x80 || command > 0x87))
            return fail(QStringLiteral("coded row command 0x%1 at pixel %2 not understood")
                            .arg(command, 2, 16, QChar('0'))
                            .arg(rgb->size() / 3));
        if (at + 3 > n)
            return fail(QStringLiteral("command 0x%1 at pixel %2 runs past the row's data")
                            .arg(command, 2, 16, QChar('0'))
                            .arg(rgb->size() / 3));
        const uint8_t *value = p + at;
        at += 3;
        // 0x80 gives 128 - 126 = 2 pixels and 0x86 gives 8.
        int count = command == 0 ? 1 : command - 126;
        if (command == 0x87) {
            count = 9;
            int part;
            do {
                if (at >= n)
                    return fail(QStringLiteral("run count at pixel %1 runs past the row's data").arg(rgb->size() / 3));
                part = p[at++];
                // A run of 300 is sent as 255 and 36: 9 + 255 + 36. The loop also stops once the
                // sum passes 65535, and pixel() then rejects the row.
                count += part;
            } while (part == 255 && count <= 0xffff);
        }
        if (!pixel(value, rgb, count))
            return false;
    }
    return true;
}

bool Pcl3guiDecoder::row(qsizetype length)
{
    if (m_job.components == 0)
        return fail(QStringLiteral("row before the raster configuration"));
    // The plane must be there exactly when the raster has two components.
    if ((m_job.components == 2) != m_planeSent)
        return fail(m_planeSent ? QStringLiteral("empty plane in a 1-component raster")
                                : QStringLiteral("row without the empty plane before it"));
    m_planeSent = false;
    const auto *p = reinterpret_cast<const uint8_t *>(m_r.take(length));
    if (length == 0) {
        if (m_previous.empty())
            return fail(QStringLiteral("repeat of a row with no row before it on the page"));
        // Passes a copy, since addRow() assigns to m_previous itself. A repeat has no prefix and
        // so leaves the page's layout undecided.
        return addRow(m_previous, Pcl3guiRow::Repeat, 0);
    }
    const int n = int(length);
    const uint8_t b = p[0];
    const bool prefixed = n >= 2 && p[1] == 0x0f;
    bool layoutTwo, raw;
    int skip;
    uint8_t first = 0;
    // The first bytes of the four forms do not overlap, so no look at the page's layout is needed.
    // Coded rows of the first layout add 0x18 to their command: 0x99 is command 0x81, three equal
    // pixels.
    if (b == 0x1f && prefixed)
        layoutTwo = false, raw = true, skip = 2;
    else if (b == 0x07)
        layoutTwo = true, raw = true, skip = 1;
    else if (prefixed && (b == 0x18 || (b >= 0x98 && b <= 0x9f)))
        layoutTwo = false, raw = false, skip = 2, first = uint8_t(b - 0x18);
    else if (b == 0x00 || (b >= 0x80 && b <= 0x87))
        layoutTwo = true, raw = false, skip = 1, first = b;
    else
        return fail(QStringLiteral("row prefix 0x%1 not understood").arg(b, 2, 16, QChar('0')));
    if (m_layoutKnown && layoutTwo != m_page.layoutTwo)
        return fail(QStringLiteral("a row in the other layout's prefix form"));
    m_layoutKnown = true;
    m_page.layoutTwo = layoutTwo;
    std::vector<uint8_t> rgb;
    if (!(raw ? rawPixels(p + skip, n - skip, &rgb) : codedPixels(first, p + skip, n - skip, &rgb)))
        return false;
    return addRow(std::move(rgb), raw ? Pcl3guiRow::Raw : Pcl3guiRow::Coded, n);
}

bool Pcl3guiDecoder::addRow(std::vector<uint8_t> rgb, Pcl3guiRow::Form form, int bytes)
{
    const int width = int(rgb.size() / 3);
    // A width of 0 means the page has no row yet, and its first row then sets the width.
    if (m_page.rowWidth && width != m_page.rowWidth)
        return fail(QStringLiteral("a row of %1 pixels after rows of %2").arg(width).arg(m_page.rowWidth));
    if (m_y >= maxRows)
        return fail(QStringLiteral("more than %1 rows").arg(maxRows));
    m_page.rowWidth = width;
    m_page.rows.push_back({m_valueAt, int(m_y), form, bytes});
    // Has to come before the composer call, which moves rgb away.
    m_previous = rgb;
    const QString problem = m_composer.add(0, int(m_y), width, 1, 3, m_job.resolution, std::move(rgb), true);
    if (!problem.isEmpty())
        return fail(problem);
    ++m_y;
    m_marked = true;
    return true;
}

bool Pcl3guiDecoder::endPage()
{
    if (m_inRaster)
        return fail(QStringLiteral("end of page inside raster graphics (ESC *rC missing)"));
    QString problem;
    std::optional<DecodedRaster> raster = m_composer.compose(&problem);
    if (!raster)
        return fail(problem);
    // Fills only the base part of the page and leaves the rows, moves and width collected so far.
    // The resolution belongs to that base, so it must be set afterwards.
    static_cast<DecodedRaster &>(m_page) = std::move(*raster);
    m_page.resolution = m_job.resolution;
    m_page.number = int(m_job.pages.size()) + 1;
    m_job.pages.push_back(std::move(m_page));
    // The moved-from page is replaced, so that no width, row or move carries over. m_y needs no
    // reset here because the next *rA sets it to 0.
    m_page = Pcl3guiPage();
    m_previous.clear();
    m_marked = false;
    m_layoutKnown = false;
    return true;
}

} // namespace

std::optional<Pcl3guiJob> decodePcl3gui(const QByteArray &stream, QString *error) { return Pcl3guiDecoder(stream).run(error); }

} // namespace tw::decoders
