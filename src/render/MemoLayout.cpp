/*
 * Turns memo text into aligned lines and divides those lines into pages. layoutMemo drives the
 * work: it scales the type to the resolution, insets the content rectangle to get the text box,
 * reads the markup, wraps each paragraph to the box's width, and then takes lines per page and
 * page count from the wrapped lines. pageLines later picks a page's slice from that same result.
 * The result also carries its inputs, so a caller can tell whether it still applies.
 */
#include "render/MemoLayout.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// Only the part before the first ">" is searched, so the words "text-align" in the memo's own text
// have no effect. A setting found there wins over a center tag. The value runs up to the next
// semicolon: from "text-align: right;" the part ": right" is left, which gives 2.
int alignmentOf(const QString &block, qsizetype firstGt, const QString &tag)
{
    const QLatin1StringView textAlign("text-align");
    const qsizetype at = block.left(firstGt).indexOf(textAlign);
    if (at < 0)
        return tag.toLower() == u"center" ? 1 : 0;
    const QString after = block.mid(at + textAlign.size());
    const qsizetype semicolon = after.indexOf(u';');
    if (semicolon < 0)
        return 0;
    const QString value = after.left(semicolon).toLower();
    return value.contains(u"right") ? 2 : value.contains(u"center") ? 1 : 0;
}

// Whole lines that a height holds, as the text layer counts them.
unsigned linesIn(float height, float lineHeight)
{
    if (height <= 0 || lineHeight <= 0)
        return 0;
    // A positive height below one line still counts as one line. The small addend guards against
    // rounding: layoutMemo sets a box to n line heights, and dividing that again could give just
    // under n and lose a line.
    return unsigned(std::max(1.0, std::floor(double(height) / lineHeight + 1e-4)));
}

UITextAlignment toAlignment(int a)
{
    return a == 1 ? UITextAlignment::Center : a == 2 ? UITextAlignment::Right : UITextAlignment::Left;
}

// The lines of the memo's text as the page count sees them: each paragraph
// followed by a line break, every piece between breaks wrapped on its own.
std::vector<MemoLine> wrappedLines(const MemoAnalysis &a, const UIFont &font, float width)
{
    std::vector<MemoLine> out;
    auto add = [&](const QString &text, UITextAlignment alignment) {
        for (const QString &line : textLines(text, font, CGSizeMake(width, 0)))
            out.push_back({line, alignment});
    };
    if (!a.hasParagraphs) {
        add(a.plain, UITextAlignment::Left);
        return out;
    }
    for (const MemoParagraph &p : a.paragraphs)
        for (const QString &piece : p.string.split(u'\n')) {
            // A blank line is added directly, so it takes a line of the page whatever textLines
            // gives for an empty text.
            if (piece.isEmpty())
                out.push_back({QString(), toAlignment(p.alignment)});
            else
                add(piece, toAlignment(p.alignment));
        }
    return out;
}

// The page count for a text of `lines` lines in a box of height h.
unsigned pageCountFor(size_t lines, float h, float lineHeight)
{
    if (lines == 0)
        return 1;
    for (unsigned k = 1;; ++k) {
        // With 25 lines of height 10 and a box of 100, k = 1 shows 20 lines (200 > 100), k = 2
        // shows 25 (250 > 200), and k = 3 fits (250 <= 300), so the answer is 3. The test on k
        // ends the loop for a negative height, where the first test cannot hold.
        const size_t shown = std::min<size_t>(lines, linesIn(float(k + 1) * h, lineHeight));
        if (float(shown) * lineHeight <= float(k) * h + 1e-3f || k > lines)
            return k;
    }
}

} // namespace

