#pragma once
// The date and time stamp of a camera shot: the short date and/or the short
// time of the moment the shot is processed, in the user's locale, drawn in
// white at 80 % into the lower right corner of the upright photo at its full
// pixel size. The font is "DB LCD Temp" at a 25th of the photo's height; the
// text's top edge sits 1.5 font sizes above the bottom on an upright photo
// (3.1 on a landscape one), its right edge 7 % of the width from the right
// (2 % on a landscape one).
#include "platform/graphics/Geometry.h"
#include "platform/graphics/UIImage.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tw {

class CGContext;

struct StampChoice {
    bool date = false; // "Camera date"
    bool time = false; // "Camera time"
    bool any() const { return date || time; }
};

// The text for the choice; empty when neither is chosen.
QString stampText(StampChoice choice, const QDateTime &when, const QLocale &locale);

struct StampPlacement {
    float fontSize = 0;
    CGPoint topLeft; // y down from the photo's top edge
};
// Worked in double precision and rounded to float, as the photo's sizes need.
StampPlacement stampPlacement(CGSize photo, float textWidth);

// Draws text as the stamp into a y-up context that covers the whole photo.
void drawDate(CGContext &ctx, const QString &text);

// The stamped, upright copy; the image itself (no copy) when nothing is chosen.
UIImage stampDate(const UIImage &image, StampChoice choice, const QDateTime &when, const QLocale &locale);

} // namespace tw
