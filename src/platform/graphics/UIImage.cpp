/*
 * Loads pictures as stored pixels plus an orientation, then measures, draws, encodes and resizes
 * them. A JPEG that jpeg::readHeader finds decodable and whose EXIF tag only turns is decoded by
 * jpeg::decode; other input goes through QImageReader. Turned pictures keep their pixels as
 * stored: size(), uprightImage() and drawInRect() apply the orientation when called, and
 * JPEGRepresentation() writes it as a tag. Mirrored pictures have no matching orientation, so
 * imageWithData() decodes them upright instead. readFileInfo() and decodableFile() make the same
 * choice of decoder without decoding pixels.
 */
#include "platform/graphics/UIImage.h"

#include "platform/core/FileRead.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/JpegDecoder.h"
#include "platform/graphics/PixelMemory.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tw {

namespace {

// The formats the drawing code handles fastest.
QImage drawable(QImage img)
{
    if (img.isNull())
        return img;
    // Pictures with alpha become premultiplied ARGB32 and the rest RGB32; one already in its
    // format is returned without a conversion.
    const QImage::Format f = img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return img.format() == f ? img : img.convertToFormat(f);
}

// Compares whole values, not bits: Qt builds Rotate180 from the Mirror and Flip bits together, so
// a bit test would take a plain half turn for a mirroring.
bool isMirrored(QImageIOHandler::Transformations t)
{
    using T = QImageIOHandler::Transformation;
    return t == T::TransformationMirror || t == T::TransformationFlip || t == T::TransformationMirrorAndRotate90 ||
        t == T::TransformationFlipAndRotate90;
}

// A mirrored transformation falls through to Up, which would show it wrongly, so callers test
// isMirrored first.
UIImageOrientation orientationOf(QImageIOHandler::Transformations t)
{
    using T = QImageIOHandler::Transformation;
    if (t == T::TransformationRotate180)
        return UIImageOrientation::Down;
    if (t == T::TransformationRotate90) // stored on its side, shown turned clockwise
        return UIImageOrientation::Right;
    if (t == T::TransformationRotate270)
        return UIImageOrientation::Left;
    return UIImageOrientation::Up;
}

// The orientation of an EXIF tag that only turns (1, 3, 6, 8); none for a mirrored one.
std::optional<UIImageOrientation> turnOfExifTag(int tag)
{
    // Anything but the four turns, be it a mirrored tag (2, 4, 5, 7) or a number outside the
    // range, gives no value, and directJpeg then leaves the file to Qt.
    switch (tag) {
    case 1:
        return UIImageOrientation::Up;
    case 3:
        return UIImageOrientation::Down;
    case 6:
        return UIImageOrientation::Right; // stored on its side, shown turned clockwise
    case 8:
        return UIImageOrientation::Left;
    default:
        return std::nullopt;
    }
}

// The start of a JPEG file that holds its header (the markers before the
// first scan, its EXIF block among them) in all but unusual files.
constexpr qint64 kHeaderBytes = 256 << 10;

// A failed read gives an empty array, which the loading functions take as no picture.
QByteArray pictureFile(const QString &path)
{
    FileContents file = readRegularFile(path, UIImage::kMaxFileBytes);
    return file.ok() ? std::move(file.bytes) : QByteArray();
}

const uint8_t *bytesOf(const QByteArray &data) { return reinterpret_cast<const uint8_t *>(data.constData()); }

// Enough of the file to read its header from: its start for a JPEG whose
// header lies there, else the whole file (other formats may keep theirs
// anywhere).
QByteArray headerBytes(const QString &path)
{
    FileContents start = readFileStart(path, kHeaderBytes);
    if (!start.ok())
        return {};
    // The start is enough when it is the whole file or when a JPEG header can be read from it. A
    // 100 KB PNG is returned here; a 3 MB PNG is no JPEG, so it is read again in full below.
    if (start.stamp.size <= start.bytes.size() || jpeg::readHeader(bytesOf(start.bytes), size_t(start.bytes.size())))
        return std::move(start.bytes);
    return pictureFile(path);
}

// A JPEG that libjpeg-turbo decodes here: its header, and how its pixels turn upright.
struct DirectJpeg {
    jpeg::Header header;
    UIImageOrientation orientation;
};
// No value means "use Qt's reader", not "broken file": it covers other formats, JPEGs that
// readHeader marks as not decodable, and mirrored ones.
std::optional<DirectJpeg> directJpeg(const uint8_t *data, size_t size)
{
    const std::optional<jpeg::Header> header = jpeg::readHeader(data, size);
    if (!header || !header->decodable)
        return std::nullopt;
    const std::optional<UIImageOrientation> turn = turnOfExifTag(header->exifOrientation);
    if (!turn)
        return std::nullopt; // mirrored: Qt's reader makes the pixels upright
    return DirectJpeg{*header, *turn};
}
std::optional<DirectJpeg> directJpeg(const QByteArray &data) { return directJpeg(bytesOf(data), size_t(data.size())); }

// The inverse of turnOfExifTag, so a tag written by JPEGRepresentation loads back as the same
// orientation.
int exifTagOf(UIImageOrientation o)
{
    switch (o) {
    case UIImageOrientation::Down:
        return 3;
    case UIImageOrientation::Left:
        return 8;
    case UIImageOrientation::Right:
        return 6;
    case UIImageOrientation::Up:
        break;
    }
    return 1;
}

// Qt's reader over bytes in memory, which it holds.
struct BytesReader {
    explicit BytesReader(const QByteArray &bytes)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }
    // The reader keeps only a pointer to the buffer, so the buffer is declared first: members are
    // destroyed in reverse order, and the reader goes while its device still exists.
    QBuffer buffer;
    QImageReader reader;
};

