#pragma once
// A picture as the phone platform keeps it: the decoded pixels as stored
// plus a recorded orientation telling how to turn them to show the picture
// upright. size() is the upright size. Mirrored EXIF orientations have no
// value here: such pictures are turned and mirrored into upright pixels when
// they are decoded.
#include "platform/graphics/Geometry.h"
#include "platform/graphics/JpegDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace tw {

class CGContext;

// The phone platform's orientation values.
enum class UIImageOrientation {
    Up = 0, // pixels as stored
    Down = 1, // stored upside down: shown turned 180 degrees
    Left = 2, // shown turned a quarter turn counter-clockwise
    Right = 3, // shown turned a quarter turn clockwise
};

class UIImage {
public:
    // The largest picture file read: no larger one decodes within Qt's
    // image allocation limit.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 30;

    UIImage() = default;
    explicit UIImage(const QImage &pixels, UIImageOrientation orientation = UIImageOrientation::Up);

    // JPEG, PNG, GIF, BMP or TIFF; a null image when the data does not
    // decode or is larger than Qt's image allocation limit. A file is read
    // into memory first, and only a regular file (platform/core/FileRead.h):
    // another program rewriting it meanwhile cannot end this one. A JPEG is
    // decoded by libjpeg-turbo straight into the drawing format (see
    // JpegDecoder.h), a mirrored or CMYK one by Qt's reader.
    static UIImage imageWithContentsOfFile(const QString &path);
    // The same, decoded no larger than needed to cover atLeast (stored
    // pixels) in both sides; a JPEG is then decoded at a fraction of its size.
    // A JPEG that libjpeg-turbo decodes tells rowsDecoded how far it has got
    // (see JpegDecoder.h); other files do not.
    static UIImage imageWithContentsOfFile(const QString &path, QSize atLeast, const jpeg::RowsDecoded &rowsDecoded = {});
    // Whether the file reads as a picture whose decode at atLeast (as
    // above; empty: its full size) fits Qt's image allocation limit. Only
    // the header is read: damage further on shows when it is decoded.
    static bool decodableFile(const QString &path, QSize atLeast = QSize());
    // The stored size and orientation, read from the file's header without
    // decoding it; false when the file does not read, or is mirrored (which
    // only a whole decode makes upright).
    static bool readFileInfo(const QString &path, QSize *stored, UIImageOrientation *orientation);
    static UIImage imageWithData(const QByteArray &data);

    bool isNull() const { return m_pixels.isNull(); }
    // The pixels as stored (what the platform's image drawing draws).
    const QImage &CGImage() const { return m_pixels; }
    UIImageOrientation imageOrientation() const { return m_orientation; }
    // Width and height as shown: those of the pixels, exchanged for Left and Right.
    CGSize size() const;
    // The pixels turned upright (a copy, except for Up).
    QImage uprightImage() const;

    // JPEG of the stored pixels with the orientation written as an EXIF
    // tag, quality 0.0 to 1.0. Empty on failure.
    QByteArray JPEGRepresentation(float quality) const;
    // PNG of the upright pixels (PNG carries no orientation). Empty on failure.
    QByteArray PNGRepresentation() const;

    // Draws the picture upright in the rectangle, whatever the direction of
    // the context's y axis (UIKit drawing).
    void drawInRect(CGContext &ctx, CGRect rect) const;

private:
    QImage m_pixels;
    UIImageOrientation m_orientation = UIImageOrientation::Up;
};

// The JPEG with its EXIF orientation tag (1 to 8) set: an APP1 block with
// only that tag is put in after the JFIF header. Data that does not start as
// a JPEG is returned as it is.
QByteArray setJPEGOrientationTag(const QByteArray &jpeg, int exifOrientation);

// The picture scaled by the smaller of side / width and side / height of its
// upright size (side 0: its own size), drawn upright into a new RGB picture
// whose sides are the scaled sides rounded up; then overlay, when given,
// draws over it in a fresh y-up context of the picture. A null image or a
// negative side gives a null image.
UIImage makeImage(const UIImage &image, float side, const std::function<void(CGContext &)> &overlay = {});

} // namespace tw
