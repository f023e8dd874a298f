#include "platform/ui/TextFit.h"

#include "platform/ui/View.h"

#include <QFontMetricsF>
#include <QHash>

namespace tw {

namespace {

qreal pixelSize(const QFont &font) { return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0; }

} // namespace

namespace {

// How far a font's letters reach above and below the baseline: capitals,
// and the deepest of the common descenders. Line boxes reach further than
// the letters in most families.
struct Ink {
    qreal above;
    qreal below;
};

// Asked on every paint of every label: kept per font.
Ink inkOf(const QFont &font, const QFontMetricsF &metrics)
{
    thread_local QHash<QString, Ink> known;
    const QString key = font.key();
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    const Ink ink{metrics.capHeight(), std::max(0.0, metrics.tightBoundingRect(QStringLiteral("gjpqy")).bottom())};
    known.insert(key, ink);
    return ink;
}

} // namespace

bool textFits(const QString &text, const QFont &font, const QRectF &rect, int lines)
{
    // Half a pixel of slack: frames are whole pixels, advances are not.
    constexpr qreal slack = 0.5;
    if (text.isEmpty())
        return true;
    const QFontMetricsF metrics(font);
    const Ink ink = inkOf(font, metrics);
    if (lines == 1 && !text.contains(QLatin1Char('\n'))) {
        // One line is centred: its line box in the middle of the rectangle.
        const qreal baseline = (rect.height() - metrics.height()) / 2 + metrics.ascent();
        return metrics.horizontalAdvance(text) <= rect.width() + slack && baseline - ink.above >= -slack &&
            baseline + ink.below <= rect.height() + slack;
    }
    // Lines wrap from the top down.
    const QRectF used = metrics.boundingRect(QRectF(0, 0, rect.width(), 1e6), Qt::TextWordWrap, text);
    const int count = std::max(1, int(std::lround((used.height() - metrics.height()) / metrics.lineSpacing())) + 1);
    const qreal bottom = metrics.ascent() + (count - 1) * metrics.lineSpacing() + ink.below;
    return used.width() <= rect.width() + slack && bottom <= rect.height() + slack && (lines <= 0 || count <= lines);
}

QFont fontToFit(const QString &text, const QFont &font, const QRectF &rect, int lines, qreal least)
{
    QFont fitted = font;
    qreal size = pixelSize(font);
    while (!textFits(text, fitted, rect, lines) && size > least) {
        size = std::max(least, size - 1);
        fitted.setPixelSize(int(std::lround(size)));
    }
    return fitted;
}

UIFont fontToFit(const QString &text, const UIFont &font, CGSize size, int lines, float least)
{
    const QRectF rect(0, 0, size.width, size.height);
    UIFont fitted = font;
    while (!textFits(text, widgetFont(fitted), rect, lines) && fitted.pointSize() > least)
        fitted = UIFont::fontWithName(fitted.fontName(), std::max(least, fitted.pointSize() - 1));
    return fitted;
}

} // namespace tw
