#pragma once
// Geometry of web and document pages, as plain functions: the screenfuls a
// web page is captured in, the capture zoom, and where a sheet puts its
// source pages, title and address (device pixels, R dots an inch).
#include "platform/graphics/Geometry.h"

#include <utility>
#include <vector>

namespace tw {

// The zoom of the page images by the "Web High Resolution" level and the
// device class: 1, 2, 3, 4 on a phone, 1, 1.5, 1.5, 2 on a pad.
float webCaptureZoom(int webHighResolution, bool pad);

// The screenfuls of a page `contentHeight` high seen through a screen
// `screenHeight` high (both in page-image pixels): the scroll offset of each
// page image, and the height of the last one's new part. A last screenful
// whose rest would be 0 is a whole screen, so nothing is lost.
struct WebScreenfuls {
    std::vector<int> offsets;
    int rest = 0;
};
WebScreenfuls webScreenfuls(int contentHeight, int screenHeight);

// A page wider than the screen, scaled to fit its width as the capture
// shows it. The screen is `image` page-image pixels at `zoom` page-image
// pixels a CSS pixel; the page is `contentWidth` CSS pixels wide. The web
// engine zooms out no further than kWebMinZoom: beyond that the view is
// made larger than the screen and its frames are scaled down to the page
// images, up to kWebMaxViewPixels, past which the page's right side stays cut.
inline constexpr float kWebMinZoom = 0.25f;
inline constexpr float kWebMaxViewPixels = 16e6f;
struct WebFit {
    float engineZoom = 1; // the web engine's zoom factor
    float imageZoom = 1; // page-image pixels a CSS pixel
    CGSize view; // the view's pixels a screenful covers
};
WebFit webFit(float zoom, CGSize image, float contentWidth);

// Which lines a format's variant (its offset from 600 or 604) prints.
inline bool webHasTitle(unsigned variant) { return variant == 0 || variant == 1; }
inline bool webHasAddress(unsigned variant) { return variant == 0 || variant == 2; }

// The rectangle a one-up sheet draws its source page into (y up): the
// content less a third of an inch on every side and room for the address
// line at the bottom, or the whole content (a PDF in the last variant).
CGRect webBodyRect(CGRect content, float R, bool wholePage);
// The two halves of a two-up sheet, the first source page's first: upper
// then lower in portrait, left then right in landscape (orientation 1).
std::pair<CGRect, CGRect> webHalves(CGRect content, float R, bool wholePage, unsigned orientation);
// The halves of an area (y up): upper then lower in portrait, left then right otherwise.
std::pair<CGRect, CGRect> sheetHalves(CGRect area, unsigned orientation);

// A picture of the size scaled to fit the rectangle (the smaller ratio) and centred in it.
CGRect webFitRect(CGSize picture, CGRect rect);

// The title and address boxes, y down from the top of the content.
CGRect webTitleBox(CGRect content, float R);
CGRect webAddressBox(CGRect content, float R, unsigned orientation);
// Font sizes: bold R / 6 for the title, 11 points for the address.
inline float webTitleFontSize(float R) { return R / 6; }
inline float webAddressFontSize(float R) { return R * 0.152778f; }

} // namespace tw
