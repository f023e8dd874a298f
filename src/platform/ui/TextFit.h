#pragma once
// Text that fits its view. The screens shrink a text that does not fit, a
// pixel at a time down to a least size, before they cut it; the layout
// check measures with the same rule.
#include "platform/graphics/Geometry.h"
#include "platform/graphics/UIFont.h"

#include <QFont>
#include <QRectF>
#include <QString>

namespace tw {

// The least pixel size the screens shrink a text to.
constexpr qreal kLeastFontPixels = 10;
// Below this pixel size a text is too small to read on the canvas.
constexpr int kLeastReadablePixels = 9;
// Plain buttons lay out their title this far inside each side.
constexpr int kButtonTextMargin = 4;

// Whether text fits rect at font in at most lines lines (0: as many as the
// rect holds): no word cut, and every line's letters, capitals to
// descenders, inside the rect. One line stands centred in the rect, more
// lines from its top.
bool textFits(const QString &text, const QFont &font, const QRectF &rect, int lines = 1);
// Where text's letters stand when laid out in rect as textFits lays it out
// (one line centred, from its letters' tops to their bottoms; more lines from
// the top, capitals to descenders), the lines placed by alignment
// (Qt::AlignLeft, AlignHCenter or AlignRight).
QRectF textInk(const QString &text, const QFont &font, const QRectF &rect, int lines, Qt::Alignment alignment);
// font, or the largest smaller pixel size, down to least, at which text fits;
// least when none does.
QFont fontToFit(const QString &text, const QFont &font, const QRectF &rect, int lines = 1, qreal least = kLeastFontPixels);
UIFont fontToFit(const QString &text, const UIFont &font, CGSize size, int lines = 1, float least = kLeastFontPixels);

} // namespace tw
