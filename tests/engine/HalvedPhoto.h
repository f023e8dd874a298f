#pragma once
// A wide photo for the tests of turned pages, and the colours it prints.
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace tw::test {

// A 400 x 300 JPEG named wide.jpg in `folder`, red on its left half and blue
// on its right: a wide photo whose halves show how a page turned it. Empty
// when it cannot be written.
inline QString writeHalvedPhoto(const QString &folder)
{
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 300; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(photo.scanLine(y)), 200, qRgb(255, 0, 0));
    const QString path = folder + QStringLiteral("/wide.jpg");
    return photo.save(path, "JPEG", 100) ? path : QString();
}

// Whether an RGB pixel is within a JPEG's error of the colour.
inline bool nearColour(int r, int g, int b, QRgb want)
{
    return std::abs(r - qRed(want)) + std::abs(g - qGreen(want)) + std::abs(b - qBlue(want)) <= 24;
}

} // namespace tw::test
