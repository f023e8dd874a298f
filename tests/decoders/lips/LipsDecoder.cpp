/*
 * Walks a captured byte stream once from front to back and rebuilds the pages it prints. The main
 * loop looks at the next byte and at whether the stream is in job control or in LIPS, then hands
 * over to one handler per command. Handlers update the settings, move the current position or pass
 * a raster to the composer; a form feed turns what has gathered into a page with its own copy of
 * the settings. A handler that returns false ends the loop, and the whole stream is then rejected
 * with the recorded error.
 */
#include "lips/LipsDecoder.h"

#include "common/StreamReader.h"

#include <algorithm>

namespace tw::decoders {

namespace {

constexpr int maxParameters = 16;
// Nine digits reach at most 999999999, so a parsed value fits an int as well as a long long and
// the later casts to int lose nothing.
constexpr int maxDigits = 9;
constexpr int maxStringBytes = 256;
constexpr int maxImageSide = 65535;
// Bounds both coordinates in either direction, which keeps the sums in move() and the int casts in
// image() in range.
constexpr long long maxPosition = 1000000;

// A control sequence or device control string: ESC "[" or ESC "P", then
// parameters, intermediates and the final byte.
struct Control {
    char privateMarker = 0;
    std::vector<long long> values; // -1 for an empty (default) parameter
    QByteArray intermediates;
    uint8_t final = 0;
    // The fallback stands in for a parameter that is absent or empty; a zero that was sent comes
    // back as zero.
    long long value(int i, long long fallback) const { return i < int(values.size()) && values[i] >= 0 ? values[i] : fallback; }
    // Compares all intermediates at once, so "" matches only a sequence that has none. The private
    // marker is not looked at, so callers test it themselves.
    bool is(const char *intermediate, char finalByte) const
    {
        return intermediates == intermediate && final == uint8_t(finalByte);
    }
};

// The table holds only the even, portrait numbers; setPaper() clears the lowest bit before
// searching.
struct Paper {
    int number;
    const char *name;
};
const Paper papers[] = {{12, "A3"}, {14, "A4"},     {16, "A5"},    {24, "B4"},
                        {26, "B5"}, {30, "Letter"}, {32, "Legal"}, {80, "Custom"}};

// Good for one run() only, since the result is moved out at the end. The state has three
// lifetimes: m_job spans the stream, m_s is renewed at each job start, and the page members are
// renewed at each form feed.
class LipsDecoder {
public:
    explicit LipsDecoder(const QByteArray &stream) : m_in(stream) {}
    std::optional<LipsJob> run(QString *error);

private:
    bool fail(qsizetype at, const QString &message);
    bool jobControl();
    bool universalExit();
    bool escape();
    bool readControl(Control *control);
    bool deviceControl();
    bool controlSequence();
    bool setPaper(const Control &c);
    bool position(const Control &c);
    bool move(const Control &c);
    bool image(const Control &c);
    bool endPage();

