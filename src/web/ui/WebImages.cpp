/*
 * Draws the icons with QPainter on a transparent square and hands them out by name through one
 * cache. savedFileImage turns a file's extension into a "file:" name and goes through webImage
 * too, so files with the same extension share one picture.
 */
#include "web/ui/WebImages.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace tw {

namespace {

constexpr int kSide = 48;   // drawn at twice the 24-point size

QImage blank()
{
    QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill the area around the shapes would
    // show garbage.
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
    p.drawEllipse(QRectF(4, 4, kSide - 8, kSide - 8));
    p.setPen(QPen(QColor(60, 90, 150), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(24, 12));
    p.drawLine(QPointF(24, 24), QPointF(33, 29));
    return img;
}

QImage folder()
{
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(4, 8, 18, 10), 3, 3);
    p.fillPath(tab, QColor(200, 150, 40));
    // Painted after the tab because it covers it: the tab reaches down to y 18 and the body starts
    // at y 13.
    QPainterPath body;
    body.addRoundedRect(QRectF(4, 13, 40, 28), 4, 4);
    p.fillPath(body, QColor(240, 190, 70));
    return img;
}

QImage page(const QString &label)
{
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF sheet({QPointF(9, 3), QPointF(31, 3), QPointF(40, 12), QPointF(40, 45), QPointF(9, 45)});
    p.setPen(QPen(QColor(120, 120, 130), 2));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygonF({QPointF(31, 3), QPointF(31, 12), QPointF(40, 12)}));
    if (label.isEmpty()) {
        p.setPen(QPen(QColor(150, 170, 200), 2));
        for (int y = 19; y <= 37; y += 6)
            p.drawLine(QPointF(14, y), QPointF(35, y));
        return img;
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The full label is measured, before the cut to four characters: "pdf" gets 11 pixels, while
    // "xhtml" gets 9 and is drawn as "XHTM".
    font.setPixelSize(label.size() > 3 ? 9 : 11);
    p.setFont(font);
    p.setPen(QColor(60, 90, 150));
    p.drawText(QRectF(9, 18, 31, 20), Qt::AlignCenter, label.left(4).toUpper());
    return img;
}

} // namespace

UIImage webImage(const QString &name)
{
    // Entries are never dropped and there is no lock, so calls must all come from one thread.
    static QHash<QString, UIImage> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QImage img;
    // Any other name gives a page: "file:pdf" loses its first five characters and is labelled PDF,
    // while "page.png" has no label and gets ruled lines.
    if (name == QLatin1String("history.png"))
        img = clock();
    else if (name == QLatin1String("folder_24.png"))
        img = folder();
    else
        img = page(name.startsWith(QLatin1String("file:")) ? name.mid(5) : QString());
    return *cache.insert(name, UIImage(img));
}

UIImage savedFileImage(const QString &savedName)
{
    // Lower case lets "A.PDF" and "b.pdf" share one entry. A name without an extension gives
    // "file:" and so the unlabelled page.
    return webImage(QStringLiteral("file:") + QFileInfo(savedName).suffix().toLower());
}

} // namespace tw
