/*
 * Turns a format number, a picture size and a page size into the rectangles, lines, stars, rings
 * and colours of a decorated page. The frame layouts share one path: framedPhotoRect sizes the
 * photo with a margin that leaves room for the decoration, then the photo's rectangle is grown
 * outwards to give the band's edge. The ring functions take a finished layout and a ring index, so
 * the layout has to be computed first. Nothing is kept between calls; equal arguments give equal
 * results.
 */
#include "render/FrameGeometry.h"

#include "render/PageLayout.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

bool isLandscape(unsigned orientation) { return orientation == 1; }

float roundTo(float v, float unit) { return std::round(v / unit) * unit; }

// A resolution of zero or less counts as 300 in both conversions, which also keeps this one from
// dividing by zero.
float toPoints(float pixels, int resolution) { return pixels * 72.0f / float(resolution > 0 ? resolution : 300); }
float toPixels(float points, int resolution) { return points * float(resolution > 0 ? resolution : 300) / 72.0f; }

// Each of the four sides moves by `by`, so both dimensions gain twice that. This is why the
// margins below are double the amount the photo is later grown by.
CGRect grown(CGRect r, float by) { return CGRectInset(r, -by, -by); }

// Measured from (0, 0): an origin of the content other than zero is not added.
CGRect centred(CGSize size, CGSize content)
{
    return CGRectMake((content.width - size.width) / 2, (content.height - size.height) / 2, size.width, size.height);
}

} // namespace

FrameStyle frameStyleForFormat(unsigned f)
{
    using K = FrameKind;
    switch (f) {
    case 2:
    case 3:
        return {K::Letter, f == 2};
    case 4:
    case 5:
        return {K::Star, false, f == 4};
    case 6:
        return {K::Color, false, false, 3, true};
    default:
        break;
    }
    // The colour falls by one for each pair of formats, and the odd one of a pair has the mat.
    // Format 9 gives 2 - 2 / 2 = 1 with a mat; format 12 gives 2 - 5 / 2 = 0 without.
    if (f >= 7 && f <= 12)
        return {K::Color, false, f % 2 == 1, 2 - int(f - 7) / 2};
    if (f >= 13 && f <= 20) {
        // Indexed by pair, since the order is not a plain countdown: format 18 takes colors[5 / 2]
        // = colors[2], colour 0, without a mat.
        static const int colors[] = {2, 1, 0, 3};
        return {K::Handle, false, f % 2 == 1, colors[(f - 13) / 2]};
    }
    return {};
}

float frameLongSide(CGSize content, unsigned orientation) { return isLandscape(orientation) ? content.width : content.height; }

FrameRGB frameColor(int color)
{
    switch (color) {
    case 0:
        return {0.2f, 0, 0};
    case 1:
        return {0.5f, 0.5f, 0};
    case 2:
        return {0.8f, 0.4f, 0.4f};
    default:
        return {0, 0, 0};
    }
}

