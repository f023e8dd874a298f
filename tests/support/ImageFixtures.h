#pragma once
// Pictures for the tests, encoded as a file would hold them.
#include <QByteArray>
#include <QImage>

namespace tw::test {

// The picture as a JPEG file's bytes at quality 90, baseline or progressive;
// a failure fails the test.
QByteArray jpegOf(const QImage &img, bool progressive);

} // namespace tw::test
