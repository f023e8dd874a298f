#include "webdav/ui/WebImages.h"

#include "webdav/DAVContentTypeAnalyser.h"

#include <QHash>
#include <QPainter>

namespace tw {

namespace {

constexpr int kSide = 48; // drawn at twice the 24-point size

QImage blank()
{
    QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the area around the drawing
    // would show garbage.
    img.fill(Qt::transparent);
    return img;
}

QImage clock()
{
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 90, 150), 4));
    p.setBrush(QColor(235, 242, 255));
    // The 4-wide pen straddles the outline: inset by 4, its stroke runs from 2 to 46 and stays
    // inside the 48 pixels.
    p.drawEllipse(QRectF(4, 4, kSide - 8, kSide - 8));
    p.setPen(QPen(QColor(60, 90, 150), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(24, 12));
    p.drawLine(QPointF(24, 24), QPointF(33, 29));
    return img;
}

QImage page()
{
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF sheet({QPointF(9, 3), QPointF(31, 3), QPointF(40, 12), QPointF(40, 45), QPointF(9, 45)});
    p.setPen(QPen(QColor(120, 120, 130), 2));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygonF({QPointF(31, 3), QPointF(31, 12), QPointF(40, 12)}));
    p.setPen(QPen(QColor(150, 170, 200), 2));
    // Four lines, at y = 19, 25, 31 and 37, below the fold that ends at 12.
    for (int y = 19; y <= 37; y += 6)
        p.drawLine(QPointF(14, y), QPointF(35, y));
    return img;
}

} // namespace

UIImage webImage(const QString &name)
{
    static QHash<QString, UIImage> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QImage img(QStringLiteral(":/images/") + name);
    // Null means the resource is absent or undecodable; the drawing is then cached under the
    // requested name, so loading is not retried.
    if (img.isNull())
        img = name == QLatin1String("history.png") ? clock() : page();
    return *cache.insert(name, UIImage(img));
}

UIImage savedFileImage(const QString &savedName) { return webImage(DAVContentTypeAnalyser::fileImage({}, savedName)); }

} // namespace tw
