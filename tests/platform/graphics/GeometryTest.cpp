/*
 * Checks the rectangle and affine transform functions against results worked out by hand.
 * Rectangles come back with positive sizes and their smallest corner as origin, and transforms are
 * multiplied so that the first one given acts first. Whole-number results are compared exactly,
 * the inverse only within a small tolerance.
 */
#include "platform/graphics/Geometry.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(Geometry, ContainsPointIsHalfOpen)
{
    const CGRect r = CGRectMake(10, 20, 5, 4);
    EXPECT_TRUE(CGRectContainsPoint(r, {10, 20}));
    EXPECT_TRUE(CGRectContainsPoint(r, {14.9f, 23.9f}));
    EXPECT_FALSE(CGRectContainsPoint(r, {15, 22}));
    EXPECT_FALSE(CGRectContainsPoint(r, {12, 24}));
    EXPECT_FALSE(CGRectContainsPoint(r, {9.99f, 22}));
    // A negative size is read as the same area.
    EXPECT_TRUE(CGRectContainsPoint(CGRectMake(15, 24, -5, -4), {10, 20}));
    // An empty rectangle holds no point, not even its own origin.
    EXPECT_FALSE(CGRectContainsPoint(CGRectZero, {0, 0}));
}

TEST(Geometry, ApplyTransformGivesTheNormalisedBoundingBox)
{
    const CGRect r = CGRectMake(1, 2, 10, 20);
    // Scaling by -1 takes y 2..22 to -22..-2, and the box starts at the smaller end.
    EXPECT_EQ(CGRectApplyAffineTransform(r, CGAffineTransformMakeScale(1, -1)), CGRectMake(1, -22, 10, 20));
    // A quarter turn: (x, y) -> (-y, x).
    const CGAffineTransform quarter = CGAffineTransformMake(0, 1, -1, 0, 0, 0);
    // The corners land in x -22..-2 and y 1..11, so width and height change places.
    EXPECT_EQ(CGRectApplyAffineTransform(r, quarter), CGRectMake(-22, 1, 20, 10));
    const CGRect t = CGRectApplyAffineTransform(r, CGAffineTransformMakeTranslation(5, -7));
    EXPECT_EQ(t, CGRectMake(6, -5, 10, 20));
}

TEST(Geometry, ConcatAppliesTheFirstTransformFirst)
{
    const CGAffineTransform t =
        CGAffineTransformConcat(CGAffineTransformMakeTranslation(10, 0), CGAffineTransformMakeScale(2, 3));
    // (1, 1) moves to (11, 1) and then scales to (22, 3); the other order would give (12, 3).
    const CGPoint p = CGPointApplyAffineTransform({1, 1}, t);
    EXPECT_FLOAT_EQ(p.x, 22);
    EXPECT_FLOAT_EQ(p.y, 3);
    // translate-then-scale on a transform acts on points before it.
    const CGAffineTransform u = CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 3), 10, 0);
    EXPECT_EQ(CGPointApplyAffineTransform({1, 1}, u), CGPointApplyAffineTransform({1, 1}, t));
    const CGAffineTransform inv = CGAffineTransformInvert(t);
    const CGPoint back = CGPointApplyAffineTransform(p, inv);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
}

TEST(Geometry, IntersectionAndInset)
{
    EXPECT_EQ(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10)), CGRectMake(5, 5, 5, 5));
    // Sharing only the edge x = 10 counts as no overlap.
    EXPECT_EQ(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10)), CGRectZero);
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 10), 2, 3), CGRectMake(2, 3, 6, 4));
}