QImage readImage(const QByteArray &data, bool autoTransform, QImageIOHandler::Transformations *found)
{
    BytesReader bytesReader(data);
    QImageReader &reader = bytesReader.reader;
    reader.setAutoTransform(autoTransform);
    QImage img = reader.read();
    if (found)
        *found = reader.transformation();
    return img;
}

} // namespace

// Every picture passes through drawable here; a null image stays null, so a failed decode can be
// handed in unchecked.
UIImage::UIImage(const QImage &pixels, UIImageOrientation orientation) : m_pixels(drawable(pixels)), m_orientation(orientation) {}

UIImage UIImage::imageWithContentsOfFile(const QString &path) { return imageWithContentsOfFile(path, QSize()); }

UIImage UIImage::imageWithContentsOfFile(const QString &path, QSize atLeast, const jpeg::RowsDecoded &rowsDecoded)
{
    const QByteArray bytes = pictureFile(path);
    if (bytes.isEmpty())
        return {};
    // Once a JPEG is accepted here, a failed decode gives a null image; Qt's reader is not tried
    // as a second chance.
    if (const std::optional<DirectJpeg> jpeg = directJpeg(bytes)) {
        const QImage pixels = jpeg::decode(bytesOf(bytes), size_t(bytes.size()), atLeast, rowsDecoded);
        return pixels.isNull() ? UIImage() : UIImage(pixels, jpeg->orientation);
    }
    if (atLeast.isEmpty())
        return imageWithData(bytes);
    BytesReader bytesReader(bytes);
    QImageReader &reader = bytesReader.reader;
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    // A mirrored picture, or one whose size the reader can't tell before decoding, is loaded at
    // full size by imageWithData.
    if (isMirrored(reader.transformation()) || !stored.isValid())
        return imageWithData(bytes);
    // The larger ratio makes both sides reach atLeast, which is compared with the stored size,
    // before any turn. For 4096x2048 stored and 512x512 wanted, the ratios are 0.125 and 0.25, so
    // 0.25 gives 1024x512. A ratio of 1 or more leaves the size alone, so nothing is enlarged.
    const double scale = std::max(double(atLeast.width()) / stored.width(), double(atLeast.height()) / stored.height());
    if (scale < 1)
        reader.setScaledSize(
            QSize(std::max(1, int(std::ceil(stored.width() * scale))), std::max(1, int(std::ceil(stored.height() * scale)))));
    const QImage img = reader.read();
    return img.isNull() ? UIImage() : UIImage(img, orientationOf(reader.transformation()));
}

// The size answered is that of the stored pixels, before the turn. False doesn't mean that the
// picture can't be loaded: a mirrored one is refused here because no orientation describes it, yet
// imageWithContentsOfFile opens it.
bool UIImage::readFileInfo(const QString &path, QSize *stored, UIImageOrientation *orientation)
{
    const QByteArray bytes = headerBytes(path);
    if (const std::optional<DirectJpeg> jpeg = directJpeg(bytes)) {
        *stored = jpeg->header.stored;
        *orientation = jpeg->orientation;
        return !stored->isEmpty();
    }
    BytesReader bytesReader(bytes);
    QImageReader &reader = bytesReader.reader;
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || isMirrored(reader.transformation()))
        return false;
    *stored = size;
    *orientation = orientationOf(reader.transformation());
    return true;
}

