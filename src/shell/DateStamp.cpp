/*
 * Writes the date, the time or both into a corner of a photo. stampDate() gets the text from
 * stampText() and has drawDate() paint it on a copy, at the spot stampPlacement() works out from
 * the photo's size and the text's width.
 */
#include "shell/DateStamp.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"

namespace tw {

namespace {

const QString kStampFont = QStringLiteral("DB LCD Temp");

double fontSizeFor(double height) { return height / 25; }

} // namespace

QString stampText(StampChoice choice, const QDateTime &when, const QLocale &locale)
{
    if (choice.date && choice.time)
        return locale.toString(when, QLocale::ShortFormat);
    if (choice.date)
        return locale.toString(when.date(), QLocale::ShortFormat);
    if (choice.time)
        return locale.toString(when.time(), QLocale::ShortFormat);
    return {};
}

StampPlacement stampPlacement(CGSize photo, float textWidth)
{
    const double w = photo.width, h = photo.height, s = fontSizeFor(h);
    const bool landscape = w > h;
    // An upright 3000 x 4000 photo with text 900 wide gives font size 160, x = 3000 - 900 - 210 =
    // 1890 and y = 4000 - 240 = 3760. A square photo counts as upright.
    const double x = w - textWidth - (landscape ? 0.02 : 0.07) * w;
    const double y = h - (landscape ? 3.1 : 1.5) * s;
    return {float(s), CGPointMake(float(x), float(y))};
}

void drawDate(CGContext &ctx, const QString &text)
{
    ctx.saveGState();
    const CGRect box = ctx.getClipBoundingBox();
    // Turns the y-up context into y down from the top edge, the direction stampPlacement() uses.
    // The height comes from the clip box, so a narrower clip would shift and shrink the stamp.
    ctx.concatCTM(CGAffineTransformMake(1, 0, 0, -1, 0, box.size.height));
    const UIFont font = UIFont::fontWithName(kStampFont, float(fontSizeFor(box.size.height)));
    const StampPlacement at = stampPlacement(box.size, sizeWithFont(text, font).width);
    ctx.setFillColor(1, 1, 1, 0.8f);
    drawAtPoint(ctx, text, at.topLeft, font);
    ctx.restoreGState();
}

UIImage stampDate(const UIImage &image, StampChoice choice, const QDateTime &when, const QLocale &locale)
{
    if (!choice.any())
        return image;
    const QString text = stampText(choice, when, locale);
    return makeImage(image, 0, [&text](CGContext &ctx) { drawDate(ctx, text); });
}

} // namespace tw
