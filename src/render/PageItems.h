#pragma once
// A text page laid out once and drawn band by band: every band replays only
// the items that reach it. Coordinates are those of the page flipped so that
// y grows downward from the top of the content rectangle.
#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"

#include <QImage>
#include <vector>

namespace tw {

struct PageItem {
    enum Kind { Text, Line, Photo };
    Kind kind = Text;
    CGRect rect; // text: the box it is drawn in; photo: where; line: from origin to origin + size
    float extent = 0; // text: the height it takes below the box's top
    float width = 0; // text: the widest line's width
    QString text;
    UIFont font;
    UITextAlignment alignment = UITextAlignment::Left;
    UILineBreakMode mode = UILineBreakMode::WordWrap;
    float grey = 0; // text and lines: 0 black, 1 white
    float lineWidth = 0;
    float dash = 0; // dash and gap of a dashed line; 0 for a solid one
    QImage image;
};

class PageItems {
public:
    // Adds a text and answers the height it takes.
    float addText(const QString &text, CGRect box, const UIFont &font, UITextAlignment alignment = UITextAlignment::Left,
                  UILineBreakMode mode = UILineBreakMode::WordWrap, float grey = 0);
    void addLine(float x0, float y0, float x1, float y1, float lineWidth, float dash = 0);
    void addPhoto(CGRect rect, const QImage &image);
    // Measuring only: texts are sized, nothing is kept.
    void setMeasuring(bool on) { m_measuring = on; }

    // Draws the items that reach the context's clip, the context already
    // flipped; text and lines in their grey (black unless given).
    void draw(CGContext &ctx) const;
    const std::vector<PageItem> &items() const { return m_items; }

private:
    bool m_measuring = false;
    std::vector<PageItem> m_items;
};

// Flips the context so that y grows downward from the top of a page of the
// given height, and switches anti-aliasing off unless previewing.
void flipForText(CGContext &ctx, float pageHeight, bool preview);

} // namespace tw
