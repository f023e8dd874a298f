/*
 * Computes where a card's photograph and message go, without drawing anything. The three layout
 * functions fit the photograph y up and place the message's area y down, together with the page
 * height that converts between the two. fitCardMessage then takes such an area and finds the font
 * size at which the wrapped text fits. Sizes without area give a zero photograph rectangle.
 */
#include "render/CardGeometry.h"

#include "platform/graphics/StringDrawing.h"
#include "render/PageLayout.h"

#include <algorithm>

namespace tw {

namespace {

bool hasArea(CGSize s) { return s.width > 0 && s.height > 0; }

// The text area over the lower half of a photograph at (x0, y0), size s.
CGRect overLowerHalf(float x0, float y0, CGSize s)
{
    // A sixth is left free on each side and a twentieth of the height below. Over a 600 x 400
    // photograph at the origin the area is 400 x 180 at (100, 200).
    return CGRectMake(x0 + s.width / 6, y0 + s.height / 2, 2 * s.width / 3, 0.45f * s.height);
}

} // namespace

CGSize cardSteppedFit(CGSize picture, CGSize box, unsigned orientation)
{
    const float w = picture.width, h = picture.height;
    if (!hasArea(picture) || orientation > 1)
        return {};
    CGSize s;
    // A square photograph takes the direct scaling in both orientations. In portrait, 4000 x 3000
    // in an 800 x 1200 box becomes 800 x 600.
    if (orientation == 0)
        s = w < h ? shrinkInSteps(picture, box.height, false, box.width, box.height) : CGSize{box.width, h * box.width / w};
    else
        s = w > h ? shrinkInSteps(picture, box.width, true, box.width, box.height) : CGSize{w * box.height / h, box.height};
    return hasArea(s) ? s : CGSize{};
}

CardLayout cardSideBySideLayout(CGSize picture, CGSize content, CGRect pageRect, unsigned orientation)
{
    const float px = pageRect.origin.x, py = pageRect.origin.y, pw = pageRect.size.width, ph = pageRect.size.height;
    CardLayout l;
    l.pageHeight = content.height;
    const bool landscape = orientation == 1;
    const CGSize box = landscape ? CGSize{pw / 2, ph - 2 * py} : CGSize{pw - 2 * px, ph / 2};
    // The photograph's long side tries the box's side, less 5 pixels at a time.
    CGSize s;
    if (hasArea(picture))
        s = picture.width >= picture.height ? shrinkInSteps(picture, box.width, true, box.width, box.height)
                                            : shrinkInSteps(picture, box.height, false, box.width, box.height);
    // The photograph is y up and the text area y down, so adding half the height puts a portrait
    // photograph in the upper half and its message in the lower.
    if (hasArea(s))
        l.photo = landscape ? CGRectMake(px + (pw / 2 - s.width) / 2, py + (ph - s.height) / 2, s.width, s.height)
                            : CGRectMake(px + (pw - s.width) / 2, py + ph / 2 + (ph / 2 - s.height) / 2, s.width, s.height);
    l.textArea = landscape ? CGRectMake(content.width / 2 + 2 * px, 2 * py, pw / 2 - 4 * px, ph - py)
                           : CGRectMake(2 * px, content.height / 2 + py, pw - 2 * px, ph / 2 - py);
    return l;
}

CardLayout cardFullImageLayout(CGSize picture, CGSize content, CGRect pageRect, unsigned orientation)
{
    CardLayout l;
    l.pageHeight = content.height;
    const CGSize s = cardSteppedFit(picture, pageRect.size, orientation);
    const CGSize forText = hasArea(s) ? s : pageRect.size;
    // Centring gives the same offset from the top as from the bottom, so y0 serves both the
    // photograph and the text area.
    const float x0 = (content.width - forText.width) / 2, y0 = (content.height - forText.height) / 2;
    if (hasArea(s))
        l.photo = CGRectMake(x0, y0, s.width, s.height);
    l.textArea = overLowerHalf(x0, y0, forText);
    return l;
}

CardLayout cardBorderlessLayout(CGSize picture, CGSize content)
{
    CardLayout l;
    // For content of 1200 x 1800 a wide photograph turns the page to 1800 x 1200. The text is then
    // flipped by 1200, and its area is 1200 x 540 at (300, 600).
    const CGSize page = picture.width > picture.height ? CGSize{content.height, content.width} : content;
    l.pageHeight = page.height;
    l.photo = autoRotatePhotoRect(picture, content);
    l.textArea = overLowerHalf(0, 0, page);
    return l;
}

CardMessage fitCardMessage(const QString &text, const QString &fontName, float startPoints, CGRect area, float heightLimit,
                           int resolution)
{
    // A resolution of zero or less counts as 300, at which 30 points are 125 pixels.
    const float pixelsPerPoint = float(resolution > 0 ? resolution : 300) / 72.0f;
    auto fontOf = [&](float points) {
        return fontName.isEmpty() ? UIFont::italicSystemFontOfSize(points * pixelsPerPoint)
                                  : UIFont::fontWithName(fontName, points * pixelsPerPoint);
    };
    auto measure = [&](const UIFont &font) {
        return text.isEmpty() ? 0.0f : sizeWithFont(text, font, {area.size.width, heightLimit}, UILineBreakMode::WordWrap).height;
    };
    CardMessage m;
    m.points = std::max(startPoints, kCardSmallestPoints);
    m.font = fontOf(m.points);
    m.height = measure(m.font);
    while (m.height > area.size.height && m.points > kCardSmallestPoints) {
        // The clamp makes the last step land exactly on the smallest size, which also ends the
        // loop.
        m.points = std::max(m.points - 0.5f, kCardSmallestPoints);
        m.font = fontOf(m.points);
        m.height = measure(m.font);
    }
    m.fits = m.height <= area.size.height;
    // Text 300 high in an area of 400 starts 50 down, with 50 left beneath it.
    const float spare = m.fits ? (area.size.height - m.height) / 2 : 0;
    m.rect = CGRectMake(area.origin.x, area.origin.y + spare, area.size.width, area.size.height - spare);
    return m;
}

} // namespace tw
