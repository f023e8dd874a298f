#pragma once
// Pictures for the tests, encoded as a file would hold them.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace tw::test {

// The picture as a JPEG file's bytes at quality 90, baseline or progressive;
// a failure fails the test.
QByteArray jpegOf(const QImage &img, bool progressive);

// The bundle's picture of that name (":/images/…") as a view draws it,
// premultiplied: compare a shown picture (its UIImage's CGImage()) with
// it as it is, never after turning both back to plain ARGB, which rounds
// translucent pixels differently with the machine's vector instructions.
// A null image when the bundle has no such picture.
QImage bundlePictureAsDrawn(const QString &name);

} // namespace tw::test
