/*
 * Rebuilds the ink planes of each page from a captured ESC/P2 stream. The command loop started in
 * run() calls command() for an escape sequence and endPage() for the end of a page; a handler that
 * returns false has failed. Settings collect in the job and outlive a page, while position, canvas
 * and page record are per page. Positions and rasters count in one square dot grid, so gridReady()
 * has to pass before either is used. raster() puts rows on the canvas, and endPage() composes them
 * into planes.
 */
#include "escp2/Escp2Decoder.h"

#include "common/CommandDecoder.h"

namespace tw::decoders {

namespace {

constexpr int maxLineBytes = 16384;
constexpr long long maxPosition = 1000000;
// The length is given because the text starts with NUL bytes, at which a plain C string would end.
const QByteArray packetModeExit = QByteArray("\x00\x00\x00\x1b\x01@EJL 1284.4\n@EJL     \n", 27);

class Escp2Decoder : CommandDecoder {
public:
    using CommandDecoder::CommandDecoder;
    std::optional<Escp2Job> run(QString *error);

private:
    // Low byte first: A0 05 gives 0x05A0 = 1440. It reads the input directly without moving the
    // reader, so the caller must have checked that both bytes exist.
    int wordAt(qsizetype at) const { return uint8_t(m_in[at]) | uint8_t(m_in[at + 1]) << 8; }
    bool command();
    bool extended(uint8_t letter);
    bool raster();
    bool endPage();
    bool gridReady();

