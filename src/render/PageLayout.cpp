/*
 * Computes page and photo rectangles without keeping any state. computePageGeometry comes first:
 * it turns a paper's 300 dpi dots into the content and page rectangles in device pixels, which the
 * photo functions take as input. The index sheet works in three steps, from the sheet's measures
 * to a picture's box to the picture inside it. In the two-photo and index layouts the first
 * position has the larger y when placed above another, so y grows upward here.
 */
#include "render/PageLayout.h"

#include "engine/job/PrinterKind.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// The extra width and height are portrait dots at 300 dpi, so they must be added before the sides
// are swapped and scaled.
CGSize extension(unsigned format, bool extensionArea)
{
    if (format == 300 || (format >= 507 && format <= 512) || format == 610)
        return extensionArea ? CGSize{153, 166} : CGSize{180, 213};
    if (format == 301 || format == 611)
        return {50, 50};
    return {0, 0};
}

// Rounds down to whole pixels: 2331 dots at 360 dpi are 2797.2 and become 2797.
float scaled(float v, int resolution) { return std::floor(double(v) * resolution / 300.0); }

CGRect scaled(CGRect r, int resolution)
{
    return CGRectMake(scaled(r.origin.x, resolution), scaled(r.origin.y, resolution), scaled(r.size.width, resolution),
                      scaled(r.size.height, resolution));
}

} // namespace

PageGeometry computePageGeometry(const PaperArea &paper, unsigned orientation, unsigned format, int printerKind, int resolution,
                                 bool extensionArea)
{
    const float inset = printerKind == KindEscP2 ? 140 : 70;
    const CGSize add = extension(format, extensionArea);
    float w = paper.pageRight + add.width, h = paper.pageBottom + add.height;
    CGSize paperSize{paper.paperWidth, paper.paperHeight};
    if (orientation == 1) {
        std::swap(w, h);
        std::swap(paperSize.width, paperSize.height);
    }
    if (resolution == 0)
        resolution = 300;
    // The inset comes off both sides: 2400 x 3300 dots with an inset of 70 at 300 dpi give a page
    // rectangle at (70, 70) of 2260 x 3160.
    return {scaled(CGRectMake(0, 0, w, h), resolution),
            scaled(CGRectMake(inset, inset, w - 2 * inset, h - 2 * inset), resolution), paperSize};
}

CGSize shrinkInSteps(CGSize picture, float length, bool lengthIsWidth, float maxW, float maxH, float step)
{
    // Written as negated comparisons so that NaN is refused too.
    if (!(picture.width > 0) || !(picture.height > 0) || !(step > 0))
        return {};
    // A step lost in the length's rounding would never lower it.
    for (float l = length; l > 0 && l - step < l; l -= step) {
        // A 400 x 300 picture tried at width 100 for a limit of 90 x 70 gives 100 x 75, then 95 x
        // 71.25, then 90 x 67.5, which fits.
        const CGSize trial =
            lengthIsWidth ? CGSize{l, picture.height * l / picture.width} : CGSize{picture.width * l / picture.height, l};
        if (trial.width <= maxW && trial.height <= maxH)
            return trial;
    }
    return {};
}

// A picture lying the same way as the page starts at the page's long side and shrinks until the
// other side fits. Any other picture, a square one included, fills the short side at once without
// a check of the long side. An unknown orientation or a picture without area gives an empty
// rectangle at the centre.
CGRect normalPhotoRect(CGSize picture, CGSize content, unsigned orientation)
{
    const float W = picture.width, H = picture.height, cw = content.width, ch = content.height;
    CGSize s;
    if (W > 0 && H > 0) {
        if (orientation == 0)
            s = W < H ? shrinkInSteps(picture, ch, false, cw, ch) : CGSize{cw, H * cw / W};
        else if (orientation == 1)
            s = W > H ? shrinkInSteps(picture, cw, true, cw, ch) : CGSize{W * ch / H, ch};
    }
    return CGRectMake((cw - s.width) / 2, (ch - s.height) / 2, s.width, s.height);
}