// Judges by the header, so damaged pixel data can still make the later decode fail. A JPEG is
// measured at the size scaledSize gives for atLeast, other formats at full size, which is what
// imageWithContentsOfFile falls back to for a mirrored picture.
bool UIImage::decodableFile(const QString &path, QSize atLeast)
{
    const QByteArray bytes = headerBytes(path);
    if (bytes.isEmpty())
        return false;
    if (const std::optional<DirectJpeg> jpeg = directJpeg(bytes))
        return !jpeg->header.stored.isEmpty() && withinImageAllocationLimit(jpeg::scaledSize(jpeg->header.stored, atLeast));
    BytesReader bytesReader(bytes);
    QImageReader &reader = bytesReader.reader;
    const QSize size = reader.size();
    return reader.canRead() && size.isValid() && !size.isEmpty() && withinImageAllocationLimit(size);
}

UIImage UIImage::imageWithData(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    if (const std::optional<DirectJpeg> jpeg = directJpeg(data)) {
        const QImage pixels = jpeg::decode(bytesOf(data), size_t(data.size()), QSize());
        return pixels.isNull() ? UIImage() : UIImage(pixels, jpeg->orientation);
    }
    QImageIOHandler::Transformations t = QImageIOHandler::TransformationNone;
    // Read with the transform off, so the pixels stay as stored and t tells the turn. Only a
    // mirrored picture pays for a second decode, with the transform on.
    QImage img = readImage(data, false, &t);
    if (img.isNull())
        return {};
    if (isMirrored(t)) // no orientation value for these: make the pixels upright
        return UIImage(readImage(data, true, nullptr), UIImageOrientation::Up);
    return UIImage(img, orientationOf(t));
}

CGSize UIImage::size() const
{
    const float w = float(m_pixels.width()), h = float(m_pixels.height());
    // A quarter turn swaps the sides: 4000x3000 stored with Right is answered as 3000x4000.
    if (m_orientation == UIImageOrientation::Left || m_orientation == UIImageOrientation::Right)
        return {h, w};
    return {w, h};
}

QImage UIImage::uprightImage() const
{
    // Positive angles turn clockwise here, as image rows run downwards; drawInRect works y-up and
    // so uses the opposite signs.
    switch (m_orientation) {
    case UIImageOrientation::Up:
        return m_pixels;
    case UIImageOrientation::Down:
        return m_pixels.transformed(QTransform().rotate(180));
    case UIImageOrientation::Left:
        return m_pixels.transformed(QTransform().rotate(-90));
    case UIImageOrientation::Right:
        return m_pixels.transformed(QTransform().rotate(90));
    }
    return m_pixels;
}

QByteArray UIImage::JPEGRepresentation(float quality) const
{
    if (isNull())
        return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Quality runs from 0 to 1 and is clamped first: 0.85 becomes 85, and 1.5 becomes 100.
    writer.setQuality(int(std::lround(std::clamp(quality, 0.0f, 1.0f) * 100)));
    if (!writer.write(m_pixels.hasAlphaChannel() ? m_pixels.convertToFormat(QImage::Format_RGB32) : m_pixels))
        return {};
    // Qt's writer would turn the pixels; the platform keeps them and tags them.
    return m_orientation == UIImageOrientation::Up ? out : setJPEGOrientationTag(out, exifTagOf(m_orientation));
}

QByteArray UIImage::PNGRepresentation() const
{
    if (isNull())
        return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // No orientation is written to the PNG, so the pixels themselves are turned.
    if (!uprightImage().save(&buffer, "png"))
        return {};
    return out;
}