LetterLayout letterLayout(CGSize picture, CGSize content, CGRect pageRect, unsigned orientation, int resolution)
{
    const float x0 = pageRect.origin.x, y0 = pageRect.origin.y, pw = pageRect.size.width, ph = pageRect.size.height;
    const float W = picture.width, H = picture.height;
    LetterLayout l;
    l.lineWidth = float(resolution) * 0.0016667f + 0.72f;
    l.spacing = orientation == 0 ? content.height / 20 : orientation == 1 ? content.width / 20 : 0;
    const float o = l.spacing;
    if (!isLandscape(orientation)) {
        const CGSize s = W < H ? shrinkInSteps(picture, ph / 2, false, pw, ph / 2) : shrinkInSteps(picture, pw, true, pw, ph / 2);
        // With y up, the photo stands on the page's middle and fills towards the top, while the
        // lines sit one, two and three spacings above y = 0. Content 1000 high puts them at 50,
        // 100 and 150.
        l.photo = CGRectMake(x0 + (pw - s.width) / 2, y0 + ph / 2, s.width, s.height);
        l.lines = {{x0, x0 + pw, o}, {x0, x0 + pw, 2 * o}, {x0, x0 + pw, 3 * o}};
    } else {
        const CGSize s = W > H ? shrinkInSteps(picture, pw / 2, true, pw / 2, ph) : shrinkInSteps(picture, ph, false, pw / 2, ph);
        l.photo = CGRectMake(x0 + pw / 4 - s.width / 2, y0 + ph / 2 - s.height / 2, s.width, s.height);
        // The lines take the right half and start level with the photo's lower edge. Taking x0 off
        // the end keeps them on the page: content 1000 wide with x0 = 10 and pw = 980 runs from
        // 510 to 510 + 490 - 10 = 990, the page's right edge.
        const float start = x0 + content.width / 2, end = start + pw / 2 - x0, y = l.photo.origin.y;
        l.lines = {{start, end, y}, {start, end, y + o}, {start, end, y + 2 * o}};
    }
    if (CGRectIsEmpty(l.photo))
        l.photo = CGRectZero;
    return l;
}

CGRect framedPhotoRect(CGSize picture, CGSize content, unsigned orientation, float margin, float step)
{
    const float W = picture.width, H = picture.height;
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // sizes, before W and H are divided by.
    if (!(W > 0) || !(H > 0))
        return CGRectZero;
    const float maxW = content.width - margin, maxH = content.height - margin;
    CGSize s;
    // A square picture counts as lying across the page and takes the short side. In portrait, an
    // 800 x 600 picture on 1000 x 1500 content with margin 100 becomes 900 x 675, centred at (50,
    // 412.5).
    if (!isLandscape(orientation))
        s = W < H ? shrinkInSteps(picture, maxH, false, maxW, maxH, step) : CGSize{maxW, H * maxW / W};
    else
        s = W > H ? shrinkInSteps(picture, maxW, true, maxW, maxH, step) : CGSize{W * maxH / H, maxH};
    // A margin larger than the page makes the sides negative; that ends here as the zero
    // rectangle.
    if (!(s.width > 0) || !(s.height > 0))
        return CGRectZero;
    return centred(s, content);
}

StarFrame starFrameLayout(CGSize picture, CGSize content, unsigned orientation, bool mat, int resolution)
{
    StarFrame f;
    const float h = (isLandscape(orientation) ? content.height : content.width) / 15;
    const float t = 0.4f * h;
    f.radius = t;
    f.lineWidth = float(resolution) * 0.01f;
    // The margin is twice what `outer` adds on each side, so the band still fits the page. A short
    // side of 1500 gives t = 40: with a mat the margin is 320 and the band reaches 160 beyond the
    // photo. Without one, growing by 2t and insetting by 2t makes `white` the photo itself.
    f.photo = framedPhotoRect(picture, content, orientation, mat ? 8 * t : 4 * t, t);
    f.outer = grown(f.photo, mat ? 4 * t : 2 * t);
    f.white = CGRectInset(f.outer, 2 * t, 2 * t);
    return f;
}

std::vector<Star> starCentres(CGRect white, float t)
{
    std::vector<Star> stars;
    if (!(t >= 0.5f))
        return stars;
    const float x = white.origin.x, y = white.origin.y, w = white.size.width, h = white.size.height;
    // The counts bound the loops even where adding 2t no longer changes a large float coordinate,
    // and the 1e5 cap keeps the conversion to int in range.
    const int alongY = int(std::min(h / (2 * t), 1e5f)) + 2, alongX = int(std::min(w / (2 * t), 1e5f)) + 2;
    int n = 0, color = 0;
    // Each side starts at one corner and leaves the next corner to the following side, so no
    // corner gets two stars. For a white square of 80 at the origin and t = 10, this side has
    // centres at y = -10, 10, 30, 50 and 70.
    for (float cy = y - t; cy <= y + h && n < alongY; cy += 2 * t, ++n)
        stars.push_back({{x - t, cy}, color++ % 6});
    n = 0, color = 1;
    for (float cx = x + t; cx <= x + w && n < alongX; cx += 2 * t, ++n)
        stars.push_back({{cx, y - t}, color++ % 6});
    n = 0, color = 0;
    for (float cy = y + h + t; cy >= y && n < alongY; cy -= 2 * t, ++n)
        stars.push_back({{x + w + t, cy}, color++ % 6});
    n = 0, color = 1;
    for (float cx = x + w - t; cx >= x && n < alongX; cx -= 2 * t, ++n)
        stars.push_back({{cx, y + h + t}, color++ % 6});
    return stars;
}

