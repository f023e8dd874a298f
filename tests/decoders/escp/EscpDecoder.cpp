/*
 * Turns ESC/P bit-image commands into pages of ink planes. run() hands the base class callbacks
 * for a command, for the end of a page and for whether the page has dots. command() updates the
 * ink and position, image() queues dot rows on the canvas at that position, and endPage() paints
 * them and starts a fresh page. Strips and feeds are logged in m_page along the way.
 */
#include "escp/EscpDecoder.h"

#include "common/CommandDecoder.h"

namespace tw::decoders {

namespace {

constexpr long long maxPosition = 1000000;

class EscpDecoder : CommandDecoder {
public:
    using CommandDecoder::CommandDecoder;
    std::optional<EscpJob> run(QString *error);

private:
    bool command();
    bool image();
    bool endPage();

    EscpJob m_job;
    EscpPage m_page;
    DotCanvas m_canvas;
    bool m_marked = false;
    int m_ink = Black;
    long long m_x = 0, m_y = 0;
};

std::optional<EscpJob> EscpDecoder::run(QString *error)
{
    readEscapeCommands([this] { return command(); }, [this] { return endPage(); }, [this] { return m_marked; });
    if (!finish(error))
        return std::nullopt;
    // A member is not moved on return by itself. This empties the decoder's job, so a decoder
    // serves for one run.
    return std::move(m_job);
}

bool EscpDecoder::command()
{
    switch (m_r.get()) {
    case '@':
        ++m_job.resets;
        // The vertical position stays: a reset in mid-page does not return to the top.
        m_ink = Black;
        m_x = 0;
        return true;
    case 'J':
        if (!need(1))
            return false;
        m_page.feeds.push_back(m_r.get());
        // One feed unit is one dot of the 180-dpi grid.
        m_y += m_page.feeds.back();
        return m_y <= maxPosition || fail(QStringLiteral("vertical position beyond %1 dots").arg(maxPosition));
    case '$':
        if (!need(2))
            return false;
        // A unit of 1/60 inch is three dots. The 16-bit value gives at most 196605, so no bound is
        // tested here.
        m_x = 3LL * word();
        return true;
    case 'r': {
        if (!need(1))
            return false;
        const int code = m_r.get();
        m_ink = inkOfColourCode(code);
        return m_ink >= 0 || fail(QStringLiteral("ink %1 not understood").arg(code));
    }
    case '*':
        return image();
    default:
        return fail(QStringLiteral("escape sequence not understood"));
    }
}

bool EscpDecoder::image()
{
    if (!need(3))
        return false;
    const int density = m_r.get();
    const int columns = word();
    // Tested before the data length, because three bytes a column holds only for this density.
    if (density != 39)
        return fail(QStringLiteral("bit-image density %1 not understood").arg(density));
    if (!need(3LL * columns))
        return false;
    if (m_x + columns > maxPosition)
        return fail(QStringLiteral("image beyond %1 dots").arg(maxPosition));
    const auto *data = reinterpret_cast<const uint8_t *>(m_r.take(3LL * columns));
    m_page.strips.push_back({m_start, m_ink, int(m_x), int(m_y), columns});
    // Turn the columns into rows. Row 15 is in byte 1 of each column under mask 0x01; if column 1
    // has it set, bit 0x40 of the output byte is set. Blank rows are queued too, so an all-white
    // strip still marks its ink as used.
    for (int row = 0; row < 24; ++row) {
        std::vector<uint8_t> bits(size_t(columns + 7) / 8, 0);
        const uint8_t mask = uint8_t(0x80 >> (row & 7));
        for (int c = 0; c < columns; ++c)
            if (data[3 * c + row / 8] & mask)
                bits[c >> 3] |= uint8_t(0x80 >> (c & 7));
        const QString problem = m_canvas.addRow(m_ink, int(m_x), int(m_y) + row, std::move(bits), columns);
        if (!problem.isEmpty())
            return fail(problem);
    }
    m_x += columns;
    // An image of no columns does not count as dots on the page.
    m_marked = m_marked || columns > 0;
    return true;
}

bool EscpDecoder::endPage()
{
    QString problem;
    std::optional<InkPlanes> planes = m_canvas.compose(escpResolution, &problem);
    if (!planes)
        return fail(problem);
    // Assigns only the planes part, keeping the strips and feeds gathered for this page.
    static_cast<InkPlanes &>(m_page) = std::move(*planes);
    m_page.number = int(m_job.pages.size()) + 1;
    m_job.pages.push_back(std::move(m_page));
    m_page = EscpPage();
    m_marked = false;
    // The ink is not reset here and carries over to the next page.
    m_x = m_y = 0;
    return true;
}

} // namespace

std::optional<EscpJob> decodeEscp(const QByteArray &stream, QString *error) { return EscpDecoder(stream).run(error); }

} // namespace tw::decoders