// Each round cuts the text at the next closing tag and handles what stood before it. "Hi", a div
// holding "A", then "B" gives three paragraphs: "Hi", "A" and "B".
MemoAnalysis CreateAnalysisStringData(const QString &memo)
{
    MemoAnalysis result;
    result.plain = memo;
    if (!memo.contains(QLatin1StringView("</")))
        return result;
    std::vector<MemoParagraph> paragraphs;
    bool recognised = false;
    QString rest = memo;
    while (!rest.isEmpty()) {
        const qsizetype close = rest.indexOf(QLatin1StringView("</"));
        if (close < 0)
            break;
        // A closing tag without its ">" ends the loop; the remaining text then becomes the last
        // paragraph.
        const qsizetype end = rest.indexOf(u'>', close + 2);
        if (end < 0)
            break;
        const QString block = rest.left(close);
        const QString tag = rest.mid(close + 2, end - close - 2);
        rest = rest.mid(end + 1);
        // The opening tag is looked up in the closing tag's spelling, so the two must agree in
        // case.
        const qsizetype open = block.indexOf(u'<' + tag);
        const qsizetype firstGt = block.indexOf(u'>');
        const bool known = !tag.contains(u' ') && (tag == u"div" || tag.toLower() == u"center");
        if (!known || open < 0 || firstGt < 0) {
            // Kept as typed rather than dropped.
            if (!block.isEmpty())
                paragraphs.push_back({block, 0});
            continue;
        }
        if (open > 0)
            paragraphs.push_back({block.left(open), 0});
        QString text = block.mid(firstGt + 1);
        // A lone line break becomes an empty paragraph, which wrappedLines turns into one blank
        // line.
        if (text == u"<br>")
            text.clear();
        paragraphs.push_back({text, alignmentOf(block, firstGt, tag)});
        recognised = true;
    }
    // The paragraphs collected so far are dropped here, and plain still holds the memo.
    if (!recognised)
        return result;
    if (!rest.isEmpty())
        paragraphs.push_back({rest, 0});
    result.hasParagraphs = true;
    result.paragraphs = std::move(paragraphs);
    result.plain.clear();
    return result;
}

unsigned PageCountMemo(const UIFont &font, CGRect rect, const QString &string)
{
    if (string.isEmpty())
        return 1;
    const size_t lines = size_t(textLines(string, font, CGSizeMake(rect.size.width, 0)).size());
    return pageCountFor(lines, rect.size.height, font.lineHeight());
}

float memoPoints(unsigned form)
{
    switch (form) {
    case 1:
        return 10;
    case 3:
        return 14;
    default:
        return 12;
    }
}

MemoLayout layoutMemo(const QString &memo, unsigned form, bool title, CGRect content, int resolution)
{
    MemoLayout m;
    m.memo = memo;
    m.form = form;
    m.title = title;
    m.content = content;
    m.resolution = resolution;
    const float pt = float(resolution) / 72;
    m.font = UIFont::systemFontOfSize(memoPoints(form) * pt);
    m.lineHeight = m.font.lineHeight();
    CGRect box = CGRectInset(content, 20 * pt, 20 * pt);
    if (title) {
        box.origin.y += 30 * pt;
        box.size.height -= 30 * pt;
    }
    const MemoAnalysis analysis = CreateAnalysisStringData(memo);
    m.lines = wrappedLines(analysis, m.font, box.size.width);
    // Counted in the full box, before its height is cut to whole lines: a box of 105 with lines of
    // 10 fits 10 and becomes 100 high. The page count below uses the cut height, so it agrees with
    // linesPerPage.
    const unsigned fits = linesIn(box.size.height, m.lineHeight);
    // Several pages: the box holds whole lines only.
    if (m.lines.size() > fits)
        box.size.height = float(fits) * m.lineHeight;
    m.box = box;
    m.linesPerPage = std::max(1u, fits);
    m.pageCount = pageCountFor(m.lines.size(), box.size.height, m.lineHeight);
    return m;
}

std::pair<size_t, size_t> MemoLayout::pageLines(unsigned p) const
{
    // Both ends are clamped: with 25 lines at 10 a page, page 2 gives 20 to 25, and page 3 gives
    // the empty range 25 to 25.
    const size_t first = std::min(lines.size(), size_t(p) * linesPerPage);
    return {first, std::min(lines.size(), first + linesPerPage)};
}

} // namespace tw