    // Held by reference, so the caller's bytes must outlive the decoder. It stands before m_r
    // because members are initialised in declaration order.
    const QByteArray &m_in;
    StreamReader m_r{m_in};
    QString m_error;
    // Offset of the first byte of the current command, set by run() before each dispatch and used
    // to place errors.
    qsizetype m_commandStart = 0;
    bool m_inLips = false;
    // Implies m_inLips: a job can start only in LIPS, and a universal exit is refused while one is
    // open.
    bool m_jobOpen = false;
    LipsJob m_job;
    LipsSettings m_s;
    // The page being built.
    long long m_x = 0, m_y = 0;
    // False until an absolute position arrives on this page; m_x and m_y keep stale values from
    // the page before until then.
    bool m_positioned = false;
    // True once the page holds an image, which makes a form feed compulsory before the job or the
    // stream ends.
    bool m_marked = false;
    RasterComposer m_composer;
    std::vector<LipsImage> m_images;
};

// Keeps the first error and ignores later ones. It returns false so that a handler can report and
// stop in one statement.
bool LipsDecoder::fail(qsizetype at, const QString &message)
{
    if (m_error.isEmpty())
        m_error = errorAt(at, m_r.since(m_commandStart), message);
    return false;
}

std::optional<LipsJob> LipsDecoder::run(QString *error)
{
    bool ok = true;
    while (ok && !m_r.atEnd()) {
        m_commandStart = m_r.pos();
        // Tested before the mode because it counts in both, and because escape() would refuse it:
        // after ESC "%" that accepts only "@".
        if (m_r.atUniversalExit()) {
            ok = universalExit();
        } else if (!m_inLips) {
            ok = jobControl();
        } else if (m_r.peek() == 0x1b) {
            ok = escape();
        } else if (m_r.peek() == 0x0c) {
            m_r.get();
            ok = m_jobOpen ? endPage() : fail(m_commandStart, QStringLiteral("form feed outside a LIPS job"));
        } else {
            m_error = unexpectedByte(m_commandStart, m_r.get());
            ok = false;
        }
    }
    // Moves the start to the end of the stream, so the errors below are not tied to the last
    // command.
    m_commandStart = m_r.pos();
    // A marked page implies an open job, so this test goes first to report the missing form feed
    // rather than the missing job end.
    if (ok && m_marked)
        ok = fail(m_r.pos(), QStringLiteral("the stream ends with a page that was never ended (FF missing)"));
    if (ok && m_jobOpen)
        ok = fail(m_r.pos(), QStringLiteral("the stream ends inside a LIPS job (ESC P0J ST missing)"));
    if (!ok) {
        if (error)
            *error = m_error;
        return std::nullopt;
    }
    m_job.endsInJobControl = !m_inLips;
    // m_job is a member, so a plain return would copy all the page rasters.
    return std::move(m_job);
}

bool LipsDecoder::universalExit()
{
    // ESC "%-12345X" is nine bytes.
    m_r.take(9);
    if (m_jobOpen)
        return fail(m_commandStart, QStringLiteral("universal exit inside an open LIPS job (ESC P0J ST missing)"));
    m_inLips = false;
    return true;
}

bool LipsDecoder::jobControl()
{
    bool enters = false;
    if (!readJobControl(m_r, "LIPS", {"CJLMODE"}, &m_job.pjl, &enters, &m_error))
        return false;
    // Relies on readJobControl having appended a line whenever it succeeds, as last() needs a list
    // that is not empty. The copy in m_s is the one that reaches the pages.
    m_s.pjl << m_job.pjl.last();
    m_inLips = enters;
    return true;
}

bool LipsDecoder::escape()
{
    m_r.get();
    if (m_r.atEnd())
        return fail(m_commandStart, QStringLiteral("truncated escape sequence"));
    const uint8_t next = m_r.get();
    if (next == '[')
        return controlSequence();
    if (next == 'P')
        return deviceControl();
    if (next == '%') {
        if (m_r.atEnd())
            return fail(m_commandStart, QStringLiteral("truncated escape sequence"));
        if (m_r.get() == '@')
            return true;
    } else if (next == '<') {
        if (!m_jobOpen)
            return fail(m_commandStart, QStringLiteral("soft reset outside a LIPS job"));
        // Only counted: settings, position and images gathered so far stay as they are.
        ++m_s.softResets;
        return true;
    }
    return fail(m_commandStart, QStringLiteral("escape sequence not understood"));
}

// Splits a sequence by byte range: parameters, then intermediates, then one final byte. It leaves
// the reader just past the final byte, where image data or a device string begins.
bool LipsDecoder::readControl(Control *c)
{
    QByteArray parameters;
    while (!m_r.atEnd() && m_r.peek() >= 0x30 && m_r.peek() <= 0x3f) {
        // The limit is 16 * (9 + 1) = 160 bytes, exactly enough for 16 fields of nine digits, 15
        // semicolons and a private marker.
        if (parameters.size() >= maxParameters * (maxDigits + 1))
            return fail(m_commandStart, QStringLiteral("parameters longer than %1 bytes").arg(parameters.size()));
        parameters += char(m_r.get());
    }
    while (!m_r.atEnd() && m_r.peek() >= 0x20 && m_r.peek() <= 0x2f) {
        if (c->intermediates.size() >= 2)
            return fail(m_commandStart, QStringLiteral("more than two intermediate bytes"));
        c->intermediates += char(m_r.get());
    }
    if (m_r.atEnd())
        return fail(m_commandStart, QStringLiteral("truncated control sequence"));
    c->final = m_r.get();
    if (c->final < 0x40 || c->final > 0x7e)
        return fail(m_commandStart,
                    QStringLiteral("control sequence with final byte 0x%1 not understood").arg(c->final, 2, 16, QChar('0')));
    // A marker counts only as the first byte; anywhere else it stays in a field and fails the
    // digit test below.
    if (!parameters.isEmpty() && parameters[0] >= '<' && parameters[0] <= '?') {
        c->privateMarker = parameters[0];
        parameters.remove(0, 1);
    }
    // Splitting an empty array would yield one empty field, so without this return a bare sequence
    // would seem to carry one parameter.
    if (parameters.isEmpty())
        return true;
    // "41;600;0" gives {41, 600, 0} and ";5" gives {-1, 5}.
    for (const QByteArray &field : parameters.split(';')) {
        if (int(c->values.size()) >= maxParameters)
            return fail(m_commandStart, QStringLiteral("more than %1 parameters").arg(maxParameters));
        if (field.size() > maxDigits)
            return fail(m_commandStart, QStringLiteral("parameter longer than %1 digits").arg(maxDigits));
        // An empty field passes this test too and is stored as -1.
        if (!std::all_of(field.begin(), field.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return fail(m_commandStart, QStringLiteral("parameter \"%1\" not understood").arg(QString::fromLatin1(field)));
        c->values.push_back(field.isEmpty() ? -1 : field.toLongLong());
    }
    return true;
}

bool LipsDecoder::deviceControl()
{
    Control c;
    if (!readControl(&c))
        return false;
    const qsizetype stringStart = m_r.pos();
    // The terminator is tested before the length, so a string of exactly 256 bytes is still read
    // to its end. A lone ESC as the last byte is consumed and then reported as a missing ST.
    while (!(m_r.remaining() >= 2 && m_r.peek() == 0x1b && m_r.peek(1) == '\\')) {
        if (m_r.atEnd())
            return fail(m_commandStart, QStringLiteral("device control string without ST"));
        if (m_r.pos() - stringStart >= maxStringBytes)
            return fail(m_commandStart, QStringLiteral("device control string longer than %1 bytes").arg(maxStringBytes));
        m_r.get();
    }
    // Must be worked out before the ST is taken, which moves the position on.
    const bool empty = m_r.pos() == stringStart;
    m_r.take(2);
    if (!c.is("", 'J') || c.privateMarker || !empty)
        return fail(m_commandStart, QStringLiteral("device control string not understood"));
    // The size is tested first, so the indexing that follows stays within the vector.
    if (c.values.size() == 3 && c.values[0] == 41 && c.values[2] == 0 && c.values[1] > 0 && c.values[1] <= 7200) {
        if (m_jobOpen)
            return fail(m_commandStart, QStringLiteral("LIPS job started inside an open job"));
        // Only the job-control lines and the job count carry over, so each job must send its
        // colour mode, size unit and positioning mode again.
        LipsSettings fresh; // a job starts from the defaults
        fresh.pjl = m_s.pjl;
        fresh.jobs = m_s.jobs + 1;
        fresh.jobResolution = int(c.values[1]);
        m_s = fresh;
        m_jobOpen = true;
        return true;
    }
    if (c.values.size() == 1 && c.values[0] == 0) {
        if (!m_jobOpen)
            return fail(m_commandStart, QStringLiteral("end of a LIPS job that was not started"));
        // Settings and moves do not mark a page, so a job without a pending image may end without
        // a form feed.
        if (m_marked)
            return fail(m_commandStart, QStringLiteral("LIPS job ends with a page that was never ended (FF missing)"));
        m_jobOpen = false;
        ++m_job.jobsEnded;
        return true;
    }
    return fail(m_commandStart, QStringLiteral("job start or end parameters not understood"));
}

bool LipsDecoder::controlSequence()
{
    Control c;
    if (!readControl(&c))
        return false;
    // Checked after the sequence has been read, so that the reader stands behind the whole command
    // when the error is made.
    if (!m_jobOpen)
        return fail(m_commandStart, QStringLiteral("control sequence outside a LIPS job"));
    const bool plain = !c.privateMarker;
    if (plain && c.is("\"", 'p') && c.values.size() == 1 && (c.values[0] == 0 || c.values[0] == 1)) {
        m_s.colourMode = int(c.values[0]);
        return true;
    }
    // Comparing the whole vector also refuses extra fields: "11;" would give {11, -1}.
    if (plain && c.is("", 'h') && c.values == std::vector<long long>{11}) {
        m_s.positioningUnits = true;
        return true;
    }
    if (c.privateMarker == '?' && c.is(" ", 'I') && c.values.size() == 2 && c.values[0] == 7 && c.values[1] > 0 &&
        c.values[1] <= 7200) {
        m_s.sizeUnit = int(c.values[1]);
        return true;
    }
    // Shares its final byte with the colour mode above; the empty intermediates tell them apart.
    if (plain && c.is("", 'p'))
        return setPaper(c);
    if (plain && c.is("#", 'x') && c.values == std::vector<long long>{2, 0}) {
        m_s.duplex = true;
        return true;
    }
    if (plain && c.is("", 'f'))
        return position(c);
    if (plain && c.intermediates.isEmpty() && (c.final == 'e' || c.final == 'k' || c.final == 'a' || c.final == 'j'))
        return move(c);
    if (plain && c.is(".", 'r'))
        return image(c);
    return fail(m_commandStart, QStringLiteral("control sequence not understood"));
}

// Example: 15 becomes 14 for the search, finds A4 and is landscape; 81 becomes 80 and needs two
// positive sizes after it.
bool LipsDecoder::setPaper(const Control &c)
{
    const long long number = c.value(0, -1);
    const auto paper =
        std::find_if(std::begin(papers), std::end(papers), [&](const Paper &p) { return p.number == (number & ~1LL); });
    if (number < 0 || paper == std::end(papers))
        return fail(m_commandStart, QStringLiteral("paper size number %1 not understood").arg(number));
    const size_t expected = paper->number == 80 ? 3 : 1;
    if (c.values.size() != expected || (expected == 3 && (c.value(1, 0) <= 0 || c.value(2, 0) <= 0)))
        return fail(m_commandStart, QStringLiteral("paper size %1 takes %2 values").arg(number).arg(expected));
    m_s.paperSize = int(number);
    m_s.paperName = QString::fromLatin1(paper->name);
    m_s.landscape = number & 1;
    // Cleared for the named sizes, so the values of an earlier custom size do not linger.
    m_s.customA = expected == 3 ? int(c.values[1]) : 0;
    m_s.customB = expected == 3 ? int(c.values[2]) : 0;
    return true;
}

bool LipsDecoder::position(const Control &c)
{
    if (!m_s.sizeUnit || !m_s.positioningUnits)
        return fail(m_commandStart, QStringLiteral("position before the size unit and positioning unit mode are set"));
    // Missing or empty parameters count as 1, while an explicit 0 is refused.
    if (c.values.size() > 2 || c.value(0, 1) < 1 || c.value(1, 1) < 1 || c.value(0, 1) > maxPosition ||
        c.value(1, 1) > maxPosition)
        return fail(m_commandStart, QStringLiteral("position parameters not understood"));
    // The line comes first, then the column, both turned from 1-based to 0-based: "61;101" gives y
    // = 60 and x = 100.
    m_y = c.value(0, 1) - 1;
    m_x = c.value(1, 1) - 1;
    m_positioned = true;
    return true;
}

bool LipsDecoder::move(const Control &c)
{
    if (!m_positioned)
        return fail(m_commandStart, QStringLiteral("relative move before any position on this page"));
    if (c.values.size() > 1 || c.value(0, 1) > maxPosition)
        return fail(m_commandStart, QStringLiteral("move parameters not understood"));
    const long long n = c.value(0, 1);
    switch (c.final) {
    case 'e':
        m_y += n;
        break;
    case 'k':
        m_y -= n;
        break;
    case 'a':
        m_x += n;
        break;
    // This is 'j', as controlSequence() lets only four final bytes through.
    default:
        m_x -= n;
        break;
    }
    if (std::abs(m_x) > maxPosition || std::abs(m_y) > maxPosition)
        return fail(m_commandStart, QStringLiteral("position out of range"));
    return true;
}

bool LipsDecoder::image(const Control &c)
{
    // No defaults are taken here: an empty field is -1 and is refused, so each of the ten can be
    // indexed and used directly.
    if (c.values.size() != 10 || std::any_of(c.values.begin(), c.values.end(), [](long long v) { return v < 0; }))
        return fail(m_commandStart, QStringLiteral("raster image takes 10 values"));
    const auto &v = c.values;
    const long long width = v[1], rows = v[4];
    const bool colour = v[7] == 10;
    if (v[3] != 0 || v[6] != 8 || (v[7] != 0 && v[7] != 10) || v[8] != 0 || v[9] != 1 || v[5] != width)
        return fail(m_commandStart, QStringLiteral("raster image parameters not understood"));
    if (width < 1 || rows < 1 || width > maxImageSide || rows > maxImageSide)
        return fail(m_commandStart, QStringLiteral("raster image size out of range"));
    // 100 x 50 pixels need 5000 bytes in grey and 15000 in RGB. The side limits above keep the
    // product far inside a long long.
    if (v[0] != width * rows * (colour ? 3 : 1))
        return fail(m_commandStart,
                    QStringLiteral("raster image announces %1 bytes for %2 x %3 %4 pixels")
                        .arg(v[0])
                        .arg(width)
                        .arg(rows)
                        .arg(colour ? "RGB" : "grey"));
    // An unset mode, -1, is refused as well as monochrome.
    if (colour && m_s.colourMode != 1)
        return fail(m_commandStart, QStringLiteral("colour image in a job that did not select colour"));
    // Equal resolutions let one image pixel cover one canvas dot, so no scaling is needed.
    if (!m_s.sizeUnit || v[2] != m_s.sizeUnit)
        return fail(m_commandStart,
                    QStringLiteral("image resolution %1 differs from the size unit %2").arg(v[2]).arg(m_s.sizeUnit));
    if (!m_positioned)
        return fail(m_commandStart, QStringLiteral("raster image before any position on this page"));
    if (v[0] > RasterComposer::maxBytes)
        return fail(m_commandStart, QStringLiteral("raster image larger than %1 bytes").arg(RasterComposer::maxBytes));
    // Must come before take(), since the announced count is used as the length of the copy.
    if (m_r.remaining() < v[0])
        return fail(m_commandStart, QStringLiteral("truncated: %1 data bytes announced, %2 left").arg(v[0]).arg(m_r.remaining()));
    const auto *data = reinterpret_cast<const uint8_t *>(m_r.take(v[0]));
    // A copy of its own, because grey bytes are inverted in place and the composer takes the
    // buffer over.
    std::vector<uint8_t> pixels(data, data + v[0]);
    if (!colour)
        for (uint8_t &p : pixels)
            p = uint8_t(255 - p);
    const QString problem =
        m_composer.add(int(m_x), int(m_y), int(width), int(rows), colour ? 3 : 1, m_s.sizeUnit, std::move(pixels), true);
    // An empty string means the composer accepted the image; only then is it listed and the page
    // marked.
    if (!problem.isEmpty())
        return fail(m_commandStart, problem);
    m_images.push_back({int(m_x), int(m_y), int(width), int(rows), colour});
    m_marked = true;
    return true;
}

bool LipsDecoder::endPage()
{
    QString problem;
    std::optional<DecodedRaster> raster = m_composer.compose(&problem);
    if (!raster)
        return fail(m_commandStart, problem);
    LipsPage page;
    // Moves the raster into the base part of the page only; the page's own members are filled in
    // below.
    static_cast<DecodedRaster &>(page) = std::move(*raster);
    // Remains 0 if the job has not sent a size unit either.
    if (!page.resolution)
        page.resolution = m_s.sizeUnit;
    // Taken before the page is appended, so the first is 1. Counting goes on across the jobs of a
    // stream.
    page.number = int(m_job.pages.size()) + 1;
    // A copy, as the settings stay in force for the next page and may change there.
    page.settings = m_s;
    page.images = std::move(m_images);
    // A moved-from vector has unspecified contents; clearing it gives the next page a known empty
    // list.
    m_images.clear();
    m_job.pages.push_back(std::move(page));
    m_marked = false;
    // The next page must send an absolute position before any relative move or image.
    m_positioned = false;
    return true;
}

} // namespace

std::optional<LipsJob> decodeLipsJob(const QByteArray &stream, QString *error) { return LipsDecoder(stream).run(error); }

// Keeps only the pages; the job-control lines are still found in the settings of each page, as
// they stood at its form feed.
std::optional<std::vector<LipsPage>> decodeLips(const QByteArray &stream, QString *error)
{
    std::optional<LipsJob> job = decodeLipsJob(stream, error);
    if (!job)
        return std::nullopt;
    return std::move(job->pages);
}

} // namespace tw::decoders
