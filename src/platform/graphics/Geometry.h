/*
 * Supplies the value types and pure functions that the drawing code uses for geometry, with no
 * state shared between calls. Most rectangle functions first pass their argument through
 * CGRectStandardize, so a negative size describes the same area as its positive form;
 * CGRectIsEmpty and CGRectOffset work on the fields as given. Transforms are built by the Make
 * functions and joined by CGAffineTransformConcat, on which the translate, scale and rotate
 * helpers rest. The last functions carry values to and from Qt's types, narrowing to float on the
 * way back.
 */
#pragma once
// Points, sizes, rectangles and affine transforms of 32-bit floats, with the
// phone platform's rules: a rectangle may have a negative size (it is
// normalised where the rules say so), containment is half-open, a transform
// maps (x, y) to (a x + c y + tx, b x + d y + ty).
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace tw {

struct CGPoint {
    float x = 0, y = 0;
    friend bool operator==(const CGPoint &, const CGPoint &) = default;
};

struct CGSize {
    float width = 0, height = 0;
    friend bool operator==(const CGSize &, const CGSize &) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    // Compares the stored fields exactly: x 10 with width -4 and x 6 with width 4 cover the same
    // span but are not equal.
    friend bool operator==(const CGRect &, const CGRect &) = default;
};

struct CGAffineTransform {
    // The defaults form the identity, which CGAffineTransformIdentity relies on.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const CGAffineTransform &, const CGAffineTransform &) = default;
};

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};
inline constexpr CGAffineTransform CGAffineTransformIdentity{};

inline CGPoint CGPointMake(float x, float y) { return {x, y}; }
inline CGSize CGSizeMake(float w, float h) { return {w, h}; }
inline CGRect CGRectMake(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

inline CGRect CGRectStandardize(CGRect r)
{
    if (r.size.width < 0) {
        // The origin must move while the width is still negative: x 10, width -4 becomes x 6,
        // width 4.
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}
inline float CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
inline float CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
inline float CGRectGetMaxX(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width;
}
inline float CGRectGetMaxY(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height;
}
inline float CGRectGetMidX(CGRect r) { return (CGRectGetMinX(r) + CGRectGetMaxX(r)) / 2; }
inline float CGRectGetMidY(CGRect r) { return (CGRectGetMinY(r) + CGRectGetMaxY(r)) / 2; }
// Looks for a side of exactly zero, so a rectangle with a negative size does not count as empty.
inline bool CGRectIsEmpty(CGRect r) { return r.size.width == 0 || r.size.height == 0; }

// Half-open: the minimum edges belong to the rectangle, the maximum edges do not.
inline bool CGRectContainsPoint(CGRect r, CGPoint p)
{
    r = CGRectStandardize(r);
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

inline CGRect CGRectInset(CGRect r, float dx, float dy)
{
    // Normalising first makes a positive dx move both edges inward: x 0, width 10 inset by 2 gives
    // x 2, width 6. A negative dx grows the rectangle.
    r = CGRectStandardize(r);
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

inline CGRect CGRectOffset(CGRect r, float dx, float dy)
{
    // Only the origin moves, so a negative size keeps its sign.
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

// The overlap of two rectangles; CGRectZero when they do not overlap.
inline CGRect CGRectIntersection(CGRect a, CGRect b)
{
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    float x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    float x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Rectangles that merely share an edge do not overlap: spans 0 to 10 and 10 to 20 give x0 = x1
    // = 10.
    if (x1 <= x0 || y1 <= y0)
        return CGRectZero;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

inline CGAffineTransform CGAffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    return {a, b, c, d, tx, ty};
}
inline CGAffineTransform CGAffineTransformMakeTranslation(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }
inline CGAffineTransform CGAffineTransformMakeScale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
inline CGAffineTransform CGAffineTransformMakeRotation(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

// t1 then t2.
inline CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2)
{
    // Order matters: scaling by 2 and then moving by 10 gives tx 10, while moving first gives tx
    // 20.
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
// The translation, scale or rotation applied before t.
inline CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, float tx, float ty)
{
    // The move goes first, so it is measured in t's own units: under a scale of 2, a move of 5
    // adds 10 to tx.
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
inline CGAffineTransform CGAffineTransformScale(CGAffineTransform t, float sx, float sy)
{
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, float angle)
{
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}
inline CGAffineTransform CGAffineTransformInvert(CGAffineTransform t)
{
    float det = t.a * t.d - t.b * t.c;
    // A transform that flattens the plane has no inverse; it comes back unchanged, with no other
    // sign of failure.
    if (det == 0)
        return t;
    // For scale 2 and tx 10, det is 4, a becomes 0.5 and tx becomes -5, so 3 maps to 16 and back
    // to 3.
    return {t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det, (t.b * t.tx - t.a * t.ty) / det};
}

inline CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t)
{
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// The smallest upright rectangle holding the four transformed corners.
inline CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t)
{
    r = CGRectStandardize(r);
    const CGPoint corners[4] = {CGPointApplyAffineTransform(r.origin, t),
                                CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y}, t),
                                CGPointApplyAffineTransform({r.origin.x, r.origin.y + r.size.height}, t),
                                CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y + r.size.height}, t)};
    // Starting from a real corner, not zero, keeps the origin out of the bounds.
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const CGPoint &p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Conversions to Qt (same row-vector convention as QTransform).
inline QTransform toQTransform(CGAffineTransform t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }
inline CGAffineTransform fromQTransform(const QTransform &q)
{
    // Only the affine part is taken; a perspective part of q would be dropped.
    return {float(q.m11()), float(q.m12()), float(q.m21()), float(q.m22()), float(q.dx()), float(q.dy())};
}
inline QRectF toQRectF(CGRect r)
{
    r = CGRectStandardize(r);
    return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}
// A negative width or height passes through unnormalised, unlike in toQRectF.
inline CGRect fromQRectF(const QRectF &r) { return CGRectMake(float(r.x()), float(r.y()), float(r.width()), float(r.height())); }

} // namespace tw
