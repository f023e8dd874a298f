/*
 * Paints a button from values kept per control state, with no child widgets for its title or
 * pictures. Setters store a value under a state's bits and ask for a repaint; paintEvent() then
 * looks up title, colour, image and background for the current state through forState(). Rounded
 * and custom buttons are built up in layers, background first and title near the end, while the
 * info, disclosure and add types draw a circle with a glyph and stop there. Titles shrink to fit,
 * and large backgrounds are reduced in steps that are cached between paints.
 */
#include "platform/ui/Button.h"

#include "platform/ui/TextFit.h"

#include <QCache>
#include <QPainter>

namespace tw {

namespace {

// Draws a picture into r. One more than twice the size it takes on the
// device is drawn from a copy halved (smoothly) until it is no more: the
// painter's own filter reads too few of its pixels to keep edges clean.
void drawImageFitted(QPainter &p, const QRectF &r, const QImage &image)
{
    // Measured in device pixels, so that a scaled painter or a high-density screen keeps the
    // detail it can show.
    const QSizeF device = p.deviceTransform().mapRect(r).size();
    static QCache<QPair<qint64, int>, QImage> halved(64);
    QImage source = image;
    // Halving goes on only while both sides are more than twice the target. A 400x400 picture for
    // 50x50 device pixels becomes 200, then 100, and stops because 100 is not more than 100; the
    // painter does the rest.
    for (int level = 1; source.width() > 2 * device.width() && source.height() > 2 * device.height(); ++level) {
        // The key is made from the original picture's cacheKey and the halving level, so each
        // level is found again on the next paint without redoing the ones before it.
        const QPair<qint64, int> key(image.cacheKey(), level);
        if (QImage *cached = halved.object(key)) {
            // Copied at once, since the cache owns the object and may delete it on a later insert.
            // The copy shares its pixels, so it costs little.
            source = *cached;
            continue;
        }
        source = source.scaled(source.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        halved.insert(key, new QImage(source));
    }
    p.drawImage(r, source);
}

} // namespace

Button::Button(UIButtonType type, CGRect frame) : Control(frame), m_type(type)
{
    if (type == UIButtonType::RoundedRect)
        m_titleColors[UIControlStateNormal] = QColor(50, 79, 133);
    else
        m_titleColors[UIControlStateNormal] = Qt::white;
    m_titleColors[UIControlStateHighlighted] = Qt::white;
    // These four types have a fixed size: the frame's origin is kept, its width and height are
    // not.
    if (type == UIButtonType::DetailDisclosure || type == UIButtonType::InfoLight || type == UIButtonType::InfoDark ||
        type == UIButtonType::ContactAdd)
        setFrame(CGRectMake(frame.origin.x, frame.origin.y, 29, 31));
}

template <typename T> T Button::forState(const std::map<unsigned, T> &values, unsigned state)
{
    // The platform's fallback: the exact state, then the highlighted or
    // disabled part alone, then normal.
    for (unsigned s : {state, state & UIControlStateHighlighted, state & UIControlStateDisabled, state & UIControlStateSelected,
                       unsigned(UIControlStateNormal)}) {
        if (auto it = values.find(s); it != values.end())
            return it->second;
    }
    // No value was found, not even for normal, so the caller gets a default-built one, for a title
    // an empty string that paintEvent() skips.
    return T();
}

void Button::setTitle(const QString &title, unsigned state)
{
    m_titles[state] = title;
    update();
}
QString Button::titleForState(unsigned state) const { return forState(m_titles, state); }
void Button::setTitleColor(const QColor &color, unsigned state)
{
    m_titleColors[state] = color;
    update();
}
QColor Button::titleColorForState(unsigned state) const { return forState(m_titleColors, state); }
void Button::setImage(const UIImage &image, unsigned state)
{
    m_images[state] = image;
    update();
}
UIImage Button::imageForState(unsigned state) const { return forState(m_images, state); }
void Button::setBackgroundImage(const UIImage &image, unsigned state)
{
    m_backgrounds[state] = image;
    update();
}
UIImage Button::backgroundImageForState(unsigned state) const { return forState(m_backgrounds, state); }

QRect Button::titleRect() const
{
    // Clear of a rounded rectangle's corners.
    return m_type == UIButtonType::RoundedRect ? rect().adjusted(6, 0, -6, 0) : rect();
}

UIFont Button::fittedFont() const
{
    // The lower limit is never above the button's own font size, so a font already smaller than
    // kLeastFontPixels is not enlarged by it.
    const QRect box = titleRect();
    return fontToFit(currentTitle(), m_font, CGSizeMake(float(box.width()), float(box.height())), 1,
                     std::min(float(kLeastFontPixels), m_font.pointSize()));
}

void Button::paintEvent(QPaintEvent *event)
{
    Control::paintEvent(event); // the background colour
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const unsigned s = state();
    // Half a pixel in on each side puts a one-pixel outline on pixel centres and inside the
    // widget. A 60x30 button gives 59x29 here.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!isEnabled())
        p.setOpacity(0.5);
    if (m_type == UIButtonType::RoundedRect) {
        p.setPen(QColor(150, 150, 150));
        p.setBrush(isHighlighted() ? QColor(50, 121, 213) : Qt::white);
        p.drawRoundedRect(r, 8, 8);
    } else if (m_type != UIButtonType::Custom) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(m_type == UIButtonType::InfoDark ? QColor(80, 80, 80) : QColor(50, 121, 213));
        // At the fixed 29x31 size r is 28x30, so the circle is 24 across and the glyph int(16.8) =
        // 16 pixels high.
        const qreal d = std::min(r.width(), r.height()) - 4;
        const QRectF circle(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
        p.drawEllipse(circle);
        QFont f = p.font();
        f.setPixelSize(int(d * 0.7));
        f.setBold(true);
        p.setFont(f);
        const QString glyph = m_type == UIButtonType::DetailDisclosure ? QStringLiteral("\u203a")
            : m_type == UIButtonType::ContactAdd                       ? QStringLiteral("+")
                                                                       : QStringLiteral("i");
        p.drawText(circle, Qt::AlignCenter, glyph);
        if (isHighlighted())
            p.fillRect(circle, QColor(0, 0, 0, 60));
        // Titles and images set on these types are never drawn.
        return;
    }
    if (const UIImage background = backgroundImageForState(s); !background.isNull())
        drawImageFitted(p, r, background.uprightImage());
    if (const UIImage image = imageForState(s); !image.isNull()) {
        const QImage upright = image.uprightImage();
        QSizeF size = upright.size();
        size.scale(r.size(), Qt::KeepAspectRatio);
        // Pictures are shrunk but not enlarged. In an r of 59x29 a 100x50 image is drawn at 58x29,
        // while a 20x20 one keeps its size and is centred.
        if (upright.width() <= r.width() && upright.height() <= r.height())
            size = upright.size();
        const QRectF target(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2, size.width(), size.height());
        p.drawImage(target, upright);
    }
    if (const QString title = titleForState(s); !title.isEmpty()) {
        p.setFont(widgetFont(fittedFont()));
        p.setPen(titleColorForState(s));
        p.drawText(QRectF(titleRect()), Qt::AlignCenter | Qt::TextSingleLine, title);
    }
    // Darkens a pressed custom button that has no background to show the press with. The lookup
    // falls back to the normal background, so having that one is enough to leave this out. It
    // comes last to cover image and title as well.
    if (m_type == UIButtonType::Custom && isHighlighted() && backgroundImageForState(UIControlStateHighlighted).isNull())
        p.fillRect(r, QColor(0, 0, 0, 50));
}

} // namespace tw
