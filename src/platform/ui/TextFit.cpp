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

QRectF textInk(const QString &text, const QFont &font, const QRectF &rect, int lines, Qt::Alignment alignment)
{
    if (text.isEmpty())
        return {};
    const QFontMetricsF metrics(font);
    const Ink ink = inkOf(font, metrics);
    qreal width = 0, top = 0, bottom = 0;
    if (lines == 1 && !text.contains(QLatin1Char('\n'))) {
        // The letters of this text: a name without descenders ends at its baseline.
        const qreal baseline = (rect.height() - metrics.height()) / 2 + metrics.ascent();
        const QRectF letters = metrics.tightBoundingRect(text);
        width = metrics.horizontalAdvance(text);
        top = baseline + letters.top();
        bottom = baseline + letters.bottom();
    } else {
        const QRectF used = metrics.boundingRect(QRectF(0, 0, rect.width(), 1e6), Qt::TextWordWrap, text);
        const int count = std::max(1, int(std::lround((used.height() - metrics.height()) / metrics.lineSpacing())) + 1);
        width = used.width();
        top = metrics.ascent() - ink.above;
        bottom = metrics.ascent() + (count - 1) * metrics.lineSpacing() + ink.below;
    }
    width = std::min(width, rect.width());
    const qreal left = alignment & Qt::AlignRight ? rect.right() - width
        : alignment & Qt::AlignHCenter            ? rect.left() + (rect.width() - width) / 2
                                                  : rect.left();
    return QRectF(left, rect.top() + top, width, bottom - top) & rect;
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
