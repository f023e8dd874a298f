#pragma once
// UIKit-style text drawing and measuring. Coordinates are those of a context
// already flipped so that y grows downwards: a rectangle's origin is its top
// left and lines go down from it. Text takes the context's fill colour and
// follows its anti-aliasing switch.
//
// Layout rules:
// - A line break ("\n", "\r\n" or "\r") starts a new paragraph; a text that
//   ends with one gets no empty line after it; an empty paragraph is one
//   empty line.
// - Word and character wrap break lines to the rectangle's width; a word
//   longer than the width breaks inside the word.
// - Only whole lines are drawn or counted: as many as the height holds, and
//   always at least one. A width or height of 0 or less sets no limit.
// - Clip and truncation modes wrap like word wrap, but the last line that
//   fits takes the rest of its paragraph on one line: clipped at the
//   rectangle's edges, or shortened with an ellipsis at its head, middle or
//   tail.
// - The size answered is the widest line's width and the lines' height.
#include "platform/graphics/Geometry.h"
#include "platform/graphics/UIFont.h"

#include <QString>
#include <QStringList>

namespace tw {

class CGContext;

enum class UILineBreakMode {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    HeadTruncation = 3,
    TailTruncation = 4,
    MiddleTruncation = 5,
};

enum class UITextAlignment { Left = 0, Center = 1, Right = 2 };

// One line, no limit.
CGSize sizeWithFont(const QString &text, const UIFont &font);
// Within a width and a height: the height of the whole lines that fit.
CGSize sizeWithFont(const QString &text, const UIFont &font, CGSize constrainedToSize,
                    UILineBreakMode mode = UILineBreakMode::WordWrap);

// Draws the lines that fit the rectangle; answers their size.
CGSize drawInRect(CGContext &ctx, const QString &text, CGRect rect, const UIFont &font,
                  UILineBreakMode mode = UILineBreakMode::WordWrap, UITextAlignment alignment = UITextAlignment::Left);
// The lines as drawInRect would draw them in a rectangle of that size.
QStringList textLines(const QString &text, const UIFont &font, CGSize size, UILineBreakMode mode = UILineBreakMode::WordWrap);

// One line with its top left at the point.
CGSize drawAtPoint(CGContext &ctx, const QString &text, CGPoint point, const UIFont &font);

} // namespace tw
