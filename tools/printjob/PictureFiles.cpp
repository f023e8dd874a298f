#include "PictureFiles.h"

#include "platform/graphics/UIImage.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

bool quarterTurned(UIImageOrientation o)
{
    return o == UIImageOrientation::Left || o == UIImageOrientation::Right;
}

} // namespace

QSize uprightSizeOf(const QString &file)
{
    QSize stored;
    UIImageOrientation orientation = UIImageOrientation::Up;
    if (UIImage::readFileInfo(file, &stored, &orientation))
        return quarterTurned(orientation) ? stored.transposed() : stored;
    // A mirrored orientation: every one that turns a quarter has this bit.
    QImageReader reader(file);
    const QSize size = reader.size();
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

QSize decodeSizeFor(const QString &file, CGSize area, bool cover)
{
    QSize stored;
    UIImageOrientation orientation = UIImageOrientation::Up;
    if (!UIImage::readFileInfo(file, &stored, &orientation) || area.width <= 0 || area.height <= 0)
        return QSize();
    const bool quarter = quarterTurned(orientation);
    const QSize upright = quarter ? stored.transposed() : stored;
    const double sx = area.width / upright.width(), sy = area.height / upright.height();
    const double scale = cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSize drawn(std::max(1, int(std::ceil(upright.width() * scale))),
                      std::max(1, int(std::ceil(upright.height() * scale))));
    return quarter ? drawn.transposed() : drawn;
}

bool checkPicture(const QString &file, CGSize area, bool cover, QTextStream &err)
{
    if (UIImage::decodableFile(file, decodeSizeFor(file, area, cover)))
        return true;
    err << "printjob: cannot decode the image " << file << " (not a picture, or too large to decode)\n";
    return false;
}

} // namespace tw
