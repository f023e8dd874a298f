/*
 * Works out, in plain numbers, where a web page is cut into screenfuls, how far a wide page is
 * shrunk, and where a sheet puts its pages and lines of text. Each function depends on its
 * arguments alone and keeps no state, so the calls need no order. Body and halves are measured
 * with y up, the title and address boxes with y down, so a caller has to flip the axis between
 * them.
 */
#include "render/WebLayout.h"

#include <algorithm>
#include <cmath>

namespace tw {

float webCaptureZoom(int level, bool pad)
{
    static constexpr float kPhone[] = {1, 2, 3, 4};
    static constexpr float kPad[] = {1, 1.5f, 1.5f, 2};
    const int i = level < 0 ? 0 : level > 3 ? 3 : level;
    return pad ? kPad[i] : kPhone[i];
}

// A page 2500 high on a screen of 1000 gives the offsets 0, 1000 and 2000 and a rest of 500. Empty
// content still gets the offset 0, with the whole screen as its rest; a screen without height gets
// no offsets.
WebScreenfuls webScreenfuls(int contentHeight, int screenHeight)
{
    WebScreenfuls s;
    if (screenHeight <= 0)
        return s;
    s.offsets.push_back(0);
    for (int rest = contentHeight - screenHeight; rest > 0; rest -= screenHeight)
        s.offsets.push_back(contentHeight - rest);
    s.rest = contentHeight > 0 ? contentHeight % screenHeight : 0;
    if (s.rest == 0)
        s.rest = screenHeight;
    return s;
}

WebFit webFit(float zoom, CGSize image, float contentWidth)
{
    WebFit fit{zoom, zoom, image};
    // The negated tests also turn away NaN, so the division below has a positive width.
    if (!(zoom > 0) || !(contentWidth * zoom > image.width))
        return fit;
    float imageZoom = image.width / contentWidth;
    const float engineZoom = std::max(imageZoom, kWebMinZoom);
    // View pixels to page-image pixels; the view stays within its pixel limit.
    const float least = std::sqrt(image.width * image.height / kWebMaxViewPixels);
    // With an image of 1000 x 2000 and a page 8000 wide, imageZoom is 0.125 and engineZoom 0.25,
    // so scale is 0.5 and the view 2000 x 4000. That passes, since least is about 0.354.
    float scale = imageZoom / engineZoom;
    if (scale < least) {
        scale = std::min(1.0f, least);
        imageZoom = scale * engineZoom;
    }
    fit.engineZoom = engineZoom;
    fit.imageZoom = imageZoom;
    fit.view = CGSizeMake(std::round(image.width / scale), std::round(image.height / scale));
    return fit;
}

CGRect webBodyRect(CGRect content, float R, bool wholePage)
{
    if (wholePage)
        return content;
    CGRect body = CGRectInset(content, R / 3, R / 3);
    const float lift = R * 0.133333f;
    // With y up the origin is the bottom edge: raising it and shortening the height by the same
    // lift leaves the top where it was. At R = 300 the margin is 100 and the lift 40.
    body.origin.y += lift;
    body.size.height -= lift;
    return body;
}

std::pair<CGRect, CGRect> webHalves(CGRect content, float R, bool wholePage, unsigned orientation)
{
    return sheetHalves(wholePage ? content : CGRectInset(content, R / 3, R / 3), orientation);
}

std::pair<CGRect, CGRect> sheetHalves(CGRect a, unsigned orientation)
{
    if (orientation != 0) {
        const float w = a.size.width / 2;
        return {CGRectMake(a.origin.x, a.origin.y, w, a.size.height), CGRectMake(a.origin.x + w, a.origin.y, w, a.size.height)};
    }
    const float h = a.size.height / 2;
    return {CGRectMake(a.origin.x, a.origin.y + h, a.size.width, h), CGRectMake(a.origin.x, a.origin.y, a.size.width, h)};
}

CGRect webFitRect(CGSize picture, CGRect rect)
{
    const float scale = std::min(rect.size.width / picture.width, rect.size.height / picture.height);
    const CGSize size{picture.width * scale, picture.height * scale};
    return CGRectMake(rect.origin.x + (rect.size.width - size.width) / 2, rect.origin.y + (rect.size.height - size.height) / 2,
                      size.width, size.height);
}

CGRect webTitleBox(CGRect content, float R) { return CGRectMake(R / 3, content.origin.y + R / 12, content.size.width, R / 15); }

CGRect webAddressBox(CGRect content, float R, unsigned orientation)
{
    const float bottom = content.origin.y + content.size.height;
    const float up = orientation == 0 ? R * 0.466667f : R / 3;
    return CGRectMake(R / 3, bottom - up, content.size.width, R / 15);
}

} // namespace tw