FrameRGB starColor(int color)
{
    static const FrameRGB colors[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0.3f, 0.3f}, {1, 0, 1}, {0, 1, 1}};
    // The second modulo brings negative numbers into range: -1 gives 5.
    return colors[((color % 6) + 6) % 6];
}

float colorFrameRingStep(float longSide, int resolution)
{
    const float points = roundTo(toPoints(longSide / 500, resolution), 0.01f);
    // The small addend stops an exact multiple of 0.24 from losing a step to float rounding. A
    // long side of 3300 at 300 dpi is 6.6 pixels, or 1.58 points, which goes down to 1.44 points,
    // 6 pixels.
    const float whole = std::floor(points / 0.24f + 1e-4f) * 0.24f;
    return std::max(1.0f, toPixels(whole, resolution));
}

float colorFrameAlphaStep(float ringStep, float bandWidth, int resolution)
{
    const float band = roundTo(toPoints(bandWidth, resolution), 0.1f);
    // Ring step 6 and band 165 at 300 dpi are 1.44 and 39.6 points, giving 0.04. A band that
    // rounds to nothing gives 0 instead of a division by zero.
    return band > 0 ? roundTo(toPoints(ringStep, resolution) / band, 0.01f) : 0;
}

ColorFrame colorFrameLayout(CGSize picture, CGSize content, unsigned orientation, bool mat, int resolution)
{
    ColorFrame f;
    const float D = frameLongSide(content, orientation);
    const float h = D / 20;
    f.bandWidth = h;
    f.photo = framedPhotoRect(picture, content, orientation, mat ? 4 * h : 2 * h, h);
    f.band = grown(f.photo, mat ? 2 * h : h);
    f.ringStep = colorFrameRingStep(D, resolution);
    f.alphaStep = colorFrameAlphaStep(f.ringStep, h, resolution);
    f.turn = toPixels(roundTo(toPoints(D / 40, resolution), 0.01f), resolution);
    // With a mat the last ring stays outside it; without, the photo covers the overlap.
    const float across = h / f.ringStep;
    // With h = 165 and a ring step of 6, `across` is 27.5: 27 rings with a mat, 28 without. The
    // small offsets keep a whole quotient whole.
    f.rings = h > 0 ? int(mat ? std::floor(across + 1e-4f) : std::ceil(across - 1e-4f)) : 0;
    f.innerRings = h > 0 ? int(std::floor(across + 1e-4f)) : 0;
    return f;
}

CGRect colorFrameRing(const ColorFrame &f, int i)
{
    const float inset = float(i) * f.ringStep;
    return CGRectInset(f.band, inset, inset);
}

float colorFrameRingAlpha(const ColorFrame &f, int i)
{
    // Rings starting before the turn fade out; the rest fade back in.
    const int outer = std::max(1, int(std::ceil((f.bandWidth - f.turn) / f.ringStep - 1e-4f)));
    // The index is mirrored about ring outer - 1, the faintest. With band 165, turn 82.5, ring
    // step 6 and alpha step 0.04, `outer` is 14: ring 13 has 0.48, ring 14 mirrors ring 12 at
    // 0.52, and ring 26 is back at 1. Later rings would pass 1, hence the clamp.
    const float a = i < outer ? 1 - float(i) * f.alphaStep : 1 - float(2 * (outer - 1) - i) * f.alphaStep;
    return std::clamp(a, 0.0f, 1.0f);
}

