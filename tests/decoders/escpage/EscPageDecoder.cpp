/*
 * Reads a print job in one of two forms, told apart by the first two bytes, and rebuilds its pages
 * as rasters. A job that starts with ESC z changes mode by CPDL switches; the other form goes from
 * EJL lines to GS commands and back. run() picks a handler from the mode and the next byte, and
 * stops at the first handler that returns false. Bands of both forms meet in place(), which feeds
 * the composer, and endPage() turns what was collected into a page.
 */
#include "escpage/EscPageDecoder.h"

#include "common/CommandDecoder.h"
#include "escpage/PredictiveBandDecoder.h"

#include <algorithm>

namespace tw::decoders {

namespace {

constexpr int maxParameterBytes = 64;
constexpr int maxNameBytes = 6;
constexpr int maxSide = 65535;
constexpr int maxEjlLine = 512;
constexpr long long maxPosition = 1000000;
constexpr uint8_t gs = 0x1d;

// Compared with the whole name, final letter included. These commands are recorded as they came;
// only drE also changes the decoder's state.
const QByteArrayList setupCommands{"rhE",  "pmE",  "mmE",  "muE",   "alfP", "affP", "drE", "csE",  "loE", "htmE", "ccr{E", "cmE",
                                   "pddO", "cmmE", "ccmE", "cam{E", "raE",  "wfE",  "tsE", "clfP", "coO", "poE",  "psE"};
// Cq and Ck carry bands, Ip and Ie may carry data, and the others are just recorded.
const QByteArrayList controlCommands{"Ii", "Ie", "Ip", "Il", "Ga", "Ch", "Co", "Cn", "Im", "Ij", "Cq", "Ck"};

struct Switch {
    uint8_t a, b;
    const char *name;
};
// The order matters: cpdlSwitch() picks the new mode by index, and an entry added at the end would
// lead to Control.
const Switch switches[] = {{0x00, 0x80, "A"}, {0x00, 0x01, "B"}, {0xB0, 0x00, "C"}, {0xD0, 0x01, "lead-in"}};

// Decides which bytes run() accepts next. In Start and Ended that is only ESC 01 or ESC z, which
// are accepted in each mode.
enum class Mode { Start, Ejl, Page, Control, Ended };

// Numbers of a parameter text split at `separator`; false when one is not
// a plain (optionally negative) integer within maxPosition.
bool numbers(const QByteArray &text, char separator, std::vector<long long> *out)
{
    // No text means no numbers and is not an error, but an empty field, as in "1;;2", fails in
    // toLongLong().
    if (text.isEmpty())
        return true;
    for (const QByteArray &field : text.split(separator)) {
        bool ok = false;
        const long long v = field.toLongLong(&ok);
        // toLongLong() would accept a plus sign, so it is refused here. The bound of 10^8 keeps
        // the products formed later well within 64 bits.
        if (!ok || field.startsWith('+') || std::llabs(v) > 100 * maxPosition)
            return false;
        out->push_back(v);
    }
    return true;
}

class EscPageDecoder : CommandDecoder {
public:
    EscPageDecoder(const QByteArray &stream, int literalPrefixBits) : CommandDecoder(stream), m_literalBits(literalPrefixBits) {}
    std::optional<EscPageJob> run(QString *error);

private:
    bool cpdlSwitch();
    bool ejlLine();
    bool command();
    bool bandStart(const std::vector<long long> &p);
    bool bandData(bool coded, const std::vector<long long> &p, qsizetype length);
    bool control();
    bool pageField(const QByteArray &field);
    bool cpdlBand(bool colour, const std::vector<long long> &p);
    bool place(int x, int y, int width, int rows, int channels, int resolution, std::vector<uint8_t> pixels, int bytes);
    bool endPage();