IndexSheet indexSheetGeometry(CGRect pageRect, unsigned orientation, int resolution)
{
    const float pw = pageRect.size.width, ph = pageRect.size.height;
    IndexSheet g;
    const bool landscape = orientation == 1;
    g.perPage = landscape ? 6 : 12;
    // The cell is the largest whole-pixel square that fits three across and four down, or two down
    // in landscape. A page rectangle of 2260 x 3160 in portrait gives 753, so the box is 743, gapV
    // 37.6 and gapH 7.75.
    const float s = std::trunc(std::min(pw / 3, ph * (landscape ? 0.5f : 0.25f)));
    g.box = s - 10;
    const int rows = landscape ? 2 : 4;
    g.gapV = (ph - rows * g.box) / (rows + 1);
    g.gapH = (pw - 3 * g.box) * 0.25f;
    g.columns = s > 0 ? int(pw / s) : 1;
    if (g.columns < 1)
        g.columns = 1;
    g.pictureInset = std::trunc(resolution * 0.06944444f);
    g.lineWidth = resolution * 0.0033333f;
    g.frameLineWidth = resolution * 0.01f;
    return g;
}

CGRect indexBoxRect(const IndexSheet &g, CGRect pageRect, int i)
{
    // i counts through the whole list, j within its sheet. With the 2260 x 3160 sheet at (70, 70),
    // picture 4 is in column 1 and row 1, at x = 828 and y = 1668.
    const int j = i % g.perPage;
    const int column = i % g.columns, row = j / g.columns;
    // The left edge also serves as the bottom edge in y, which relies on computePageGeometry using
    // the same inset for both.
    const float e = pageRect.origin.x, ph = pageRect.size.height, b = g.box;
    const float x = std::trunc(e + ((i % 3) + 1) * g.gapH + column * b);
    const float y = std::trunc(e + ph - b - row * b - ((j / 3) + 1) * g.gapV);
    return CGRectMake(x, y, b, b);
}

CGRect indexPictureRect(const IndexSheet &g, CGRect box, CGSize picture)
{
    const float bi = box.size.width - 2 * g.pictureInset;
    if (!(picture.width > 0) || !(picture.height > 0))
        return {};
    // The longer side fills the inset box, so the other cannot exceed it.
    const CGSize s = picture.width > picture.height ? CGSize{bi, picture.height * bi / picture.width}
                                                    : CGSize{picture.width * bi / picture.height, bi};
    return CGRectMake(box.origin.x + (box.size.width - s.width) / 2, box.origin.y + (box.size.height - s.height) / 2, s.width,
                      s.height);
}

CGRect twoUpPhotoRect(CGSize picture, CGSize content, CGRect pageRect, unsigned orientation, int position)
{
    const float W = picture.width, H = picture.height, cw = content.width, ch = content.height;
    if (orientation == 0) {
        // Each photo gets half the page and may fill two thirds of that half's height: a content
        // height of 3300 gives a limit of 1100, with centres at 2475 for position 0 and 825 for
        // position 1. Landscape does the same with the width, position 0 on the left.
        const float maxH = (ch / 2) * 2 / 3;
        const CGSize s = W < H ? shrinkInSteps(picture, maxH, false, pageRect.size.width, maxH)
                               : shrinkInSteps(picture, cw * 2 / 3, true, pageRect.size.width, maxH);
        const float y = position == 0 ? ch / 2 + ch / 4 - s.height / 2 : ch / 4 - s.height / 2;
        return CGRectMake(cw / 2 - s.width / 2, y, s.width, s.height);
    }
    if (orientation == 1) {
        const float maxW = (cw / 2) * 2 / 3;
        const CGSize s = W > H ? shrinkInSteps(picture, maxW, true, maxW, pageRect.size.height)
                               : shrinkInSteps(picture, ch * 2 / 3, false, maxW, pageRect.size.height);
        const float x = position == 0 ? cw / 4 - s.width / 2 : cw / 2 + cw / 4 - s.width / 2;
        return CGRectMake(x, ch / 2 - s.height / 2, s.width, s.height);
    }
    return {};
}

CGRect autoRotatePhotoRect(CGSize picture, CGSize content)
{
    const float W = picture.width, H = picture.height;
    if (!(W > 0) || !(H > 0))
        return {};
    const CGSize box = W > H ? CGSize{content.height, content.width} : content;
    // The larger scale makes the picture cover the box. For 400 x 300 on 2400 x 3300 the turned
    // box is 3300 x 2400, the scale 8.25 and the result 3300 x 2475, starting at y = -37.5. The
    // rectangle is in the turned box's coordinates.
    const float scale = std::max(box.width / W, box.height / H);
    const float w = W * scale, h = H * scale;
    return CGRectMake((box.width - w) / 2, (box.height - h) / 2, w, h);
}

} // namespace tw
