/*
 * Turns a captured MPrint stream into grey page rasters. run() feeds one command at a time to
 * command(), which handles resets, modes and blank lines itself, passes a "G" line to line() for
 * checking and storing, and passes a form feed to endPage(). Rows gather in m_lines and counters
 * in m_page until endPage() draws the raster and clears both for the next page. Lines are accepted
 * only once "M" 00 has set m_started, which the form feed clears again.
 */
#include "mprint/MPrintDecoder.h"

#include "common/CommandDecoder.h"

namespace tw::decoders {

namespace {

constexpr int maxLineBytes = 8192;

class MPrintDecoder : CommandDecoder {
public:
    MPrintDecoder(const QByteArray &stream, int contentWidth) : CommandDecoder(stream), m_width(contentWidth) {}
    std::optional<MPrintJob> run(QString *error);

private:
    bool command();
    bool line();
    bool endPage();

    int m_width;
    MPrintJob m_job;
    MPrintPage m_page;
    bool m_started = false; // "M" 00 seen on this page
    std::vector<std::vector<uint8_t>> m_lines; // the page's rows, empty for "Z"
};

std::optional<MPrintJob> MPrintDecoder::run(QString *error)
{
    // Zero is a valid width: it keeps the dots as sent, without mirroring and without the check
    // for dots past the content.
    bool ok = m_width >= 0 || fail(QStringLiteral("content width %1").arg(m_width));
    while (ok && !m_r.atEnd()) {
        m_start = m_r.pos();
        ok = command();
    }
    m_start = m_r.pos();
    if (ok && m_started)
        fail(QStringLiteral("the stream ends with a page that was never ended (FF missing)"));
    if (!finish(error))
        return std::nullopt;
    return std::move(m_job);
}

bool MPrintDecoder::command()
{
    const uint8_t b = m_r.get();
    switch (b) {
    case 0x1b:
        if (!need(1))
            return false;
        if (m_r.peek() == '@') {
            m_r.get();
            ++m_job.resets;
            return true;
        }
        if (!need(3))
            return false;
        if (m_r.get() != 'i' || m_r.get() != 'a')
            return fail(QStringLiteral("escape sequence not understood"));
        if (m_r.get() != 1)
            return fail(QStringLiteral("mode not understood"));
        m_job.rasterMode = true;
        return true;
    case 'M':
        if (!need(1))
            return false;
        if (m_r.get() != 0)
            return fail(QStringLiteral("compression not understood"));
        if (m_started)
            return fail(QStringLiteral("a second \"M\" on one page"));
        m_started = true;
        return true;
    case 'Z':
        if (!m_started)
            return fail(QStringLiteral("a line before \"M\" 00"));
        m_lines.emplace_back();
        ++m_page.blankLines;
        m_page.leadingBlankLines += m_page.printedLines ? 0 : 1;
        return true;
    case 'G':
        return line();
    case 0x0c:
        return endPage();
    default:
        m_error = unexpectedByte(m_start, b);
        return false;
    }
}

bool MPrintDecoder::line()
{
    if (!need(2))
        return false;
    const int length = word();
    if (!m_started)
        return fail(QStringLiteral("a line before \"M\" 00"));
    if (length < 1 || length > maxLineBytes)
        return fail(QStringLiteral("a line of %1 bytes (1 to %2)").arg(length).arg(maxLineBytes));
    // The first "G" line fixes the length for the page; lineBytes is 0 until then.
    if (m_page.lineBytes && length != m_page.lineBytes)
        return fail(QStringLiteral("a line of %1 bytes after lines of %2").arg(length).arg(m_page.lineBytes));
    if (8 * length < m_width)
        return fail(QStringLiteral("a line of %1 dots is narrower than the content (%2)").arg(8 * length).arg(m_width));
    if (!need(length))
        return false;
    // The line being added is counted too, at one byte a dot, which is what its pixels will take.
    if ((long long)(m_lines.size() + 1) * 8 * length > RasterComposer::maxBytes)
        return fail(QStringLiteral("the page exceeds %1 bytes").arg(RasterComposer::maxBytes));
    const auto *data = reinterpret_cast<const uint8_t *>(m_r.take(length));
    // With width 100 and lines of 14 bytes, dots 100 to 111 must be clear. endPage() stops at the
    // page width and would drop such dots without a word.
    for (int i = m_width; m_width && i < 8 * length; ++i)
        if (data[i >> 3] & (0x80 >> (i & 7)))
            return fail(QStringLiteral("dot %1 is past the content width %2").arg(i).arg(m_width));
    m_lines.emplace_back(data, data + length);
    m_page.lineBytes = length;
    ++m_page.printedLines;
    return true;
}

bool MPrintDecoder::endPage()
{
    MPrintPage &page = m_page;
    page.number = int(m_job.pages.size()) + 1;
    // A page of "Z" lines alone has no line length, so without a content width both dimensions
    // become 0. With one, its blank lines count as rows.
    page.width = m_width ? m_width : 8 * page.lineBytes;
    page.height = page.width ? int(m_lines.size()) : 0;
    // Blank lines after the last "G" have not been through the size check in line(), so the total
    // is checked before the pixels are allocated.
    if ((long long)page.width * page.height > RasterComposer::maxBytes)
        return fail(QStringLiteral("the page exceeds %1 bytes").arg(RasterComposer::maxBytes));
    page.pixels.assign(size_t(page.width) * page.height, 255);
    for (int y = 0; y < page.height; ++y) {
        const std::vector<uint8_t> &line = m_lines[y];
        // A "Z" row is an empty vector and stays white. With width 12, dot 0 lands in column 11
        // and dot 11 in column 0.
        for (int i = 0; i < int(line.size()) * 8 && i < page.width; ++i)
            if (line[i >> 3] & (0x80 >> (i & 7)))
                page.pixels[size_t(y) * page.width + (m_width ? m_width - 1 - i : i)] = 0;
    }
    m_job.pages.push_back(std::move(page));
    m_page = MPrintPage();
    m_lines.clear();
    m_started = false;
    return true;
}

} // namespace

std::optional<MPrintJob> decodeMPrint(const QByteArray &stream, int contentWidth, QString *error)
{
    return MPrintDecoder(stream, contentWidth).run(error);
}

} // namespace tw::decoders
