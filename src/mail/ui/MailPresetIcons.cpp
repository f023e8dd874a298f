/*
 * Paints a 29 by 29 pixel icon on each call, from a small table that gives a fill colour and a
 * letter for each image name; the names are keys here and no image is loaded.
 */
#include "mail/ui/MailPresetIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace tw {

namespace {

struct IconLook {
    const char *name;
    QRgb colour;
    const char *initial;
};

constexpr IconLook kLooks[] = {
    {"mailpre_iCloud.png", 0xff3b8fd9, "i"}, {"mailpre_gmail.png", 0xffd8453a, "G"}, {"mailpre_yahoo.png", 0xff7a2fa8, "Y"},
    {"mailpre_aol.png", 0xff2a2a2a, "A"},    {"mailpre_other.png", 0xff6d7f8f, "@"},
};

} // namespace

UIImage mailPresetIcon(const QString &iconImageName)
{
    // Starts at the last row, so a name that matches none gets the "@" look; that row has to stay
    // last.
    const IconLook *look = &kLooks[std::size(kLooks) - 1];
    for (const IconLook &l : kLooks)
        if (iconImageName == QLatin1String(l.name))
            look = &l;
    constexpr int size = 29;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 6, 6);
    painter.fillPath(box, QColor::fromRgba(look->colour));
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromLatin1(look->initial));
    painter.end();
    return UIImage(image);
}

} // namespace tw
