#include "platform/graphics/StringDrawing.h"

#include "platform/graphics/CGContext.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace tw {

namespace {

struct TextLine {
    QString text;
    qreal width = 0; // the width its glyphs take
    bool clipped = false;
};

// A line width that no text reaches (Qt lays lines out in 26.6 fixed point).
const qreal kNoWidthLimit = 1e7;

const QPaintDevice *referenceDevice() { return UIFont::metricsDevice(); }

// The text with every line break made "\n" (a copy only when it holds another kind).
QString withNewlines(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// The paragraphs of a text whose line breaks are "\n", as views into it.
std::vector<QStringView> paragraphs(QStringView text)
{
    std::vector<QStringView> list;
    if (text.isEmpty())
        return list;
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        list.push_back(text.sliced(start, (end < 0 ? text.size() : end) - start));
        if (end < 0)
            break;
        start = end + 1;
    }
    if (list.size() > 1 && list.back().isEmpty())
        list.pop_back();
    return list;
}

// A paragraph longer than this is wrapped a piece at a time: Qt's layout of
// a paragraph holds some tens of bytes a character (glyphs, advances,
// attributes), which for a paragraph of millions would be gigabytes.
constexpr qsizetype kPieceLength = 1 << 16;

// Where a piece from `start` that should be `length` long ends: between
// two characters as shown (never inside a surrogate pair or a cluster).
qsizetype pieceEnd(QStringView text, qsizetype start, qsizetype length)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.sliced(start, std::min(text.size() - start, length + 64)));
    finder.setPosition(length);
    const qsizetype end = finder.isAtBoundary() ? length : finder.toPreviousBoundary();
    return start + (end > 0 ? end : length);
}

struct LineSpan {
    qsizetype start = 0, length = 0; // in the paragraph
    qreal width = 0;
};

// The lines a paragraph wraps into, the first `enough` of them (0: all).
// A long paragraph is laid out a piece at a time: each piece's lines but
// its last are the paragraph's, which starts the next piece; a piece that
// holds less than two lines is laid out again twice as long.
std::vector<LineSpan> wrapParagraph(QStringView para, const QFont &font, const QTextOption &opt, qreal width, size_t enough)
{
    std::vector<LineSpan> spans;
    qsizetype start = 0, length = kPieceLength;
    while (start < para.size() && (enough == 0 || spans.size() < enough)) {
        const bool rest = width <= 0 || para.size() - start <= length;
        const qsizetype end = rest ? para.size() : pieceEnd(para, start, length);
        QTextLayout layout(para.sliced(start, end - start).toString(), font, referenceDevice());
        layout.setTextOption(opt);
        layout.beginLayout();
        std::vector<LineSpan> lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width > 0 ? width : kNoWidthLimit);
            lines.push_back({start + line.textStart(), line.textLength(), line.naturalTextWidth()});
            if (enough > 0 && spans.size() + lines.size() > enough)
                break;
        }
        layout.endLayout();
        if (!rest && lines.size() < 2) {
            length *= 2;
            continue;
        }
        if (!rest) {
            start = lines.back().start;
            lines.pop_back();
        } else {
            start = para.size();
        }
        spans.insert(spans.end(), lines.begin(), lines.end());
    }
    if (enough > 0 && spans.size() > enough)
        spans.resize(enough);
    return spans;
}

qreal naturalWidth(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font, referenceDevice());
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setUseDesignMetrics(true);
    layout.setTextOption(opt);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(kNoWidthLimit);
    qreal w = line.isValid() ? line.naturalTextWidth() : 0;
    layout.endLayout();
    return w;
}

TextLine lastLine(const QString &rest, const QFont &font, qreal width, UILineBreakMode mode)
{
    const qreal natural = naturalWidth(rest, font);
    if (width <= 0 || natural <= width)
        return {rest, natural, false};
    if (mode == UILineBreakMode::Clip)
        return {rest, width, true};
    const Qt::TextElideMode elide = mode == UILineBreakMode::HeadTruncation ? Qt::ElideLeft
        : mode == UILineBreakMode::MiddleTruncation                         ? Qt::ElideMiddle
                                                                            : Qt::ElideRight;
    const QString shortened = QFontMetricsF(font, referenceDevice()).elidedText(rest, elide, width);
    return {shortened, naturalWidth(shortened, font), false};
}

