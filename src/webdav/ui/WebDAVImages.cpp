/*
 * Gives the picture for a name, drawing a small set of lettered tiles itself and leaving other
 * names to webImage. A tile is painted on its first request and then answered from a cache that
 * lasts as long as the program.
 */
#include "webdav/ui/WebDAVImages.h"

#include "webdav/ui/WebImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace tw {

namespace {

constexpr int kSide = 64; // drawn at twice the 32-point size

struct Tile {
    const char *name;
    const char *letters;
    QColor colour;
};

QImage tile(const Tile &t)
{
    QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners outside the rounded shape must be
    // cleared first.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A margin of 4 on each side leaves a square of 64 - 8 = 56 pixels; the text below is centred
    // in the same square.
    shape.addRoundedRect(QRectF(4, 4, kSide - 8, kSide - 8), 12, 12);
    p.fillPath(shape, t.colour);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(qstrlen(t.letters) > 2 ? 17 : 24);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, kSide - 8, kSide - 8), Qt::AlignCenter, QString::fromUtf8(t.letters));
    return img;
}

} // namespace

UIImage storageImage(const QString &name)
{
    static const Tile tiles[] = {
        {"iDisk.png", "iD", QColor(70, 120, 200)},    {"iDiskPublic.png", "iDP", QColor(90, 150, 210)},
        {"WebDAV.png", "DAV", QColor(60, 140, 90)},   {"Boxnet.png", "box", QColor(40, 100, 180)},
        {"CloudMe.png", "CM", QColor(120, 170, 220)}, {"web_home1.png", "\u2302", QColor(200, 150, 40)},
    };
    static QHash<QString, UIImage> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    for (const Tile &t : tiles) {
        if (name == QLatin1String(t.name))
            return *cache.insert(name, UIImage(tile(t)));
    }
    // Names outside the table are not put in this cache.
    return webImage(name);
}

} // namespace tw