CGRect colorFrameInnerRing(const ColorFrame &f, int i)
{
    const float inset = float(i) * f.ringStep;
    return CGRectInset(f.photo, inset, inset);
}

float colorFrameInnerAlpha(const ColorFrame &f, int i) { return std::clamp(1 - float(i) * f.alphaStep, 0.0f, 1.0f); }

HandleFrame handleFrameLayout(CGSize picture, CGSize content, unsigned orientation, bool mat)
{
    HandleFrame f;
    const float D = frameLongSide(content, orientation);
    const float e = D / 20;
    f.bandWidth = e;
    f.ringWidth = D / 100;
    f.photo = framedPhotoRect(picture, content, orientation, mat ? 4 * e : 2 * e, e);
    f.band = grown(f.photo, mat ? 2 * e : e);
    // With a mat the rings stop e outside the photo; without, they run until
    // a ring would start more than one ring inside the photo's edge.
    if (f.ringWidth > 0) {
        // The quotient is five for any page size, as both widths are fractions of D; the addend
        // guards the floor. With D = 3000 a frame without a mat has 7 rings, the last starting 180
        // inside the band's edge, 30 inside the photo.
        const int across = int(std::floor(e / f.ringWidth + 1e-4f));
        f.rings = mat ? across : across + 2;
    }
    return f;
}

CGRect handleFrameRing(const HandleFrame &f, int i)
{
    const float inset = float(i) * f.ringWidth;
    return CGRectInset(f.band, inset, inset);
}

// Neighbouring trapezoids share their slanted corner edge, so the four cover the strip around the
// rectangle without gap or overlap.
Bevel bevelOutside(CGRect r, float d)
{
    const float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    return {{{{x - d, y - d}, {x + w + d, y - d}, {x + w, y}, {x, y}},
             {{x + w, y}, {x + w + d, y - d}, {x + w + d, y + h + d}, {x + w, y + h}},
             {{x, y + h}, {x + w, y + h}, {x + w + d, y + h + d}, {x - d, y + h + d}},
             {{x - d, y - d}, {x, y}, {x, y + h}, {x - d, y + h + d}}}};
}

// The depth has to stay within half the shorter side, or the inner corners cross over.
Bevel bevelInside(CGRect r, float f)
{
    const float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    return {{{{x, y}, {x + w, y}, {x + w - f, y + f}, {x + f, y + f}},
             {{x + w, y}, {x + w, y + h}, {x + w - f, y + h - f}, {x + w - f, y + f}},
             {{x, y + h}, {x + w, y + h}, {x + w - f, y + h - f}, {x + f, y + h - f}},
             {{x, y}, {x, y + h}, {x + f, y + h - f}, {x + f, y + f}}}};
}

BevelColors bevelColors(int color, bool mode)
{
    FrameRGB firstNo, firstYes;
    float alpha = 0.8f;
    switch (color) {
    case 0:
        firstNo = {0.3f, 0, 0}, firstYes = {0.2f, 0, 0};
        break;
    case 1:
        firstNo = {0.7f, 0.7f, 0}, firstYes = {0.5f, 0.5f, 0};
        break;
    case 2:
        firstNo = {0.6f, 0.2f, 0.2f}, firstYes = {0.8f, 0.3f, 0.3f};
        break;
    default:
        firstNo = {0.3f, 0.3f, 0.3f}, firstYes = {0.1f, 0.1f, 0.1f}, alpha = 0.6f;
        break;
    }
    // Mode NO: the first bands take the first column; YES swaps the two.
    return mode ? BevelColors{firstYes, firstNo, alpha} : BevelColors{firstNo, firstYes, alpha};
}

} // namespace tw
