/*
 * Parses ESC/P-R print streams into jobs with their settings, pages and raster or JPEG data, and
 * unpacks such streams from LPR and USB-sharing captures. A Cursor walks the bytes and throws a
 * Failure at the first thing that does not fit; guarded() turns that into an error text and an
 * empty optional. One Cursor and one raster budget pass from JobReader to JobReader, so each job
 * starts where the last one stopped. Within a job the order is fixed: reset, remote header,
 * ESC/P-R commands, reset, remote trailer.
 */
#include "decoders/escpr/EscprDecoder.h"

#include <set>

namespace tw::decoders {

namespace {

constexpr char kEsc = 0x1b;
constexpr int kMaxSide = 10000; // pixels, either side of a page
// At 3 bytes a pixel the largest page, 10000 x 10000, takes 300,000,000 bytes, so three of them
// fit and a fourth does not.
constexpr qint64 kMaxRasterBytes = qint64(1) << 30; // all pages of one decode
constexpr int kMaxFramePayload = 32767; // USB-sharing data frame
constexpr int kMaxLprLine = 1024;

// The length is given because the data begins with zero bytes; without it the constructor would
// stop at the first one.
const QByteArray kPacketModeExit("\x00\x00\x00\x1b\x01@EJL 1284.4\n@EJL     \n", 27);

// Thrown by Cursor::fail() and caught in guarded(). The offset is where the command starts in the
// whole stream, not where reading stopped.
struct Failure {
    qsizetype offset;
    QString command;
    QString message;
};

QString hexByte(int b) { return QStringLiteral("0x%1").arg(b, 2, 16, QLatin1Char('0')); }

QString printable(const QByteArray &bytes)
{
    QString out;
    for (char ch : bytes) {
        // The cast keeps bytes from 0x80 up from turning negative where char is signed.
        const auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x20 && b < 0x7f) ? QString(QLatin1Char(ch)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Bounded reading over a byte range. Every failure names the command being
// read and the offset of its first byte in the whole stream.
class Cursor {
public:
    // Holds no copy, so the bytes must outlive the cursor. base is the stream offset of the first
    // byte, which keeps pos() absolute in a cursor over a part.
    Cursor(const char *data, qsizetype size, qsizetype base = 0) : m_data(data), m_size(size), m_base(base) {}

    qsizetype pos() const { return m_base + m_pos; }
    qsizetype left() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    // The -1 at the end equals no byte value, so callers can compare with 0x00 or ESC without
    // asking atEnd() first.
    int peek() const { return atEnd() ? -1 : static_cast<unsigned char>(m_data[m_pos]); }

    // Starts a command at the current position.
    void begin(const QString &command)
    {
        command_ = command;
        m_commandOffset = pos();
    }
    // Names the command read so far (its start stays where begin() put it).
    void rename(const QString &command) { command_ = command; }
    // Copies the name as it is now; a later rename() of outer does not reach this cursor. The
    // command loops therefore rename before they call payload().
    void adopt(const Cursor &outer)
    {
        command_ = outer.command_;
        m_commandOffset = outer.m_commandOffset;
    }
    qsizetype commandOffset() const { return m_commandOffset; }

    [[noreturn]] void fail(const QString &message) const { throw Failure{m_commandOffset, command_, message}; }

    // The other fixed-size reads go through here. The check comes before the move, so a failed
    // read leaves the position unchanged. The pointer leads into the underlying buffer.
    const char *take(qsizetype n)
    {
        if (n < 0 || n > left())
            fail(QStringLiteral("truncated: needs %1 bytes at offset %2, %3 left").arg(n).arg(pos()).arg(left()));
        const char *p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    QByteArray bytes(qsizetype n)
    {
        const char *p = take(n);
        return QByteArray(p, n);
    }
    int u8() { return static_cast<unsigned char>(*take(1)); }
    int s8() { return static_cast<signed char>(*take(1)); }
    int be16()
    {
        // Read in a statement of its own because C++ does not fix the order in which the operands
        // of | are evaluated. Bytes 01 2c give 300.
        const int hi = u8();
        return hi << 8 | u8();
    }
    int sbe16() { return static_cast<std::int16_t>(be16()); }
    int le16()
    {
        const int lo = u8();
        return lo | u8() << 8;
    }
    // The 64-bit result keeps the top bit from becoming a sign: ff ff ff ff reads as 4294967295,
    // not -1.
    qint64 be32()
    {
        const qint64 hi = be16();
        return hi << 16 | be16();
    }
    qint64 le32()
    {
        const qint64 lo = le16();
        return lo | qint64(le16()) << 16;
    }

    void expect(const QByteArray &wanted, const QString &what)
    {
        // Noted before the read, so that the message points at the start of the expected bytes and
        // not behind them.
        const qsizetype at = pos();
        const QByteArray got = bytes(wanted.size());
        if (got != wanted)
            fail(QStringLiteral("expected %1 at offset %2, found \"%3\"").arg(what).arg(at).arg(printable(got)));
    }
    void expectEnd() const
    {
        if (!atEnd())
            fail(QStringLiteral("%1 unexpected bytes at offset %2").arg(left()).arg(pos()));
    }
    // A payload of n bytes, read by a cursor of its own that reports
    // failures against this cursor's command.
    Cursor payload(qsizetype n)
    {
        const qsizetype at = pos();
        const char *p = take(n);
        Cursor sub(p, n, at);
        sub.adopt(*this);
        return sub;
    }
    // Bytes up to the next LF (not included), at most max of them.
    QByteArray line(int max)
    {
        // The distance may reach max, so a line of exactly max bytes passes with its LF right
        // after it.
        for (qsizetype i = m_pos; i < m_size && i - m_pos <= max; ++i) {
            if (m_data[i] == '\n') {
                QByteArray text(m_data + m_pos, i - m_pos);
                m_pos = i + 1;
                return text;
            }
        }
        fail(QStringLiteral("no line feed within %1 bytes of offset %2").arg(max).arg(pos()));
    }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_base;
    qsizetype m_pos = 0;
    QString command_;
    qsizetype m_commandOffset = 0;
};

QString escprName(int letter, const QByteArray &name)
{
    return QStringLiteral("ESC %1 \"%2\"").arg(QChar(letter)).arg(printable(name));
}

void checkRange(const Cursor &c, const char *field, int value, int low, int high)
{
    if (value < low || value > high)
        c.fail(QStringLiteral("%1 %2 outside %3 to %4").arg(QLatin1String(field)).arg(value).arg(low).arg(high));
}

// Reads one job, from its first byte to the end of its trailer.
class JobReader {
public:
    // Both are kept by reference: reading moves the caller's cursor, and raster pages draw on the
    // caller's budget.
    JobReader(Cursor &c, qint64 &rasterBudget) : m_c(c), m_budget(rasterBudget) {}

    // Good for one call per reader, since m_job is moved out at the end and the flags for settings
    // already seen are not cleared.
    EscprJob read()
    {
        m_job.offset = m_c.pos();
        if (m_c.peek() == 0x00) {
            m_c.begin(QStringLiteral("exit packet mode"));
            m_c.expect(kPacketModeExit, QStringLiteral("the exit from packet mode"));
            m_job.packetModeExit = true;
        }
        expectReset();
        enterMode({"REMOTE1"});
        readRemoteBlock(false);
        // The name found here is held against the colour plane later, in readSetq().
        m_job.jpegMode = enterMode({"ESCPR", "ESCPRJ"}) == "ESCPRJ";
        readEscprCommands();
        expectReset();
        enterMode({"REMOTE1"});
        readRemoteBlock(true);
        m_job.length = m_c.pos() - m_job.offset;
        return std::move(m_job);
    }

private:
    void expectReset()
    {
        m_c.begin(QStringLiteral("ESC @"));
        m_c.expect(QByteArray("\x1b@"), QStringLiteral("ESC @"));
    }

    // ESC "(R", 2-byte length, 0, mode name. Answers the name.
    QByteArray enterMode(const std::vector<QByteArray> &allowed)
    {
        m_c.begin(QStringLiteral("ESC (R"));
        m_c.expect(QByteArray("\x1b(R"), QStringLiteral("ESC (R"));
        // The length counts the leading 0 as well as the name: REMOTE1 has 7 characters and comes
        // with a length of 8.
        const int length = m_c.le16();
        Cursor p = m_c.payload(length);
        // The length is tested first, so that an empty payload is reported as malformed and not as
        // truncated by u8().
        if (length < 2 || p.u8() != 0)
            m_c.fail(QStringLiteral("malformed mode name"));
        const QByteArray name = p.bytes(length - 1);
        for (const QByteArray &wanted : allowed)
            if (name == wanted)
                return name;
        m_c.fail(QStringLiteral("unexpected mode \"%1\"").arg(printable(name)));
    }

    // Two-letter commands up to ESC 0 0 0. The header's block must hold
    // "JS"; the trailer's holds "JE" alone.
    void readRemoteBlock(bool trailer)
    {
        std::set<QByteArray> seen;
        for (;;) {
            m_c.begin(QStringLiteral("remote mode"));
            if (m_c.peek() == kEsc) {
                m_c.expect(QByteArray("\x1b\x00\x00\x00", 4), QStringLiteral("the exit from remote mode"));
                break;
            }
            const QByteArray name = m_c.bytes(2);
            m_c.rename(QStringLiteral("remote \"%1\"").arg(printable(name)));
            // Splitting the payload off first means the command cannot read into its successor,
            // and expectEnd() below finds any bytes it left over.
            Cursor p = m_c.payload(m_c.le16());
            if (!seen.insert(name).second)
                m_c.fail(QStringLiteral("repeated in one block"));
            // One test serves both blocks: in the trailer anything but JE fails, in the header JE
            // itself does.
            if ((name == "JE") != trailer)
                m_c.fail(trailer ? QStringLiteral("not allowed in the trailer")
                                 : QStringLiteral("job end inside the job header"));
            readRemoteCommand(name, p);
            p.expectEnd();
        }
        if (!seen.count(trailer ? "JE" : "JS"))
            m_c.fail(trailer ? QStringLiteral("trailer without \"JE\"") : QStringLiteral("header without \"JS\""));
    }

    void readRemoteCommand(const QByteArray &name, Cursor &p)
    {
        if (name == "TI") {
            p.expect(QByteArray(1, '\0'), QStringLiteral("0"));
            EscprTime t;
            t.year = p.be16();
            t.month = p.u8();
            t.day = p.u8();
            t.hour = p.u8();
            t.minute = p.u8();
            t.second = p.u8();
            // The ranges are tested once the fields are read, so a short payload is reported as
            // truncated. The time is stored only when all tests pass.
            checkRange(p, "month", t.month, 1, 12);
            checkRange(p, "day", t.day, 1, 31);
            checkRange(p, "hour", t.hour, 0, 23);
            checkRange(p, "minute", t.minute, 0, 59);
            checkRange(p, "second", t.second, 0, 60);
            m_job.time = t;
        } else if (name == "JS") {
            p.expect(QByteArray(4, '\0'), QStringLiteral("four zero bytes"));
        } else if (name == "JH") {
            p.expect(QByteArray(6, '\0') + "ESCPRLib", QStringLiteral("six zero bytes and \"ESCPRLib\""));
        } else if (name == "HD") {
            p.expect(QByteArray("\x00\x03", 2), QStringLiteral("0, 3"));
            m_job.hdValue = p.u8();
        } else if (name == "PP") {
            p.expect(QByteArray(1, '\0'), QStringLiteral("0"));
            const int a = p.u8();
            m_job.paperSource = std::array<std::uint8_t, 2>{std::uint8_t(a), std::uint8_t(p.u8())};
        } else if (name == "JE") {
            p.expect(QByteArray(1, '\0'), QStringLiteral("0"));
        } else {
            p.fail(QStringLiteral("unknown remote-mode command"));
        }
    }

    // ESC, a letter, 4-byte length, 4-letter name, payload; up to "endj".
    void readEscprCommands()
    {
        for (;;) {
            m_c.begin(QStringLiteral("ESC/P-R mode"));
            if (m_c.atEnd())
                m_c.fail(QStringLiteral("stream ends before the job trailer"));
            const int esc = m_c.u8();
            if (esc != kEsc)
                m_c.fail(QStringLiteral("expected ESC, found %1").arg(hexByte(esc)));
            const int letter = m_c.u8();
            // An ESC @ that arrives before endj ends up here as an unexpected ESC 0x40, since endj
            // alone closes this part of the job.
            if (letter < 'a' || letter > 'z')
                m_c.fail(QStringLiteral("unexpected ESC %1 before \"endj\"").arg(hexByte(letter)));
            // Counts the payload only; the 4-byte name that follows is not included.
            const qint64 length = m_c.le32();
            const QByteArray name = m_c.bytes(4);
            m_c.rename(escprName(letter, name));
            Cursor p = m_c.payload(length);
            // The payload is already taken off m_c, so after endj the trailer is read from the
            // byte behind it.
            if (readEscprCommand(letter, name, p))
                return;
            p.expectEnd();
        }
    }

    // Answers true at "endj".
    bool readEscprCommand(int letter, const QByteArray &name, Cursor &p)
    {
        // The letter alone is not enough: j introduces setj, sets and endj, and d both kinds of
        // page data.
        const auto is = [&](char l, const char *n) { return letter == l && name == n; };
        if (is('q', "setq"))
            readSetq(p);
        else if (is('j', "setj"))
            readSetj(p);
        else if (is('a', "seta"))
            readSeta(p);
        else if (is('j', "sets"))
            readSets(p);
        else if (is('p', "sttp"))
            startPage(p);
        else if (is('d', "dsnd"))
            readRow(p);
        else if (is('d', "jsnd"))
            readJpegBlock(p);
        else if (is('p', "endp"))
            endPage(p);
        else if (is('j', "endj"))
            return endJob(p);
        else
            p.fail(QStringLiteral("unknown command"));
        return false;
    }

    // Has to come before the other settings and the pages, because their checks depend on the
    // colour plane it stores.
    void readSetq(Cursor &p)
    {
        if (m_setq)
            p.fail(QStringLiteral("repeated"));
        m_setq = true;
        m_job.mediaType = p.u8();
        m_job.quality = p.u8();
        m_job.colourMode = p.u8();
        m_job.brightness = p.s8();
        m_job.contrast = p.s8();
        m_job.saturation = p.s8();
        m_job.colourPlane = p.u8();
        const int paletteSize = p.be16();
        m_job.palette = p.bytes(paletteSize);
        checkRange(p, "quality", m_job.quality, 0, 2);
        checkRange(p, "brightness", m_job.brightness, -50, 50);
        checkRange(p, "contrast", m_job.contrast, -50, 50);
        checkRange(p, "saturation", m_job.saturation, -50, 50);
        checkRange(p, "colour plane", m_job.colourPlane, 0, 2);
        // Plane 2 and the ESCPRJ mode belong together; either one without the other fails.
        if ((m_job.colourPlane == 2) != m_job.jpegMode)
            p.fail(QStringLiteral("colour plane %1 does not match the mode entered").arg(m_job.colourPlane));
        // The size is in bytes, so the limits stand for 1 to 256 entries of 3 bytes.
        if (m_job.colourPlane == 1)
            checkRange(p, "palette size", paletteSize, 3, 768);
        else if (paletteSize != 0)
            p.fail(QStringLiteral("palette of %1 bytes for colour plane %2").arg(paletteSize).arg(m_job.colourPlane));
    }

    void readSetj(Cursor &p)
    {
        requireSettingsStep(p, false);
        m_job.paperWidth = int(p.be32());
        m_job.paperHeight = int(p.be32());
        m_job.topOffset = p.sbe16();
        m_job.leftOffset = p.sbe16();
        const qint64 width = p.be32();
        const qint64 height = p.be32();
        m_job.inputResolution = p.u8();
        m_job.printDirection = p.u8();
        // Tested while still 64 bits wide, so that a huge value is seen as too large instead of
        // changing when narrowed to int.
        if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
            p.fail(QStringLiteral("printable area %1 x %2 outside 1 to %3").arg(width).arg(height).arg(kMaxSide));
        m_job.printableWidth = int(width);
        m_job.printableHeight = int(height);
        checkRange(p, "input resolution", m_job.inputResolution, 0, 0);
        checkRange(p, "print direction", m_job.printDirection, 0, 1);
        m_setj = true;
    }

    // May come before or after "sets". m_setj stays false on plane 2, so requireSettingsStep()
    // does not notice a repeat and each of the two commands needs a flag of its own.
    void readSeta(Cursor &p)
    {
        requireSettingsStep(p, true);
        if (m_seta)
            p.fail(QStringLiteral("repeated"));
        m_seta = true;
        EscprJpegSettings &s = jpeg();
        s.colourMode = p.u8();
        s.photoCorrection = p.u8();
        s.sharpness = p.be16();
    }

    void readSets(Cursor &p)
    {
        requireSettingsStep(p, true);
        if (m_sets)
            p.fail(QStringLiteral("repeated"));
        m_sets = true;
        EscprJpegSettings &s = jpeg();
        s.paperSize = p.u8();
        s.layout = p.u8();
        s.discInner = p.u8();
        s.discOuter = p.u8();
        s.printDirection = p.u8();
        checkRange(p, "print direction", s.printDirection, 0, 1);
    }

    // Whichever of the two JPEG commands comes first creates the settings, and the other adds its
    // fields to the same object.
    EscprJpegSettings &jpeg()
    {
        if (!m_job.jpeg)
            m_job.jpeg.emplace();
        return *m_job.jpeg;
    }

    // Page settings come once, after "setq" and before the first page, and
    // belong to the plane "setq" named.
    void requireSettingsStep(const Cursor &p, bool jpegStep) const
    {
        if (!m_setq)
            p.fail(QStringLiteral("before \"setq\""));
        if (jpegStep != (m_job.colourPlane == 2))
            p.fail(QStringLiteral("not used with colour plane %1").arg(m_job.colourPlane));
        if (m_setj || !m_job.pages.empty() || m_page)
            p.fail(QStringLiteral("page settings after they were set or after a page"));
    }

    void requireSettings(const Cursor &p) const
    {
        const bool ready = m_setq && (m_job.colourPlane == 2 ? (m_seta && m_sets) : m_setj);
        if (!ready)
            p.fail(QStringLiteral("the job's settings (\"setq\" and \"setj\", or \"seta\" and \"sets\") are incomplete"));
    }

    void startPage(Cursor &p)
    {
        requireSettings(p);
        if (m_page)
            p.fail(QStringLiteral("a page is already open"));
        m_page.emplace();
        // A JPEG page gets no raster: its size and rgb keep their defaults and the budget is not
        // touched.
        if (m_job.colourPlane == 2)
            return;
        const qint64 bytes = qint64(m_job.printableWidth) * m_job.printableHeight * 3;
        // Tested before the allocation, against what the earlier pages of all jobs in this stream
        // have left.
        if (bytes > m_budget)
            p.fail(QStringLiteral("pages exceed the decoder's limit of %1 raster bytes").arg(kMaxRasterBytes));
        m_budget -= bytes;
        m_page->width = m_job.printableWidth;
        m_page->height = m_job.printableHeight;
        // Filled with white, so rows and pixels that the stream leaves out need no further work.
        m_page->rgb.assign(std::size_t(bytes), 255);
    }

    void endPage(Cursor &p)
    {
        if (!m_page)
            p.fail(QStringLiteral("no page is open"));
        const int flag = p.u8();
        checkRange(p, "next-page flag", flag, 0, 1);
        m_page->nextPageFollows = flag == 1;
        m_job.pages.push_back(std::move(*m_page));
        // An optional whose value was moved out still counts as filled; without the reset the next
        // "sttp" would fail with a page already open.
        m_page.reset();
    }

    bool endJob(const Cursor &p)
    {
        requireSettings(p);
        if (m_page)
            p.fail(QStringLiteral("a page is still open"));
        return true;
    }

    // The block carries a length of its own inside the payload, and bytes beyond it fail in the
    // caller's expectEnd(). Blocks are kept undecoded in stream order.
    void readJpegBlock(Cursor &p)
    {
        if (!m_page || m_job.colourPlane != 2)
            p.fail(!m_page ? QStringLiteral("no page is open") : QStringLiteral("JPEG data on a raster plane"));
        m_page->jpegBlocks.push_back(p.bytes(p.be16()));
    }

    // x, y, compression, data length, data: one row of the raster.
    void readRow(Cursor &p)
    {
        if (!m_page || m_job.colourPlane == 2)
            p.fail(!m_page ? QStringLiteral("no page is open") : QStringLiteral("raster row on the JPEG plane"));
        EscprRow row;
        row.offset = p.commandOffset();
        row.x = p.be16();
        row.y = p.be16();
        row.compression = p.u8();
        row.dataLength = p.be16();
        Cursor data = p.payload(row.dataLength);
        // putPixel() checks only the horizontal side, so the row number has to be checked before
        // any pixel is written.
        if (row.y >= m_page->height)
            p.fail(QStringLiteral("row %1 beyond the page height %2").arg(row.y).arg(m_page->height));
        // Row numbers must rise, so no raster row is written twice. Gaps are allowed and stay
        // white.
        if (!m_page->rows.empty() && row.y <= m_page->rows.back().y)
            p.fail(QStringLiteral("row %1 does not follow row %2").arg(row.y).arg(m_page->rows.back().y));
        m_x = row.x;
        m_y = row.y;
        if (row.compression == 0)
            readRawRow(data);
        else if (row.compression == 1)
            readRunLengthRow(data);
        else
            p.fail(QStringLiteral("unknown compression %1").arg(row.compression));
        // putPixel() moves m_x on by one for each pixel, so the difference is the number written;
        // a row without data gives 0 and fails.
        row.pixels = m_x - row.x;
        if (row.pixels == 0)
            p.fail(QStringLiteral("empty row"));
        m_page->rows.push_back(row);
    }

    int bytesPerPixel() const { return m_job.colourPlane == 1 ? 1 : 3; }

    void readRawRow(Cursor &data)
    {
        // Checked up front, so the reads in the loop come out even. With one byte a pixel any
        // length passes.
        if (data.left() % bytesPerPixel() != 0)
            data.fail(QStringLiteral("%1 bytes are not whole pixels").arg(data.left()));
        while (!data.atEnd())
            putPixel(data, data.take(bytesPerPixel()));
    }

    // A count byte c: 0 to 127 is a literal group of c + 1 pixels, -1 to
    // -128 a run of 1 - c copies of the one pixel that follows.
    void readRunLengthRow(Cursor &data)
    {
        while (!data.atEnd()) {
            // With one byte a pixel, 02 05 06 07 writes the indexes 5, 6 and 7, while fe 05 is a
            // count of -2 and writes index 5 three times.
            const int count = data.s8();
            if (count >= 0) {
                for (int i = 0; i <= count; ++i)
                    putPixel(data, data.take(bytesPerPixel()));
            } else {
                const char *pixel = data.take(bytesPerPixel());
                for (int i = 0; i < 1 - count; ++i)
                    putPixel(data, pixel);
            }
        }
    }

    void putPixel(const Cursor &c, const char *pixel)
    {
        if (m_x >= m_page->width)
            c.fail(QStringLiteral("row %1 runs past the page width %2").arg(m_y).arg(m_page->width));
        // Three bytes for each pixel before this one: at width 100, x = 5 and y = 2 give (200 + 5)
        // * 3 = 615.
        std::uint8_t *out = m_page->rgb.data() + (std::size_t(m_y) * m_page->width + m_x) * 3;
        if (m_job.colourPlane == 1) {
            const int index = static_cast<unsigned char>(pixel[0]);
            // The division drops an incomplete last entry: 10 palette bytes give the indexes 0 to
            // 2, so the three bytes read below lie inside the palette.
            if (index >= m_job.palette.size() / 3)
                c.fail(QStringLiteral("palette index %1 beyond the palette").arg(index));
            pixel = m_job.palette.constData() + index * 3;
        }
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<std::uint8_t>(pixel[i]);
        ++m_x;
    }

    Cursor &m_c;
    qint64 &m_budget;
    EscprJob m_job;
    std::optional<EscprPage> m_page;
    bool m_setq = false, m_setj = false, m_seta = false, m_sets = false;
    int m_x = 0, m_y = 0; // where the next pixel of the current row goes
};

// Runs body and converts a Failure alone; other exceptions pass through. error may be null and is
// left as it was on success.
template <typename T, typename F> std::optional<T> guarded(QString *error, F body)
{
    try {
        return body();
    } catch (const Failure &f) {
        // The two-argument arg() fills both places in one pass, so a % sign in the command text is
        // not taken for a place marker.
        if (error)
            *error = QStringLiteral("offset %1: %2: %3").arg(f.offset).arg(f.command, f.message);
        return std::nullopt;
    }
}

qint64 lprCount(const Cursor &c, const QByteArray &digits, int maxDigits)
{
    // Only digits count, so a sign or an empty text fails. The callers allow 6 and 18 digits, and
    // 18 nines still fit into 64 bits.
    bool ok = !digits.isEmpty() && digits.size() <= maxDigits;
    for (char ch : digits)
        ok = ok && ch >= '0' && ch <= '9';
    if (!ok)
        c.fail(QStringLiteral("bad byte count \"%1\"").arg(printable(digits)));
    return digits.toLongLong();
}

// "count SP name" of an LPR sub-command; the name must start with prefix.
std::pair<qint64, QByteArray> lprFileLine(Cursor &c, const char *prefix, int maxDigits)
{
    const QByteArray text = c.line(kMaxLprLine);
    const qsizetype blank = text.indexOf(' ');
    if (blank < 0)
        c.fail(QStringLiteral("no blank in \"%1\"").arg(printable(text)));
    const qint64 count = lprCount(c, text.left(blank), maxDigits);
    const QByteArray name = text.mid(blank + 1);
    // Both prefixes in use are 3 characters long, so a size of 3 means that nothing follows the
    // prefix, which is refused too.
    if (!name.startsWith(prefix) || name.size() == 3)
        c.fail(QStringLiteral("file name \"%1\" does not start with %2").arg(printable(name), QLatin1String(prefix)));
    return {count, name};
}

struct FrameHeader {
    // The raw header is kept beside its fields because the closing frame's payload is compared
    // with it.
    QByteArray bytes;
    qint64 version, type, serial, length, reserved, link;
};

FrameHeader readFrameHeader(Cursor &c)
{
    FrameHeader h;
    const qsizetype at = c.pos();
    h.bytes = c.bytes(24);
    // Starting at the header's own offset makes positions in this copy count from the start of the
    // capture.
    Cursor f(h.bytes.constData(), 24, at);
    f.adopt(c);
    h.version = f.be32();
    h.type = f.be32();
    h.serial = f.be32();
    h.length = f.be32();
    h.reserved = f.be32();
    h.link = f.be32();
    return h;
}

} // namespace

std::array<std::uint8_t, 3> EscprPage::pixel(int x, int y) const
{
    const std::size_t i = (std::size_t(y) * width + x) * 3;
    return {rgb.at(i), rgb.at(i + 1), rgb.at(i + 2)};
}

// A page without raster, such as a JPEG page, also answers true, because it has no byte that
// differs.
bool EscprPage::isWhite() const
{
    for (std::uint8_t b : rgb)
        if (b != 255)
            return false;
    return true;
}

std::optional<std::vector<EscprJob>> decodeEscprJobs(const QByteArray &stream, QString *error)
{
    return guarded<std::vector<EscprJob>>(error, [&] {
        Cursor c(stream.constData(), stream.size());
        c.begin(QStringLiteral("stream"));
        if (c.atEnd())
            c.fail(QStringLiteral("empty"));
        qint64 budget = kMaxRasterBytes;
        std::vector<EscprJob> jobs;
        // A failure in a later job discards the jobs read before it, since the exception leaves
        // the lambda together with the vector.
        while (!c.atEnd())
            jobs.push_back(JobReader(c, budget).read());
        return jobs;
    });
}

std::optional<EscprJob> decodeEscpr(const QByteArray &stream, QString *error)
{
    auto jobs = decodeEscprJobs(stream, error);
    if (!jobs)
        return std::nullopt;
    // A stream without a job has already failed above, so a size other than 1 means at least 2 and
    // the second job exists.
    if (jobs->size() != 1) {
        if (error)
            *error = QStringLiteral("offset %1: stream: %2 jobs where one was expected").arg((*jobs)[1].offset).arg(jobs->size());
        return std::nullopt;
    }
    return std::move(jobs->front());
}

std::optional<LprCapture> unwrapLprCapture(const QByteArray &capture, QString *error)
{
    return guarded<LprCapture>(error, [&] {
        LprCapture out;
        Cursor c(capture.constData(), capture.size());
        c.begin(QStringLiteral("LPR receive job"));
        c.expect(QByteArray("\x02"), QStringLiteral("byte 2"));
        out.queue = c.line(kMaxLprLine);
        c.begin(QStringLiteral("LPR receive control file"));
        c.expect(QByteArray("\x02"), QStringLiteral("byte 2"));
        const auto [controlLength, controlName] = lprFileLine(c, "cfA", 6);
        out.controlFileName = controlName;
        c.begin(QStringLiteral("LPR control file"));
        out.controlFile = c.bytes(controlLength);
        c.expect(QByteArray(1, '\0'), QStringLiteral("the zero byte after the control file"));
        c.begin(QStringLiteral("LPR receive data file"));
        c.expect(QByteArray("\x03"), QStringLiteral("byte 3"));
        const auto [dataLength, dataName] = lprFileLine(c, "dfA", 18);
        out.dataFileName = dataName;
        out.announcedLength = dataLength;
        // An announced length of 0 sets no limit. With 500 announced, 501 bytes fail, while 499
        // are taken as they are and announcedLength lets the caller see the difference.
        if (dataLength > 0 && c.left() > dataLength)
            c.fail(QStringLiteral("%1 data bytes where %2 were announced").arg(c.left()).arg(dataLength));
        out.data = c.bytes(c.left());
        return out;
    });
}

// Joins the data of a chain of frames numbered from 0 without gaps. Frame 0 has type 1 and link 0;
// after it come data frames of type 4 until one of type 2 closes the capture.
std::optional<UsbSharingCapture> unwrapUsbSharingCapture(const QByteArray &capture, QString *error)
{
    return guarded<UsbSharingCapture>(error, [&] {
        UsbSharingCapture out;
        Cursor c(capture.constData(), capture.size());
        for (qint64 serial = 0;; ++serial) {
            c.begin(QStringLiteral("USB-sharing frame %1").arg(serial));
            if (c.atEnd())
                c.fail(QStringLiteral("capture ends without a closing frame"));
            const FrameHeader h = readFrameHeader(c);
            if (h.version != 1 || h.reserved != 0)
                c.fail(QStringLiteral("version %1, reserved %2").arg(h.version).arg(h.reserved));
            if (h.serial != serial)
                c.fail(QStringLiteral("serial %1 where %2 was due").arg(h.serial).arg(serial));
            if (h.length > kMaxFramePayload)
                c.fail(QStringLiteral("payload of %1 bytes").arg(h.length));
            if (serial == 0 ? h.type != 1 : (h.type != 4 && h.type != 2))
                c.fail(QStringLiteral("unexpected frame type %1").arg(h.type));
            // Frame 1 sets the identifier and so passes the test below; later frames have to
            // repeat it.
            if (serial == 1)
                out.linkId = std::uint32_t(h.link);
            if (h.link != (serial == 0 ? 0 : out.linkId))
                c.fail(QStringLiteral("link identifier %1 changed").arg(h.link));
            const QByteArray payload = c.bytes(h.length);
            if (h.type == 1) {
                out.rp = payload;
            } else if (h.type == 4) {
                out.dataFrameLengths.push_back(int(h.length));
                out.data += payload;
            } else {
                // The payload must equal the frame's own 24 header bytes, so a closing frame of
                // another length fails here as well.
                if (payload != h.bytes)
                    c.fail(QStringLiteral("closing frame's payload is not its own header"));
                // Nothing may follow the closing frame, and this is the one way out of the loop
                // without a failure.
                c.expectEnd();
                return out;
            }
        }
    });
}

} // namespace tw::decoders
