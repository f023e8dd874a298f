/*
 * Draws text in a box, shrinking the font where needed and placing the lines vertically. The
 * setters store a value and ask for a repaint; the font, the limit and the position are worked out
 * at each drawing from the current bounds. sizeThatFits() measures with the font as set, not the
 * shrunken one.
 */
#include "platform/ui/Label.h"

#include "platform/graphics/CGContext.h"
#include "platform/ui/TextFit.h"

namespace tw {

Label::Label(CGRect frame) : View(frame)
{
    setCustomDrawing(true);
    setUserInteractionEnabled(false);
}

void Label::setText(const QString &text)
{
    m_text = text;
    update();
}
void Label::setFont(const UIFont &font)
{
    m_font = font;
    update();
}
void Label::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}
void Label::setHighlightedTextColor(const QColor &color)
{
    m_highlightedColor = color;
    update();
}
void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}
void Label::setEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
}
void Label::setTextAlignment(UITextAlignment alignment)
{
    m_alignment = alignment;
    update();
}
void Label::setLineBreakMode(UILineBreakMode mode)
{
    m_lineBreakMode = mode;
    update();
}
void Label::setNumberOfLines(int lines)
{
    // Zero means no limit on lines, and negative counts become zero.
    m_lines = std::max(0, lines);
    update();
}
void Label::setShadowColor(const QColor &color)
{
    m_shadowColor = color;
    update();
}
void Label::setShadowOffset(CGSize offset)
{
    m_shadowOffset = offset;
    update();
}
void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjusts = adjusts;
    update();
}
void Label::setMinimumFontSize(float size)
{
    m_minimumFontSize = size;
    update();
}

void Label::setLargestFontSize(float size)
{
    m_largestFontSize = size;
    update();
}

CGSize Label::textLimit(const UIFont &font) const
{
    const CGSize box = bounds().size;
    // Two lines of height 20 in a box 50 high give 40. A box only 12 high still gets 20, so that
    // one line has room.
    const float height = m_lines > 0 ? std::min(box.height, font.lineHeight() * float(m_lines)) : box.height;
    return CGSizeMake(box.width, std::max(height, font.lineHeight()));
}

UIFont Label::fittedFont() const
{
    if (m_text.isEmpty())
        return m_font;
    // Every label shrinks to fit, to the screens' least size or the smaller one it was given.
    const float least = m_adjusts && m_minimumFontSize > 0 ? m_minimumFontSize : float(kLeastFontPixels);
    const bool capped = m_largestFontSize > 0 && m_largestFontSize < m_font.pointSize();
    const UIFont font = capped ? UIFont::fontWithName(m_font.fontName(), m_largestFontSize) : m_font;
    // The least size is held to the starting size, so a font of 10 with a minimum of 12 stays at
    // 10 and is not enlarged.
    return fontToFit(m_text, font, bounds().size, m_lines, std::min(least, font.pointSize()));
}

CGSize Label::sizeThatFits(CGSize size) const
{
    if (m_lines == 1)
        return sizeWithFont(m_text, m_font);
    const float height = m_lines > 0 ? m_font.lineHeight() * float(m_lines) : 0;
    // The large width stands for no limit when the caller gives none.
    return tw::sizeWithFont(m_text, m_font, CGSizeMake(size.width > 0 ? size.width : 100000, height), m_lineBreakMode);
}

void Label::drawRect(CGContext &ctx, CGRect)
{
    if (m_text.isEmpty())
        return;
    const UIFont font = fittedFont();
    const CGSize limit = textLimit(font);
    const CGSize used = tw::sizeWithFont(m_text, font, limit, m_lineBreakMode);
    // Centred vertically, as the platform's labels are; lines that do not
    // all fit start at the top.
    const float top = (bounds().size.height - used.height) / 2;
    // A single line keeps a negative top and spills evenly: 20 high in a box of 16 starts at -2.
    // Otherwise the top stops at 0, so the first line stays in view.
    const CGRect box = CGRectMake(0, m_lines == 1 ? top : std::max(0.0f, top), limit.width, used.height);
    // The shadow goes first so that the text lies over it.
    if (m_shadowColor.isValid() && m_shadowColor.alpha() > 0) {
        ctx.setFillColor(m_shadowColor);
        drawInRect(ctx, m_text, CGRectOffset(box, m_shadowOffset.width, m_shadowOffset.height), font, m_lineBreakMode,
                   m_alignment);
    }
    QColor color = m_highlighted && m_highlightedColor.isValid() ? m_highlightedColor : m_textColor;
    if (!m_enabled)
        color.setAlphaF(color.alphaF() * 0.45);
    ctx.setFillColor(color);
    drawInRect(ctx, m_text, box, font, m_lineBreakMode, m_alignment);
}

} // namespace tw
