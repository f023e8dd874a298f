#pragma once
// The picture files a job prints, checked before it connects: each must read
// as a picture that decodes at the size it is drawn at (Qt's image
// allocation limit bounds every decode), so that a job never prints a blank
// page in its place and reports success.
#include "platform/graphics/Geometry.h"

#include <QSize>
#include <QString>
#include <QTextStream>

namespace tw {

// A picture file's size shown upright, from its header; empty when it does
// not read.
QSize uprightSizeOf(const QString &file);

// The size (stored pixels) a picture file is decoded at when it is drawn
// fitted into `area` (upright, in device pixels), or covering it for a
// borderless layout; empty when the header does not tell (a mirrored EXIF
// orientation, a file that does not read), which decodes it whole.
QSize decodeSizeFor(const QString &file, CGSize area, bool cover);

// Whether the file decodes at that size; when not, a message in err.
bool checkPicture(const QString &file, CGSize area, bool cover, QTextStream &err);

} // namespace tw