// The lines of the text in order; at most maxLines (0: no limit).
std::vector<TextLine> layoutLines(const QString &text, const QFont &font, qreal width, int maxLines, UILineBreakMode mode)
{
    std::vector<TextLine> lines;
    const QString broken = withNewlines(text);
    const bool truncates = mode != UILineBreakMode::WordWrap && mode != UILineBreakMode::CharacterWrap;
    QTextOption opt;
    opt.setUseDesignMetrics(true);
    opt.setWrapMode(width <= 0                                   ? QTextOption::NoWrap
                        : mode == UILineBreakMode::CharacterWrap ? QTextOption::WrapAnywhere
                                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QStringView para : paragraphs(broken)) {
        if (maxLines > 0 && int(lines.size()) >= maxLines)
            break;
        if (para.isEmpty()) {
            lines.push_back({});
            continue;
        }
        const size_t enough = maxLines > 0 ? size_t(maxLines) - lines.size() : 0;
        for (const LineSpan &span : wrapParagraph(para, font, opt, width, enough)) {
            const bool last = maxLines > 0 && int(lines.size()) == maxLines - 1;
            if (last && truncates) {
                lines.push_back(lastLine(para.sliced(span.start).toString(), font, width, mode));
                break;
            }
            lines.push_back({para.sliced(span.start, span.length).toString(), span.width, false});
            if (last)
                break;
        }
    }
    return lines;
}

int maxLinesFor(qreal height, qreal lineHeight)
{
    if (height <= 0 || lineHeight <= 0)
        return 0;
    const qreal lines = std::floor(height / lineHeight + 1e-4);
    if (!(lines < qreal(INT_MAX))) // a height such as FLT_MAX: no limit
        return 0;
    return std::max(1, int(lines));
}

CGSize sizeOf(const std::vector<TextLine> &lines, qreal lineHeight)
{
    qreal w = 0;
    for (const TextLine &l : lines)
        w = std::max(w, l.width);
    return {float(w), float(lines.size() * lineHeight)};
}

} // namespace

CGSize sizeWithFont(const QString &text, const UIFont &font)
{
    return sizeWithFont(text, font, CGSizeZero, UILineBreakMode::WordWrap);
}

CGSize sizeWithFont(const QString &text, const UIFont &font, CGSize size, UILineBreakMode mode)
{
    const qreal lh = font.lineHeight();
    return sizeOf(layoutLines(text, font.qfont(), size.width, maxLinesFor(size.height, lh), mode), lh);
}

QStringList textLines(const QString &text, const UIFont &font, CGSize size, UILineBreakMode mode)
{
    QStringList out;
    for (const TextLine &l : layoutLines(text, font.qfont(), size.width, maxLinesFor(size.height, font.lineHeight()), mode))
        out << l.text;
    return out;
}

CGSize drawInRect(CGContext &ctx, const QString &text, CGRect rect, const UIFont &font, UILineBreakMode mode,
                  UITextAlignment alignment)
{
    rect = CGRectStandardize(rect);
    const qreal lh = font.lineHeight();
    const qreal width = rect.size.width;
    const std::vector<TextLine> lines = layoutLines(text, font.qfont(), width, maxLinesFor(rect.size.height, lh), mode);
    if (lines.empty())
        return CGSizeZero;

    QFont drawFont = font.qfont();
    if (!ctx.shouldAntialias())
        drawFont.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoAntialias));
    // Lines well outside the clip (glyphs may reach a line beyond their own) are skipped.
    const CGRect clip = ctx.getClipBoundingBox();
    QPainter &p = ctx.painter();
    p.save();
    p.setPen(ctx.fillColor());
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setUseDesignMetrics(true);
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine &l = lines[i];
        const qreal top = rect.origin.y + qreal(i) * lh;
        if (l.text.isEmpty() || top > CGRectGetMaxY(clip) + 2 * lh || top + 3 * lh < CGRectGetMinY(clip))
            continue;
        qreal x = rect.origin.x;
        if (width > 0 && alignment == UITextAlignment::Center)
            x += (width - l.width) / 2;
        else if (width > 0 && alignment == UITextAlignment::Right)
            x += width - l.width;
        if (l.clipped) {
            p.save();
            p.setClipRect(QRectF(rect.origin.x, top - lh, width, 3 * lh), Qt::IntersectClip);
        }
        QTextLayout layout(l.text, drawFont, referenceDevice());
        layout.setTextOption(opt);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(kNoWidthLimit);
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        layout.draw(&p, QPointF(x, top));
        if (l.clipped)
            p.restore();
    }
    p.restore();
    return sizeOf(lines, lh);
}

CGSize drawAtPoint(CGContext &ctx, const QString &text, CGPoint point, const UIFont &font)
{
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return drawInRect(ctx, oneLine, CGRectMake(point.x, point.y, 0, font.lineHeight()), font);
}

} // namespace tw
