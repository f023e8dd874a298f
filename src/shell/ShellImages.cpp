#include "shell/ShellImages.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/TextFit.h"
#include "shell/HomeMenu.h"

#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>

namespace tw {

namespace {

// The ring's pictures, "main1" ... "main13": the desktop icon theme's
// picture of the first standard name it draws at least at the size asked
// (a smaller one would be blown up, blurred), else our own drawing.
struct RingIcon {
    QStringList themeNames; // freedesktop icon names, first choice first
    const char *bundled; // under :/icons/ring/
};

const RingIcon *ringIcon(int number)
{
    static const RingIcon icons[] = {
        {{"x-office-address-book"}, "contacts.svg"}, // 1 Contacts
        {{"camera-photo"}, "camera.svg"}, // 2 Camera
        {{"image-x-generic"}, "album.svg"}, // 3 Album
        {{"printer"}, "addprinter.svg"}, // 4 Add Printer
        {{"preferences-system"}, "setup.svg"}, // 5 Setup
        {{"accessories-text-editor"}, "note.svg"}, // 6 Note
        {{"x-office-calendar"}, "calendar.svg"}, // 7 Calendar
        {{"x-office-drawing"}, "card.svg"}, // 8 Card
        {{"web-browser"}, "web.svg"}, // 9 Web
        {{"edit-paste"}, "clipboard.svg"}, // 10 Clipboard
        {{"network-server"}, "server.svg"}, // 11 Server
        {{"x-office-document"}, "documents.svg"}, // 12 Documents
        {{"internet-mail", "mail-read"}, "mail.svg"}, // 13 Mail
    };
    return number >= 1 && number <= int(std::size(icons)) ? &icons[number - 1] : nullptr;
}

QImage svgImage(const QString &path, int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, side, side));
    return img;
}

QImage ringImage(const RingIcon &icon, int side)
{
    for (const QString &name : icon.themeNames) {
        const QIcon themed = QIcon::fromTheme(name);
        const QSize size = themed.actualSize(QSize(side, side));
        if (themed.isNull() || size.width() < side || size.height() < side)
            continue;
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        themed.paint(&p, img.rect());
        return img;
    }
    return svgImage(QStringLiteral(":/icons/ring/") + QLatin1String(icon.bundled), side);
}

// The ring icon of the entry of that name.
const RingIcon *ringIconOfEntry(const QString &entry)
{
    const QList<MenuEntry> all = menuEntries(Restrictions{}, true);
    const int i = indexOfEntry(all, entry);
    return i < 0 ? nullptr : ringIcon(all[i].image.mid(4).toInt());
}

// The pad's speech balloon, 210 x 310: a rounded body over the preview and
// a tail pointing down at the front icon of the ring.
QImage balloon()
{
    QImage img(210, 310, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(3, 3, 204, 224), 24, 24);
    QPainterPath tail;
    tail.addPolygon(QPolygonF({QPointF(80, 220), QPointF(130, 220), QPointF(105, 300), QPointF(80, 220)}));
    const QPainterPath shape = body.united(tail);
    p.fillPath(shape, QColor(255, 255, 255, 235));
    p.setPen(QPen(QColor(170, 185, 210), 3));
    p.drawPath(shape);
    return img;
}

// The pad's preview of the front entry, 200 x 200: its icon and its name
// under it, so that the picture in the balloon says what it stands for.
QImage preview(const QString &entry, const RingIcon &icon)
{
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QRectF(40, 6, 120, 120), ringImage(icon, 240));
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setBold(true);
    font.setPixelSize(28);
    const QRectF caption(4, 134, 192, 60);
    const QString name = localizedString(entry);
    p.setFont(fontToFit(name, font, caption, 2, 12));
    p.setPen(QColor(40, 50, 70));
    p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
    return img;
}

// A neutral tile, so a screen never shows a hole.
QImage tile(int side, const QColor &colour)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(side * 0.04, side * 0.04, side * 0.92, side * 0.92), side * 0.2, side * 0.2);
    QLinearGradient shade(0, 0, 0, side);
    shade.setColorAt(0, colour.lighter(140));
    shade.setColorAt(1, colour.darker(130));
    p.fillPath(path, shade);
    p.setPen(QPen(QColor(255, 255, 255, 200), side * 0.03));
    p.drawPath(path);
    return img;
}

