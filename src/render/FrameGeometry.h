#pragma once
// The decorated one-photo layouts' arithmetic (letter page, star frame,
// colour and handle frames), as plain functions of the page and the
// picture, in device pixels at the job's resolution, y up. The drawing code
// only draws what these answer.
#include "platform/graphics/Geometry.h"

#include <vector>

namespace tw {

// What each of formats 2 to 20 draws: a letter page with or without lines,
// a star frame, or a colour or handle frame in a frame colour, with or
// without a mat; format 6 alone has the colour frame's inner fade.
enum class FrameKind { None, Letter, Star, Color, Handle };
struct FrameStyle {
    FrameKind kind = FrameKind::None;
    bool lines = false; // letter
    bool mat = false;
    int color = 0; // colour and handle frames
    bool inFrame = false;
    friend bool operator==(const FrameStyle &, const FrameStyle &) = default;
};
FrameStyle frameStyleForFormat(unsigned format);

// The longer page side in the page's orientation: the content's height in
// portrait (orientation 0), its width otherwise.
float frameLongSide(CGSize content, unsigned orientation);

// An RGB colour, 0 to 1.
struct FrameRGB {
    float r = 0, g = 0, b = 0;
    friend bool operator==(const FrameRGB &, const FrameRGB &) = default;
};
// The frame colours 0 to 3; any other number is black (3).
FrameRGB frameColor(int color);

// Letter page: the photo and the three writing lines (from x0 to x1 at y).
struct LetterLayout {
    CGRect photo;
    float spacing = 0; // one twentieth of the page across the lines
    struct Line {
        float x0, x1, y;
    };
    std::vector<Line> lines;
    float lineWidth = 0;
};
LetterLayout letterLayout(CGSize picture, CGSize content, CGRect pageRect, unsigned orientation, int resolution);

// Fits a picture inside the page less a margin on both axes: a picture whose
// long side lies along the page's long side shrinks in steps of `step` from
// the page's long side less the margin; any other takes the page's short
// side less the margin. Centred on the page. Zero without a picture.
CGRect framedPhotoRect(CGSize picture, CGSize content, unsigned orientation, float margin, float step);

// Star frame.
struct StarFrame {
    float radius = 0; // t
    CGRect photo;
    CGRect outer; // the yellow band's outer edge
    CGRect white; // filled white inside the band: the mat, or the photo itself
    float lineWidth = 0;
};
StarFrame starFrameLayout(CGSize picture, CGSize content, unsigned orientation, bool mat, int resolution);

struct Star {
    CGPoint centre;
    int color; // 0 red, 1 green, 2 blue, 3 rose, 4 magenta, 5 cyan
};
// The stars around the white rectangle, 2t apart, their centres t outside
// it: up the left side, along the bottom, down the right side, along the
// top. No stars below half a device pixel; each row holds at most as many
// as its side has room for.
std::vector<Star> starCentres(CGRect white, float radius);
FrameRGB starColor(int color);

// Colour frame: the band of concentric rings around the photo.
struct ColorFrame {
    float bandWidth = 0; // h = D / 20
    CGRect photo;
    CGRect band; // the band's outer edge
    float ringStep = 0; // s, also the rings' line width
    float alphaStep = 0; // p
    float turn = 0; // the alpha turns this far before the band's inner edge
    int rings = 0; // rings across the band (down to the mat or the photo)
    int innerRings = 0; // the inner fade's rings inside the photo
};
ColorFrame colorFrameLayout(CGSize picture, CGSize content, unsigned orientation, bool mat, int resolution);
// s: D / 500 in points, rounded to 0.01 pt, down to a multiple of 0.24 pt,
// back in device pixels; never below one device pixel.
float colorFrameRingStep(float longSide, int resolution);
// p: the ring step over the band width (h in points rounded to 0.1 pt), rounded to 0.01.
float colorFrameAlphaStep(float ringStep, float bandWidth, int resolution);
// Ring i's outer edge (i from 0 at the band's outer edge): the ring is the
// strip of width s inside it, just inside the previous ring.
CGRect colorFrameRing(const ColorFrame &f, int i);
// Ring i's alpha: down by p a ring in the band's outer part, up again after the turn.
float colorFrameRingAlpha(const ColorFrame &f, int i);
// The inner fade's ring i (its outer edge, inside the photo) and its alpha.
CGRect colorFrameInnerRing(const ColorFrame &f, int i);
float colorFrameInnerAlpha(const ColorFrame &f, int i);

// Handle frame: raised and sunken rings of width D / 100.
struct HandleFrame {
    float bandWidth = 0; // e = D / 20
    CGRect photo;
    CGRect band; // the band's outer edge
    float ringWidth = 0; // D / 100
    int rings = 0;
};
HandleFrame handleFrameLayout(CGSize picture, CGSize content, unsigned orientation, bool mat);
// Ring i's outer rectangle; its bevel is ringWidth deep. Mode YES for even rings.
CGRect handleFrameRing(const HandleFrame &f, int i);

// The four trapezoids of a bevel, each four corners: along y, along x + w,
// along y + h, along x. Outside: `depth` beyond the rectangle; inside:
// between the rectangle and the one `depth` inside it.
struct Bevel {
    CGPoint bands[4][4];
};
Bevel bevelOutside(CGRect r, float depth);
Bevel bevelInside(CGRect r, float depth);

// The inside bevel's two colours (bands along y and x + w, then along y + h
// and x) and their alpha, for a frame colour and mode; a colour outside 0
// to 3 takes the row of 3.
struct BevelColors {
    FrameRGB first, second;
    float alpha = 0;
};
BevelColors bevelColors(int color, bool mode);

} // namespace tw