    int m_literalBits;
    Mode m_mode = Mode::Start;
    EscPageJob m_job;
    int m_resolution = 0;
    // The page being read.
    RasterComposer m_composer;
    std::vector<EscPageBand> m_bands;
    bool m_marked = false;
    // -1 until a page field arrives, and again after each page.
    int m_pageField = -1;
    // Not cleared by endPage(): a position holds until the next GS X or GS Y, on a later page too.
    long long m_x = 0, m_y = 0;
    bool m_hasX = false, m_hasY = false;
    // The ESC/Page band between scrI and ecrI.
    enum class Band { None, Announced, Sent } m_band = Band::None;
    // Where the scrI command began; bandData() reports the band under this offset.
    qsizetype m_bandOffset = 0;
    bool m_bandColour = false;
    int m_bandWidth = 0, m_bandRows = 0;
};

std::optional<EscPageJob> EscPageDecoder::run(QString *error)
{
    // Settles the form for the whole job: it decides whether switches are allowed at all and in
    // which mode the stream has to end.
    m_job.cpdl = m_in.startsWith("\x1bz");
    bool ok = true;
    while (ok && !m_r.atEnd()) {
        m_start = m_r.pos();
        const uint8_t b = m_r.peek();
        // 0 if b is the last byte, so a lone ESC matches neither pair and is reported as
        // unexpected.
        const uint8_t next = m_r.remaining() > 1 ? m_r.peek(1) : 0;
        if (b == 0x1b && next == 0x01) {
            m_r.take(2);
            m_mode = Mode::Ejl;
        } else if (b == 0x1b && next == 'z') {
            ok = cpdlSwitch();
        } else if (m_mode == Mode::Ejl && b == '@') {
            ok = ejlLine();
        } else if (m_mode == Mode::Page && b == gs) {
            ok = command();
        } else if (m_mode == Mode::Page && b == 0x0c) {
            m_r.get();
            ok = endPage();
        } else if (m_mode == Mode::Control && b >= 'A' && b <= 'Z') {
            ok = control();
        } else {
            m_error = unexpectedByte(m_start, m_r.get());
            ok = false;
        }
    }
    // The checks below concern the end of the stream, so their errors should point there and not
    // at the last command. Each runs only while ok holds, which keeps the first error.
    m_start = m_r.pos();
    if (ok && m_band != Band::None)
        ok = fail(QStringLiteral("the stream ends inside a band (GS ecrI missing)"));
    if (ok && m_marked)
        ok = fail(QStringLiteral("the stream ends with a page that was never ended (FF missing)"));
    if (ok && m_mode != (m_job.cpdl ? Mode::Ended : Mode::Ejl))
        ok = fail(m_job.cpdl ? QStringLiteral("the stream ends before the CPDL job-end switch")
                             : QStringLiteral("the stream ends outside EJL (ESC 01 missing)"));
    if (!finish(error))
        return std::nullopt;
    return std::move(m_job);
}

bool EscPageDecoder::cpdlSwitch()
{
    // ESC, z and the two bytes that select the switch.
    if (!need(4))
        return false;
    m_r.take(2);
    const uint8_t a = m_r.get(), b = m_r.get();
    if (!m_job.cpdl)
        return fail(QStringLiteral("CPDL switch in a stream that did not start with one"));
    const auto *s = std::find_if(std::begin(switches), std::end(switches), [&](const Switch &w) { return w.a == a && w.b == b; });
    if (s == std::end(switches))
        return fail(QStringLiteral("CPDL switch not understood"));
    if (m_band != Band::None)
        return fail(QStringLiteral("CPDL switch inside a band"));
    m_job.switches << s->name;
    // The index in the table: 0 waits for EJL or another switch, 1 opens a page, 2 ends the job,
    // and the rest leads to control commands.
    switch (s - switches) {
    case 0:
        m_mode = Mode::Start;
        break;
    case 1:
        m_mode = Mode::Page;
        break;
    case 2:
        m_mode = Mode::Ended;
        break;
    default:
        m_mode = Mode::Control;
        break;
    }
    return true;
}

bool EscPageDecoder::ejlLine()
{
    QByteArray line;
    if (!m_r.readLine(&line, maxEjlLine)) {
        m_r.take(std::min<qsizetype>(m_r.remaining(), 40));
        return fail(QStringLiteral("EJL line without LF within %1 bytes").arg(maxEjlLine));
    }
    // "@EJL" must stand alone or be followed by a blank, so "@EJLX" is refused.
    if (!line.startsWith("@EJL") || (line.size() > 4 && line[4] != ' '))
        return fail(QStringLiteral("not an EJL line"));
    const QByteArray rest = line.mid(4).trimmed();
    // Up to the first blank, or all of it: "EN LA=ESC/PAGE" gives the word EN and the argument
    // LA=ESC/PAGE.
    const QByteArray word = rest.left(rest.indexOf(' ') < 0 ? rest.size() : rest.indexOf(' '));
    const QByteArray arguments = rest.mid(word.size()).trimmed();
    m_job.ejl << line;
    if (word.isEmpty() || word == "SJ" || word == "SE" || word == "EJ")
        return true;
    if (word == "SET") {
        for (const QByteArray &item : arguments.split(' ')) {
            // Two blanks in a row produce an empty item, which is no error.
            if (item.isEmpty())
                continue;
            const qsizetype eq = item.indexOf('=');
            // Covers both a missing '=' (-1) and an empty key (0); an empty value is accepted.
            if (eq <= 0)
                return fail(QStringLiteral("SET item \"%1\" is not KEY=VALUE").arg(QString::fromLatin1(item)));
            m_job.set.append({item.left(eq), item.mid(eq + 1)});
        }
        return true;
    }
    if (word == "EN" && (arguments == "LA=ESC/PAGE" || arguments == "LA=ESC/PAGE-COLOR")) {
        // Drops "LA=". bandStart() compares the rest to decide whether colour bands are allowed.
        m_job.language = arguments.mid(3);
        m_mode = Mode::Page;
        return true;
    }
    return fail(QStringLiteral("EJL command not understood"));
}

// A command is GS, parameters, lower-case letters or '{', and one upper-case final. "0;720;720drE"
// splits into the parameters "0;720;720" and the name "drE".
bool EscPageDecoder::command()
{
    m_r.get();
    QByteArray parameters, name;
    const auto isParameter = [](uint8_t c) { return (c >= '0' && c <= '9') || c == ';' || c == '.' || c == '-'; };
    // The <= lets one byte too many in, so that the size test below can tell an overlong text from
    // one that just fits.
    while (!m_r.atEnd() && isParameter(m_r.peek()) && parameters.size() <= maxParameterBytes)
        parameters += char(m_r.get());
    while (!m_r.atEnd() && ((m_r.peek() >= 'a' && m_r.peek() <= 'z') || m_r.peek() == '{') && name.size() <= maxNameBytes)
        name += char(m_r.get());
    if (parameters.size() > maxParameterBytes || name.size() > maxNameBytes)
        return fail(QStringLiteral("command longer than %1 bytes").arg(maxParameterBytes + maxNameBytes));
    if (m_r.atEnd())
        return fail(QStringLiteral("truncated command"));
    const uint8_t final = m_r.get();
    if (final < 'A' || final > 'Z')
        return fail(QStringLiteral("command without an upper-case final"));
    name += char(final);
    std::vector<long long> p;
    // The parameters of muE are not read as numbers; they are only recorded as text.
    if (!numbers(name == "muE" ? QByteArray() : parameters, ';', &p))
        return fail(QStringLiteral("parameters \"%1\" not understood").arg(QString::fromLatin1(parameters)));
    qsizetype length = 0;
    // A '{' in the name announces data, with its byte count as the first parameter. Checking here
    // that the data is present lets the branches below take it without another test.
    if (name.contains('{')) {
        if (p.empty() || p[0] < 0)
            return fail(QStringLiteral("a data command without its byte count"));
        length = qsizetype(p[0]);
        if (!need(length))
            return false;
    }
    if (name == "X" || name == "Y") {
        // Negative positions are allowed. Only the value is stored; a band uses it when its data
        // arrives.
        if (p.size() != 1 || std::llabs(p[0]) > maxPosition)
            return fail(QStringLiteral("position not understood"));
        (name == "X" ? m_x : m_y) = p[0];
        (name == "X" ? m_hasX : m_hasY) = true;
        return true;
    }
    if (name == "scrI")
        return bandStart(p);
    if (name == "cu{I" || name == "cr{I")
        return bandData(name == "cr{I", p, length);
    if (name == "ecrI") {
        // Closes the band and no more, as the pixels were already placed when the data came. The
        // state runs from None to Announced (scrI), Sent (data) and back to None.
        if (m_band != Band::Sent || !p.empty())
            return fail(QStringLiteral("end of a band whose data was not sent"));
        m_band = Band::None;
        return true;
    }
    if (!setupCommands.contains(name))
        return fail(QStringLiteral("command not understood"));
    if (m_band != Band::None)
        return fail(QStringLiteral("set-up command inside a band"));
    // "0;720;720drE" sets 720 dpi. With another first value the command is recorded without
    // changing the resolution.
    if (name == "drE" && p.size() == 3 && p[0] == 0) {
        if (p[1] != p[2] || p[1] <= 0 || p[1] > 7200)
            return fail(QStringLiteral("resolution not understood"));
        m_resolution = int(p[1]);
    }
    // Recorded without the GS, followed by the data; length is 0 for a command without '{'.
    m_job.commands << parameters + name + QByteArray(m_r.take(length), length);
    return true;
}

bool EscPageDecoder::bandStart(const std::vector<long long> &p)
{
    // The fixed values that open each form. Five more follow in both, so grey has 5 + 5 = 10
    // parameters and colour 4 + 5 = 9.
    static const std::vector<long long> grey{1, 1, 1, 0, 10}, colour{2, 102, 0, 30};
    const bool isGrey = p.size() == 10 && std::equal(grey.begin(), grey.end(), p.begin());
    const bool isColour = p.size() == 9 && std::equal(colour.begin(), colour.end(), p.begin());
    if (!isGrey && !isColour)
        return fail(QStringLiteral("band form not understood"));
    const size_t at = p.size() - 5;
    const long long w = p[at], h = p[at + 1];
    // The last five are width, height, the same two again, and 0.
    if (p[at + 2] != w || p[at + 3] != h || p[at + 4] != 0 || w < 1 || h < 1 || w > maxSide || h > maxSide)
        return fail(QStringLiteral("band size not understood"));
    if (m_band != Band::None)
        return fail(QStringLiteral("band started inside a band"));
    if (!m_hasX || !m_hasY)
        return fail(QStringLiteral("band before GS X and GS Y"));
    if (!m_resolution)
        return fail(QStringLiteral("band before the resolution (GS 0;R;R drE)"));
    if (isColour && m_job.language != "ESC/PAGE-COLOR")
        return fail(QStringLiteral("colour band in a job that entered %1").arg(QString::fromLatin1(m_job.language)));
    m_band = Band::Announced;
    m_bandOffset = m_start;
    m_bandColour = isColour;
    m_bandWidth = int(w);
    m_bandRows = int(h);
    return true;
}

bool EscPageDecoder::bandData(bool coded, const std::vector<long long> &p, qsizetype length)
{
    if (m_band != Band::Announced)
        return fail(QStringLiteral("band data without GS scrI"));
    // Grey bands come uncoded by cu{I, colour bands coded by cr{I; the other pairings are refused.
    if (coded != m_bandColour)
        return fail(coded ? QStringLiteral("coded data for a grey band") : QStringLiteral("uncoded data for a colour band"));
    // p[0] is the byte count that command() has checked, p[1] the number of rows. The message
    // shows -1 if there are not exactly two values.
    if (p.size() != 2 || p[1] != m_bandRows)
        return fail(QStringLiteral("band data for %1 rows, announced %2").arg(p.size() == 2 ? p[1] : -1).arg(m_bandRows));
    const auto *data = reinterpret_cast<const uint8_t *>(m_r.take(length));
    std::vector<uint8_t> pixels;
    if (coded) {
        const QString problem = decodePredictiveBand(data, length, {m_bandWidth, m_bandRows, 3, m_literalBits}, &pixels);
        if (!problem.isEmpty())
            return fail(problem);
    } else {
        // Uncoded grey is one byte a dot, so the length must match the area exactly.
        if (length != (long long)m_bandWidth * m_bandRows)
            return fail(QStringLiteral("%1 bytes for a band of %2 x %3").arg(length).arg(m_bandWidth).arg(m_bandRows));
        pixels.assign(data, data + length);
    }
    m_band = Band::Sent;
    // place() records m_start as the offset of the band, which should be that of scrI and not of
    // the data command. run() sets it anew for the next command.
    m_start = m_bandOffset;
    return place(int(m_x), int(m_y), m_bandWidth, m_bandRows, coded ? 3 : 1, m_resolution, std::move(pixels), int(length));
}

// A control command is an upper-case letter, a lower-case letter, parameters split by commas, and
// '*', with any data after that.
bool EscPageDecoder::control()
{
    QByteArray name(1, char(m_r.get())), parameters;
    if (m_r.atEnd() || m_r.peek() < 'a' || m_r.peek() > 'z')
        return fail(QStringLiteral("control command not understood"));
    name += char(m_r.get());
    const auto isParameter = [](uint8_t c) { return (c >= '0' && c <= '9') || c == ',' || c == '-'; };
    while (!m_r.atEnd() && isParameter(m_r.peek()) && parameters.size() <= maxParameterBytes)
        parameters += char(m_r.get());
    if (parameters.size() > maxParameterBytes)
        return fail(QStringLiteral("control parameters longer than %1 bytes").arg(maxParameterBytes));
    if (m_r.atEnd())
        return fail(QStringLiteral("truncated control command"));
    if (m_r.get() != '*' || !controlCommands.contains(name))
        return fail(QStringLiteral("control command not understood"));
    // Only these have parameters that are read as numbers, the first being the byte count. The
    // parameters of the others are kept unread in the recorded command.
    const bool carriesData = name == "Cq" || name == "Ck" || ((name == "Ip" || name == "Ie") && !parameters.isEmpty());
    std::vector<long long> p;
    if (carriesData && (!numbers(parameters, ',', &p) || p.empty() || p[0] < 0))
        return fail(QStringLiteral("control parameters \"%1\" not understood").arg(QString::fromLatin1(parameters)));
    if (carriesData && !need(qsizetype(p[0])))
        return false;
    // Returns before the recording below, so bands do not appear in m_job.control.
    if (name == "Cq" || name == "Ck")
        return cpdlBand(name == "Ck", p);
    const QByteArray data = carriesData ? QByteArray(m_r.take(p[0]), p[0]) : QByteArray();
    // Comes after the data was taken, so that the recorded command includes it.
    m_job.control << m_r.since(m_start);
    return name != "Ie" || data.isEmpty() || pageField(data);
}

// "e-", the job control data, "-00001" and the page number in six digits.
bool EscPageDecoder::pageField(const QByteArray &field)
{
    bool ok = false;
    const int number = field.mid(26).toInt(&ok);
    // The parts are 2 + 18 + 6 + 6 = 32 bytes. The size has to be tested first, since begin() + 26
    // is valid only in a long enough field. The digit test is needed because toInt() would also
    // accept a sign.
    if (field.size() != 32 || !field.startsWith("e-") || field.mid(20, 6) != "-00001" || !ok ||
        !std::all_of(field.begin() + 26, field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail(QStringLiteral("page field not understood"));
    // The first page field supplies the job control data; later ones are not compared with it.
    if (m_job.jobControlData.isEmpty())
        m_job.jobControlData = field.mid(2, 18);
    m_pageField = number;
    return true;
}

bool EscPageDecoder::cpdlBand(bool colour, const std::vector<long long> &p)
{
    if (p.size() != 8 || p[1] != 0)
        return fail(QStringLiteral("band takes 8 values, the second 0"));
    // Position x, y and size w, h are in units of 1/7200 inch; width and rows count dots.
    const long long count = p[0], x = p[2], y = p[3], w = p[4], h = p[5], width = p[6], rows = p[7];
    if (width < 1 || rows < 1 || width > maxSide || rows > maxSide)
        return fail(QStringLiteral("band size not understood"));
    // One byte a dot for grey, three for colour.
    if (count != width * rows * (colour ? 3 : 1))
        return fail(QStringLiteral("%1 bytes for a band of %2 x %3").arg(count).arg(width).arg(rows));
    // Units per dot: 1200 units for 100 dots give 12, which is 7200 / 12 = 600 dpi, and x = 24
    // becomes dot 2.
    const long long unit = w / width;
    // unit < 1 has to come first, as the remainders would divide by zero. Comparing w with unit *
    // width catches a division that was rounded down.
    if (unit < 1 || w != unit * width || h != unit * rows || 7200 % unit || x % unit || y % unit)
        return fail(
            QStringLiteral("band of %1 x %2 units for %3 x %4 dots is not on one dot grid").arg(w).arg(h).arg(width).arg(rows));
    const auto *data = reinterpret_cast<const uint8_t *>(m_r.take(count));
    std::vector<uint8_t> pixels(data, data + count);
    if (!colour)
        for (uint8_t &v : pixels)
            v = uint8_t(255 - v);
    return place(int(x / unit), int(y / unit), int(width), int(rows), colour ? 3 : 1, int(7200 / unit), std::move(pixels),
                 int(count));
}

bool EscPageDecoder::place(int x, int y, int width, int rows, int channels, int resolution, std::vector<uint8_t> pixels,
                           int bytes)
{
    const QString problem = m_composer.add(x, y, width, rows, channels, resolution, std::move(pixels), true);
    if (!problem.isEmpty())
        return fail(problem);
    // bytes is the size as sent, so for a coded band it can differ from the number of pixel bytes.
    m_bands.push_back({m_start, x, y, width, rows, channels == 3, bytes});
    // From here on the stream must not end before endPage() has run.
    m_marked = true;
    return true;
}

bool EscPageDecoder::endPage()
{
    if (m_band != Band::None)
        return fail(QStringLiteral("end of page inside a band"));
    QString problem;
    std::optional<DecodedRaster> raster = m_composer.compose(&problem);
    if (!raster)
        return fail(problem);
    EscPagePage page;
    // Assigns only the raster part of the page; the fields added by EscPagePage are filled in
    // below.
    static_cast<DecodedRaster &>(page) = std::move(*raster);
    // When the composed raster has no resolution, the page takes the one last set by drE.
    if (!page.resolution)
        page.resolution = m_resolution;
    page.number = int(m_job.pages.size()) + 1;
    page.pageField = m_pageField;
    page.bands = std::move(m_bands);
    // A vector that was moved from has no guaranteed content, so it is emptied before the next
    // page.
    m_bands.clear();
    m_job.pages.push_back(std::move(page));
    m_marked = false;
    m_pageField = -1;
    return true;
}

} // namespace

std::optional<EscPageJob> decodeEscPage(const QByteArray &stream, QString *error, int literalPrefixBits)
{
    return EscPageDecoder(stream, literalPrefixBits).run(error);
}

} // namespace tw::decoders