QImage checkmark(int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = side * 0.14;
    const QPointF c(side - r * 1.3, side - r * 1.3);
    p.setBrush(QColor(40, 160, 60));
    p.setPen(QPen(Qt::white, side * 0.02));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(Qt::white, side * 0.035, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({c + QPointF(-r * 0.5, 0), c + QPointF(-r * 0.1, r * 0.4), c + QPointF(r * 0.55, -r * 0.45)}));
    return img;
}

// The contact list's check box, ticked or empty.
QImage checkbox(int side, bool on)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(side * 0.15, side * 0.15, side * 0.7, side * 0.7);
    p.setPen(QPen(QColor(110, 110, 120), side * 0.06));
    p.setBrush(on ? QColor(40, 120, 220) : QColor(Qt::white));
    p.drawRoundedRect(box, side * 0.12, side * 0.12);
    if (on) {
        p.setPen(QPen(Qt::white, side * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(
            QPolygonF({QPointF(side * 0.3, side * 0.5), QPointF(side * 0.45, side * 0.65), QPointF(side * 0.72, side * 0.35)}));
    }
    return img;
}

QImage plus(int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(60, 120, 220));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    p.setPen(QPen(Qt::white, side * 0.12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(side * 0.5, side * 0.25), QPointF(side * 0.5, side * 0.75));
    p.drawLine(QPointF(side * 0.25, side * 0.5), QPointF(side * 0.75, side * 0.5));
    return img;
}

QImage background(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QRadialGradient glow(w / 2.0, h * 0.6, h * 0.7);
    glow.setColorAt(0, QColor(40, 70, 120));
    glow.setColorAt(1, QColor(5, 10, 25));
    p.fillRect(img.rect(), glow);
    return img;
}

// The maker's name in outline letters, 160 x 17.
QImage logo()
{
    QImage img(160, 17, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setPixelSize(15);
    font.setBold(true);
    QPainterPath path;
    path.addText(QPointF(0, 0), font, QStringLiteral("Tidewren"));
    path.translate(-path.boundingRect().left() + (160 - path.boundingRect().width()) / 2, -path.boundingRect().top() + 1);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    return img;
}

// The touch spot: a soft white glow.
QImage spot(int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QRadialGradient glow(QPointF(side / 2.0, side / 2.0), side / 2.0);
    glow.setColorAt(0, QColor(255, 255, 255, 230));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QRectF(0, 0, side, side));
    return img;
}

QImage draw(const QString &name)
{
    QString base = name;
    base.remove(QStringLiteral(".png"));
    const bool large = base.endsWith(QLatin1String("@2x"));
    base.remove(QStringLiteral("@2x"));
    if (base.startsWith(QLatin1String("main"))) {
        // "main9" on the ring, "main9_29" beside a row of a list. The ring's
        // pictures are made at twice the front icon's size (110 points on
        // phone, 242 on pad), so that a window scaled up or a dense screen
        // still draws them from enough pixels.
        const bool small = base.endsWith(QLatin1String("_29"));
        if (const RingIcon *icon = ringIcon(base.mid(4).section(QLatin1Char('_'), 0, 0).toInt()))
            return ringImage(*icon, small ? 29 : large ? 484 : 220);
    }
    if (base.startsWith(QLatin1String("Preview"))) {
        if (const RingIcon *icon = ringIconOfEntry(base.mid(7)))
            return preview(base.mid(7), *icon);
        return tile(200, QColor(70, 110, 200));
    }
    if (base == QLatin1String("fukidashiL"))
        return balloon();
    if (base == QLatin1String("checkmark"))
        return checkmark(78);
    if (base == QLatin1String("checkmark_252"))
        return checkmark(252);
    if (base == QLatin1String("checkbox_on") || base == QLatin1String("checkbox_off"))
        return checkbox(29, base.endsWith(QLatin1String("_on")));
    if (base == QLatin1String("plus2"))
        return plus(37);
    if (base == QLatin1String("Quillmere_outline"))
        return logo();
    if (base == QLatin1String("Icon"))
        return svgImage(QStringLiteral(":/icons/hicolor/scalable/apps/tidewren.svg"), 57);
    if (base == QLatin1String("logo1"))
        return logo();
    if (base == QLatin1String("pika"))
        return spot(150);
    if (base == QLatin1String("backimage"))
        return background(320, 460);
    if (base == QLatin1String("backimage2"))
        return background(1024, 1024);
    return tile(64, QColor(120, 120, 120));
}

} // namespace

UIImage shellImage(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, QImage> cache;
    // A picture from the icon theme is the theme's: another theme, another picture.
    const QString key = name + u'\n' + QIcon::themeName();
    QMutexLocker lock(&mutex);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, draw(name));
    return UIImage(*it);
}

} // namespace tw
