#pragma once
// Text drawn as the platform's labels draw it: the page layouts' text
// drawing (line-break and truncation modes, whole lines), centred
// vertically, with a shadow and highlighted colour. A text that does not
// fit shrinks, down to the screens' least size (TextFit.h) or a smaller
// minimumFontSize given with adjustsFontSizeToFitWidth, before it is cut.
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/View.h"

namespace tw {

class Label : public View {
    Q_OBJECT
public:
    explicit Label(CGRect frame = CGRectZero);

    QString text() const { return m_text; }
    void setText(const QString &text);
    UIFont font() const { return m_font; }
    void setFont(const UIFont &font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor highlightedTextColor() const { return m_highlightedColor; }
    void setHighlightedTextColor(const QColor &color);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    UITextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(UITextAlignment alignment);
    UILineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(UILineBreakMode mode);
    // 0: as many lines as fit.
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize offset);
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    float minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(float size);

    // The size the text takes at most, below its font's where the label
    // reads in one size with others (the rows of a list); 0: its font's.
    float largestFontSize() const { return m_largestFontSize; }
    void setLargestFontSize(float size);
    // The font the text is drawn with (smaller when shrunk to fit).
    UIFont fittedFont() const;
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGContext &ctx, CGRect rect) override;

private:
    CGSize textLimit(const UIFont &font) const;

    QString m_text;
    UIFont m_font = UIFont::systemFontOfSize(17);
    QColor m_textColor = Qt::black;
    QColor m_highlightedColor;
    bool m_highlighted = false;
    bool m_enabled = true;
    UITextAlignment m_alignment = UITextAlignment::Left;
    UILineBreakMode m_lineBreakMode = UILineBreakMode::TailTruncation;
    int m_lines = 1;
    QColor m_shadowColor;
    CGSize m_shadowOffset = CGSizeMake(0, -1);
    bool m_adjusts = false;
    float m_minimumFontSize = 0;
    float m_largestFontSize = 0;
};

} // namespace tw