void UIImage::drawInRect(CGContext &ctx, CGRect rect) const
{
    if (isNull())
        return;
    rect = CGRectStandardize(rect);
    ctx.saveGState();
    // With the origin at the rectangle's centre, the turns below keep the picture centred on it.
    ctx.translateCTM(CGRectGetMidX(rect), CGRectGetMidY(rect));
    // Work in a local y-up space whose top is the rectangle's top on the device.
    const CGAffineTransform ctm = ctx.getCTM();
    // A negative determinant means the context is flipped to y-down, as with a = 1, d = -1;
    // flipping once more keeps the picture from coming out upside down.
    if (ctm.a * ctm.d - ctm.b * ctm.c < 0)
        ctx.scaleCTM(1, -1);
    float w = rect.size.width, h = rect.size.height;
    switch (m_orientation) {
    case UIImageOrientation::Up:
        break;
    case UIImageOrientation::Down:
        ctx.rotateCTM(float(M_PI));
        break;
    case UIImageOrientation::Left:
        ctx.rotateCTM(float(M_PI / 2));
        // The box is given in the turned space, so its sides swap: to fill 300x400 on the page,
        // the stored pixels are drawn 400 wide and 300 high.
        std::swap(w, h);
        break;
    case UIImageOrientation::Right:
        ctx.rotateCTM(float(-M_PI / 2));
        std::swap(w, h);
        break;
    }
    ctx.drawImage(CGRectMake(-w / 2, -h / 2, w, h), m_pixels);
    ctx.restoreGState();
}

QByteArray setJPEGOrientationTag(const QByteArray &jpeg, int exifOrientation)
{
    // Data that doesn't begin with the JPEG start marker is returned unchanged.
    if (jpeg.size() < 4 || uint8_t(jpeg[0]) != 0xFF || uint8_t(jpeg[1]) != 0xD8)
        return jpeg;
    int at = 2;
    // The block's length counts its own two bytes but not the marker's, so a JFIF block of length
    // 16 that starts at 2 ends at 4 + 16 = 20. A length that points past the end leaves the data
    // unchanged.
    if (uint8_t(jpeg[2]) == 0xFF && uint8_t(jpeg[3]) == 0xE0 && jpeg.size() >= 6) // after the JFIF block
        at = 4 + ((uint8_t(jpeg[4]) << 8) | uint8_t(jpeg[5]));
    if (at > jpeg.size())
        return jpeg;
    // APP1, length 34: "Exif", a big-endian TIFF header, one IFD entry
    // (0x0112 orientation, SHORT, count 1, the value) and no next IFD.
    const uint8_t v = uint8_t(std::clamp(exifOrientation, 1, 8));
    // The array is 36 bytes, the two marker bytes and the 34 counted. A SHORT fills the first half
    // of its four-byte value field, hence the two zeros after v.
    const uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0,    0,    'M',  'M',
                            0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x01, 0x12, 0x00, 0x03,
                            0x00, 0x00, 0x00, 0x01, 0x00, v,    0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    QByteArray out = jpeg;
    out.insert(at, reinterpret_cast<const char *>(app1), sizeof app1);
    return out;
}

UIImage makeImage(const UIImage &image, float side, const std::function<void(CGContext &)> &overlay)
{
    // Side 0 keeps the picture's own size; a negative side gives a null image.
    if (image.isNull() || side < 0)
        return {};
    const CGSize s = image.size();
    // The smaller ratio fits the whole picture in the square: 400x250 with side 50 gives 0.125, so
    // 50x31.25 in a 50x32 bitmap. The black fill shows where the last row is partly covered and
    // behind transparent pixels. A small picture is enlarged.
    const float scale = side == 0 ? 1 : std::min(side / s.width, side / s.height);
    const float w = s.width * scale, h = s.height * scale;
    QImage out(int(std::ceil(w)), int(std::ceil(h)), QImage::Format_RGB32);
    out.fill(Qt::black);
    {
        // The context draws straight into the memory of out, and the enclosing block ends it
        // before the overlay's context opens on the same pixels.
        auto ctx = CGContext::createBitmap(out.bits(), out.width(), out.height(), int(out.bytesPerLine()), PixelFormat::RGB32);
        if (!ctx)
            return {};
        // Upright in the bitmap's y-up space: the top of the picture at its top.
        ctx->setInterpolationQuality(CGInterpolationQuality::High);
        image.drawInRect(*ctx, CGRectMake(0, 0, w, h));
    }
    if (overlay) {
        // The overlay starts from a new context's default state, without the interpolation quality
        // set above. If that context can't be made, the picture is returned without its overlay.
        auto fresh = CGContext::createBitmap(out.bits(), out.width(), out.height(), int(out.bytesPerLine()), PixelFormat::RGB32);
        if (fresh)
            overlay(*fresh);
    }
    return UIImage(out);
}

} // namespace tw
