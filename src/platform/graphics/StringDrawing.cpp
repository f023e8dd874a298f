#include "platform/graphics/StringDrawing.h"

#include "platform/graphics/CGContext.h"

#include <QFontMetricsF>
#include <QTextLayout>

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

QStringList paragraphs(QString text)
{
    if (text.isEmpty())
        return {};
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QStringList list = text.split(QLatin1Char('\n'));
    if (list.size() > 1 && list.last().isEmpty())
        list.removeLast();
    return list;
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
    const QStringList paras = paragraphs(text);
    const bool truncates = mode != UILineBreakMode::WordWrap && mode != UILineBreakMode::CharacterWrap;
    QTextOption opt;
    opt.setUseDesignMetrics(true);
    opt.setWrapMode(width <= 0                                   ? QTextOption::NoWrap
                        : mode == UILineBreakMode::CharacterWrap ? QTextOption::WrapAnywhere
                                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &para : paras) {
        if (maxLines > 0 && int(lines.size()) >= maxLines)
            break;
        if (para.isEmpty()) {
            lines.push_back({});
            continue;
        }
        QTextLayout layout(para, font, referenceDevice());
        layout.setTextOption(opt);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width > 0 ? width : kNoWidthLimit);
            const bool last = maxLines > 0 && int(lines.size()) == maxLines - 1;
            if (last && truncates) {
                lines.push_back(lastLine(para.mid(line.textStart()), font, width, mode));
                break;
            }
            lines.push_back({para.mid(line.textStart(), line.textLength()), line.naturalTextWidth(), false});
            if (last)
                break;
        }
        layout.endLayout();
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