    Escp2Job m_job;
    // An alias into the job: what the commands set here is already in the result that run()
    // returns.
    Escp2Settings &m_s = m_job.settings;
    // The page being read.
    Escp2Page m_page;
    DotCanvas m_canvas;
    // Set by a transfer of at least one line, even if all its dots are 0.
    bool m_marked = false;
    long long m_x = 0, m_y = 0;
};

std::optional<Escp2Job> Escp2Decoder::run(QString *error)
{
    if (m_in.startsWith(packetModeExit)) {
        m_r.take(packetModeExit.size());
        m_job.packetModeExit = true;
    }
    readEscapeCommands([this] { return command(); }, [this] { return endPage(); }, [this] { return m_marked; });
    if (!finish(error))
        return std::nullopt;
    // Moves the job out of the member, so a decoder can run only once.
    return std::move(m_job);
}

bool Escp2Decoder::command()
{
    const uint8_t letter = m_r.get();
    switch (letter) {
    case '@':
        // endPage() takes the resolution from the settings, so they must not vanish while rows
        // wait on the canvas.
        if (m_marked)
            return fail(QStringLiteral("reset inside a page that got dots but no FF"));
        m_s = Escp2Settings();
        ++m_job.resets;
        return true;
    case '(':
        // The letter and the two length bytes, which extended() then reads without a check of its
        // own.
        if (!need(3))
            return false;
        return extended(m_r.get());
    case '$':
        if (!need(2))
            return false;
        if (!gridReady())
            return fail(QStringLiteral("horizontal position before the units"));
        // With 30 units of 2/1440 inch and dots of 20/14400 inch: 30 * 2 * 14400 / (1440 * 20) =
        // 30 dots. The 64-bit factors keep the product from overflowing an int.
        m_x = word() * (long long)m_s.horizontalUnit * m_s.rasterBase / ((long long)m_s.unitBase * m_s.dotWidth);
        return true;
    case 'i':
        return raster();
    default:
        return fail(QStringLiteral("escape sequence not understood"));
    }
}

// ESC "(" letter, a two-byte length and that many parameter bytes.
bool Escp2Decoder::extended(uint8_t letter)
{
    const int length = word();
    // Parallel to lengths: 'U' is at index 1 and takes 5 bytes. A new letter needs an entry in
    // both and a case below, or it would be handled as a vertical move.
    static const QByteArray letters("GUeDVv");
    static const int lengths[] = {1, 5, 2, 4, 2, 2};
    const qsizetype which = letters.indexOf(char(letter));
    if (which < 0)
        return fail(QStringLiteral("escape sequence not understood"));
    if (length != lengths[which])
        return fail(QStringLiteral("takes %1 parameter bytes, not %2").arg(lengths[which]).arg(length));
    if (!need(length))
        return false;
    // Kept before take(), since byte() and wordAt() index the input from here after the reader has
    // moved on.
    const qsizetype p = m_r.pos();
    const auto byte = [&](int i) { return int(uint8_t(m_in[p + i])); };
    m_r.take(length);
    switch (letter) {
    case 'G':
        if (byte(0) != 1)
            return fail(QStringLiteral("graphics mode %1 not understood").arg(byte(0)));
        m_s.graphics = true;
        return true;
    case 'U':
        // With zeros refused here and in 'D', a non-zero base means that its companions are set
        // too, and later divisions are defined.
        if (!byte(0) || !byte(1) || !byte(2) || !wordAt(p + 3))
            return fail(QStringLiteral("units of 0 not understood"));
        m_s.pageUnit = byte(0), m_s.verticalUnit = byte(1), m_s.horizontalUnit = byte(2), m_s.unitBase = wordAt(p + 3);
        return true;
    case 'e':
        if (byte(0) != 0)
            return fail(QStringLiteral("dot size parameters not understood"));
        m_s.dotSize = byte(1);
        return true;
    case 'D':
        if (!wordAt(p) || !byte(2) || !byte(3))
            return fail(QStringLiteral("raster base values of 0 not understood"));
        m_s.rasterBase = wordAt(p), m_s.nozzleSpacing = byte(2), m_s.dotWidth = byte(3);
        return true;
    }
    if (!gridReady())
        return fail(QStringLiteral("vertical position before the units and raster base"));
    const int value = wordAt(p);
    if (letter == 'V') {
        m_y = value;
        m_page.absolutePositions.push_back(value);
    } else {
        m_y += value;
        m_page.moves.push_back(value);
    }
    // Tested after each move of at most 65535, so the sum stays small enough for the later cast to
    // int.
    if (m_y > maxPosition)
        return fail(QStringLiteral("vertical position beyond %1 rows").arg(maxPosition));
    return true;
}

// The dots, the vertical unit and the horizontal unit must be one square
// grid, and the nozzle spacing a whole number of its rows.
bool Escp2Decoder::gridReady()
{
    if (!m_s.unitBase || !m_s.rasterBase)
        return false;
    // Compares V/B with h/r by cross-multiplying, which avoids rounding: 2 * 14400 = 20 * 1440 =
    // 28800.
    const long long dot = (long long)m_s.dotWidth * m_s.unitBase; // both over rasterBase x unitBase
    if ((long long)m_s.verticalUnit * m_s.rasterBase != dot || (long long)m_s.horizontalUnit * m_s.rasterBase != dot)
        return fail(QStringLiteral("units %1/%2 and %3/%2 inch and dots %4/%5 inch do not make one square grid")
                        .arg(m_s.verticalUnit)
                        .arg(m_s.unitBase)
                        .arg(m_s.horizontalUnit)
                        .arg(m_s.dotWidth)
                        .arg(m_s.rasterBase));
    if (m_s.nozzleSpacing % m_s.dotWidth)
        return fail(
            QStringLiteral("nozzle spacing %1/%2 inch is not a whole number of rows").arg(m_s.nozzleSpacing).arg(m_s.rasterBase));
    return true;
}

bool Escp2Decoder::raster()
{
    if (!need(7))
        return false;
    const qsizetype p = m_r.pos();
    const int colour = uint8_t(m_in[p]), compression = uint8_t(m_in[p + 1]), bits = uint8_t(m_in[p + 2]);
    const int bytesPerLine = wordAt(p + 3), lines = wordAt(p + 5);
    m_r.take(7);
    const int ink = inkOfColourCode(colour);
    if (ink < 0)
        return fail(QStringLiteral("colour %1 not understood").arg(colour));
    if (compression != 0)
        return fail(QStringLiteral("compression %1 not understood").arg(compression));
    if (bits != 2)
        return fail(QStringLiteral("%1 bits a dot not understood").arg(bits));
    if (bytesPerLine > maxLineBytes)
        return fail(QStringLiteral("lines of %1 bytes exceed %2").arg(bytesPerLine).arg(maxLineBytes));
    // gridReady() may have left a more exact message; the general one is used only when there is
    // none.
    if (!m_s.graphics || !gridReady())
        return m_error.isEmpty() ? fail(QStringLiteral("raster before graphics mode, units and raster base")) : false;
    // Covers all lines at once, so take() in the loop cannot run short.
    if (!need(qsizetype(bytesPerLine) * lines))
        return false;
    const int spacing = m_s.nozzleSpacing / m_s.dotWidth;
    if (m_y + (long long)spacing * lines > maxPosition || m_x + 4LL * bytesPerLine > maxPosition)
        return fail(QStringLiteral("raster beyond %1 dots").arg(maxPosition));
    m_page.transfers.push_back({m_start, ink, int(m_x), int(m_y), bytesPerLine, lines});
    const int dots = bytesPerLine * 4;
    for (int k = 0; k < lines; ++k) {
        const auto *line = reinterpret_cast<const uint8_t *>(m_r.take(bytesPerLine));
        std::vector<uint8_t> bitRow(size_t(dots + 7) / 8, 0);
        for (int i = 0; i < dots; ++i) {
            // Dot 5 is in byte 1, shifted right by 4; in the packed row below it becomes bit 0x04
            // of byte 0.
            const int value = (line[i >> 2] >> (6 - 2 * (i & 3))) & 3;
            if (value > 1)
                return fail(QStringLiteral("line %1, dot %2: dot value %3 (only 0 and 1 are sent)").arg(k).arg(i).arg(value));
            if (value)
                bitRow[i >> 3] |= uint8_t(0x80 >> (i & 7));
        }
        const QString problem = m_canvas.addRow(ink, int(m_x), int(m_y) + k * spacing, std::move(bitRow), dots);
        if (!problem.isEmpty())
            return fail(problem);
    }
    m_x += dots;
    m_marked = m_marked || lines > 0;
    return true;
}

bool Escp2Decoder::endPage()
{
    // 1440 / 2 = 720; 0 if a page ends before the units are set.
    const int resolution = m_s.unitBase && m_s.verticalUnit ? m_s.unitBase / m_s.verticalUnit : 0;
    QString problem;
    std::optional<InkPlanes> planes = m_canvas.compose(resolution, &problem);
    if (!planes)
        return fail(problem);
    // Replaces only the planes; the recorded transfers and moves stay in m_page.
    static_cast<InkPlanes &>(m_page) = std::move(*planes);
    m_page.number = int(m_job.pages.size()) + 1;
    m_page.resolution = resolution;
    m_job.pages.push_back(std::move(m_page));
    // The canvas is not reset here, so the next page relies on compose() to leave it empty.
    m_page = Escp2Page();
    m_marked = false;
    m_x = m_y = 0;
    return true;
}

} // namespace

std::optional<Escp2Job> decodeEscp2(const QByteArray &stream, QString *error) { return Escp2Decoder(stream).run(error); }

} // namespace tw::decoders
