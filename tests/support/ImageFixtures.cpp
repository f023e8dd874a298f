/*
 * Encodes pictures in memory with Qt's JPEG writer, and passes bundled ones through UIImage to get
 * the form that is drawn.
 */
#include "ImageFixtures.h"

#include "platform/graphics/UIImage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

namespace tw::test {

QByteArray jpegOf(const QImage &img, bool progressive)
{
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    // Not fatal: a failed write still returns whatever bytes the buffer holds.
    EXPECT_TRUE(writer.write(img));
    return data;
}

QImage bundlePictureAsDrawn(const QString &name)
{
    const QImage bundled(QStringLiteral(":/images/") + name);
    return bundled.isNull() ? bundled : UIImage(bundled).CGImage();
}

} // namespace tw::test
