// The frames' and cards' arithmetic, by table.
#include "render/CardGeometry.h"
#include "render/FrameGeometry.h"
#include "render/PageLayout.h"

#include <gtest/gtest.h>

#include <set>

using namespace tw;

namespace {

const CGSize kA4Portrait{2360, 3388}, kA4Landscape{3388, 2360};
const CGRect kA4PortraitPage{{70, 70}, {2220, 3248}}, kA4LandscapePage{{70, 70}, {3248, 2220}};
const CGSize kWide{400, 300}, kTall{300, 400}, kSquare{500, 500};

void expectRect(CGRect r, float x, float y, float w, float h)
{
    EXPECT_NEAR(r.origin.x, x, 0.01);
    EXPECT_NEAR(r.origin.y, y, 0.01);
    EXPECT_NEAR(r.size.width, w, 0.01);
    EXPECT_NEAR(r.size.height, h, 0.01);
}

} // namespace

TEST(FrameGeometry, FormatTable)
{
    using K = FrameKind;
    struct Case {
        unsigned format;
        FrameStyle style;
    };
    const Case cases[] = {
        {2, {K::Letter, true}},
        {3, {K::Letter, false}},
        {4, {K::Star, false, true}},
        {5, {K::Star, false, false}},
        {6, {K::Color, false, false, 3, true}},
        {7, {K::Color, false, true, 2}},
        {8, {K::Color, false, false, 2}},
        {9, {K::Color, false, true, 1}},
        {10, {K::Color, false, false, 1}},
        {11, {K::Color, false, true, 0}},
        {12, {K::Color, false, false, 0}},
        {13, {K::Handle, false, true, 2}},
        {14, {K::Handle, false, false, 2}},
        {15, {K::Handle, false, true, 1}},
        {16, {K::Handle, false, false, 1}},
        {17, {K::Handle, false, true, 0}},
        {18, {K::Handle, false, false, 0}},
        {19, {K::Handle, false, true, 3}},
        {20, {K::Handle, false, false, 3}},
        {0, {}},
        {21, {}},
        {500, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frameStyleForFormat(c.format), c.style) << "format " << c.format;
    // Colour frames never take black, and only format 6 fades inside the photo.
    for (unsigned f = 7; f <= 12; ++f)
        EXPECT_NE(frameStyleForFormat(f).color, 3);
    for (unsigned f = 2; f <= 20; ++f)
        EXPECT_EQ(frameStyleForFormat(f).inFrame, f == 6);
}

TEST(FrameGeometry, ColoursOutsideTheTablesAreBlack)
{
    EXPECT_EQ(frameColor(2), (FrameRGB{0.8f, 0.4f, 0.4f}));
    EXPECT_EQ(frameColor(3), (FrameRGB{0, 0, 0}));
    EXPECT_EQ(frameColor(-1), (FrameRGB{0, 0, 0}));
    EXPECT_EQ(frameColor(4), (FrameRGB{0, 0, 0}));
    EXPECT_EQ(bevelColors(2, false).first, (FrameRGB{0.6f, 0.2f, 0.2f}));
    EXPECT_EQ(bevelColors(2, true).first, (FrameRGB{0.8f, 0.3f, 0.3f}));
    EXPECT_EQ(bevelColors(2, true).second, (FrameRGB{0.6f, 0.2f, 0.2f}));
    EXPECT_FLOAT_EQ(bevelColors(0, true).alpha, 0.8f);
    EXPECT_EQ(bevelColors(9, false).first, (FrameRGB{0.3f, 0.3f, 0.3f}));
    EXPECT_FLOAT_EQ(bevelColors(9, false).alpha, 0.6f);
}

TEST(FrameGeometry, LetterLinesPortraitAndLandscape)
{
    // Portrait: the photo stands on the middle line, the lines at one, two
    // and three twentieths of the page height across pageRect.
    const LetterLayout p = letterLayout(kWide, kA4Portrait, kA4PortraitPage, 0, 300);
    expectRect(p.photo, 97.5f, 1694, 2165, 1623.75f);
    ASSERT_EQ(p.lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(p.lines[i].y, 169.4f * float(i + 1));
        EXPECT_FLOAT_EQ(p.lines[i].x0, 70);
        EXPECT_FLOAT_EQ(p.lines[i].x1, 2290);
    }
    EXPECT_NEAR(p.lineWidth, 1.22, 0.001);
    // Landscape: the photo centred in the left half; the lines start at its
    // lower edge in the right half.
    const LetterLayout l = letterLayout(kWide, kA4Landscape, kA4LandscapePage, 1, 300);
    expectRect(l.photo, 70, 571, 1624, 1218);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(l.lines[i].y, 571 + 169.4f * float(i));
        EXPECT_FLOAT_EQ(l.lines[i].x0, 1764);
        EXPECT_FLOAT_EQ(l.lines[i].x1, 3318);
    }
    // A tall photo on a portrait page shrinks from half the page's height.
    const LetterLayout t = letterLayout(kTall, kA4Portrait, kA4PortraitPage, 0, 300);
    expectRect(t.photo, 70 + (2220 - 1218) / 2.0f, 1694, 1218, 1624);
}

TEST(FrameGeometry, StarFrameBandAndMat)
{
    const float t = 0.4f * 2360 / 15;
    for (bool mat : {true, false}) {
        SCOPED_TRACE(mat ? "mat" : "no mat");
        const StarFrame f = starFrameLayout(kWide, kA4Portrait, 0, mat, 300);
        EXPECT_FLOAT_EQ(f.radius, t);
        const float u = (mat ? 8 : 4) * t;
        EXPECT_NEAR(f.photo.size.width, 2360 - u, 0.01);
        EXPECT_NEAR(f.photo.origin.x, u / 2, 0.01);
        EXPECT_NEAR(f.outer.origin.x, f.photo.origin.x - (mat ? 4 : 2) * t, 0.01);
        if (mat)
            expectRect(f.white, f.photo.origin.x - 2 * t, f.photo.origin.y - 2 * t, f.photo.size.width + 4 * t,
                       f.photo.size.height + 4 * t);
        else // no white between the yellow band and the photo
            EXPECT_EQ(f.white, f.photo);
    }
    // A tall photo shrinks in steps of t until the margins fit.
    const StarFrame tall = starFrameLayout(kTall, kA4Portrait, 0, true, 300);
    EXPECT_LE(tall.photo.size.width + 8 * t, 2360);
    EXPECT_GT(tall.photo.size.width + t * 0.75f + 8 * t, 2360);
}

TEST(FrameGeometry, StarCentresAndColours)
{
    const CGRect white = CGRectMake(100, 200, 40, 20);
    const std::vector<Star> stars = starCentres(white, 5);
    // Left side up from (x - t, y - t); bottom from (x + t, y - t); right
    // side down from (x + w + t, y + h + t); top from (x + w - t, y + h + t).
    const std::vector<std::pair<CGPoint, int>> expected = {
        {{95, 195}, 0},  {{95, 205}, 1},  {{95, 215}, 2}, // left
        {{105, 195}, 1}, {{115, 195}, 2}, {{125, 195}, 3}, {{135, 195}, 4}, // bottom
        {{145, 225}, 0}, {{145, 215}, 1}, {{145, 205}, 2}, // right
        {{135, 225}, 1}, {{125, 225}, 2}, {{115, 225}, 3}, {{105, 225}, 4}, // top
    };
    ASSERT_EQ(stars.size(), expected.size());
    for (size_t i = 0; i < stars.size(); ++i) {
        EXPECT_EQ(stars[i].centre, expected[i].first) << i;
        EXPECT_EQ(stars[i].color, expected[i].second) << i;
    }
    EXPECT_EQ(starColor(3), (FrameRGB{1, 0.3f, 0.3f}));
    EXPECT_EQ(starColor(11), (FrameRGB{0, 1, 1}));
    // Stars below half a pixel are not drawn; a step lost to rounding cannot loop.
    EXPECT_TRUE(starCentres(white, 0.1f).empty());
    EXPECT_LE(starCentres(CGRectMake(1e8f, 1e8f, 1e8f, 1e8f), 1).size(), 4 * 100002u);
}

TEST(FrameGeometry, ColourFrameRingStep)
{
    struct Case {
        const char *page;
        float longSide;
        int resolution;
        float ringStep;
    };
    const Case cases[] = {
        {"A4", 3388, 300, 6}, // 6.776 px = 1.63 pt -> 1.44 pt
        {"A4", 6776, 600, 12}, {"A7", 1120, 300, 2}, // 2.24 px = 0.54 pt -> 0.48 pt
        {"A7", 2240, 600, 4},  {"tiny", 300, 300, 1}, // 0.14 pt would be no step at all: one pixel
        {"empty", 0, 300, 1},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(colorFrameRingStep(c.longSide, c.resolution), c.ringStep, 1e-4) << c.page << " at " << c.resolution;
    // p: 1.44 pt over 40.7 pt.
    EXPECT_FLOAT_EQ(colorFrameAlphaStep(6, 169.4f, 300), 0.04f);
    EXPECT_FLOAT_EQ(colorFrameAlphaStep(6, 0, 300), 0);
}

TEST(FrameGeometry, ColourFrameRings)
{
    for (bool mat : {true, false}) {
        SCOPED_TRACE(mat ? "mat" : "no mat");
        const ColorFrame f = colorFrameLayout(kWide, kA4Portrait, 0, mat, 300);
        const float h = 3388 / 20.0f;
        EXPECT_FLOAT_EQ(f.bandWidth, h);
        EXPECT_NEAR(f.photo.size.width, 2360 - (mat ? 4 : 2) * h, 0.01);
        EXPECT_NEAR(f.band.origin.x, f.photo.origin.x - (mat ? 2 : 1) * h, 0.01);
        EXPECT_EQ(f.rings, mat ? 28 : 29); // 169.4 / 6
        EXPECT_EQ(f.innerRings, 28);
        // The first ring lies along the band's outer edge, each next one s inside.
        EXPECT_EQ(colorFrameRing(f, 0), f.band);
        expectRect(colorFrameRing(f, 2), f.band.origin.x + 12, f.band.origin.y + 12, f.band.size.width - 24,
                   f.band.size.height - 24);
        // With a mat the rings stay out of the mat, h wide.
        if (mat) {
            EXPECT_LE(f.rings * f.ringStep, h);
        }
        EXPECT_FLOAT_EQ(colorFrameRingAlpha(f, 0), 1);
        EXPECT_FLOAT_EQ(colorFrameRingAlpha(f, 1), 0.96f);
        // The turn, 84.7 pt-rounded pixels before the inner edge: 15 rings fade out, then back in.
        EXPECT_NEAR(colorFrameRingAlpha(f, 14), 0.44f, 1e-5);
        EXPECT_NEAR(colorFrameRingAlpha(f, 15), 0.48f, 1e-5);
        EXPECT_NEAR(colorFrameInnerAlpha(f, 2), 0.92f, 1e-5);
    }
}

TEST(FrameGeometry, HandleFrameRings)
{
    const HandleFrame mat = handleFrameLayout(kWide, kA4Portrait, 0, true);
    const HandleFrame bare = handleFrameLayout(kWide, kA4Portrait, 0, false);
    EXPECT_FLOAT_EQ(mat.ringWidth, 33.88f);
    EXPECT_EQ(mat.rings, 5); // down to e outside the photo
    EXPECT_EQ(bare.rings, 7); // until a ring would start past one ring inside the photo
    const CGRect last = handleFrameRing(bare, bare.rings - 1);
    EXPECT_NEAR(last.origin.x, bare.photo.origin.x + bare.ringWidth, 0.01);
    EXPECT_NEAR(handleFrameRing(mat, mat.rings).origin.x, mat.photo.origin.x - mat.bandWidth, 0.01);
}

TEST(FrameGeometry, Bevels)
{
    const Bevel out = bevelOutside(CGRectMake(10, 20, 100, 50), 5);
    EXPECT_EQ(out.bands[0][0], (CGPoint{5, 15}));
    EXPECT_EQ(out.bands[0][1], (CGPoint{115, 15}));
    EXPECT_EQ(out.bands[0][2], (CGPoint{110, 20}));
    EXPECT_EQ(out.bands[0][3], (CGPoint{10, 20}));
    EXPECT_EQ(out.bands[2][2], (CGPoint{115, 75}));
    const Bevel in = bevelInside(CGRectMake(10, 20, 100, 50), 5);
    EXPECT_EQ(in.bands[0][2], (CGPoint{105, 25}));
    EXPECT_EQ(in.bands[3][3], (CGPoint{15, 25}));
}

TEST(FrameGeometry, DegeneratePicturesAndPagesEnd)
{
    // Shrinking in steps ends when the step or the picture has no size.
    EXPECT_EQ(shrinkInSteps({400, 300}, 1000, true, 10, 10, 0), CGSizeZero);
    EXPECT_EQ(shrinkInSteps({400, 0}, 1000, true, 10, 10), CGSizeZero);
    EXPECT_EQ(shrinkInSteps({400, 300}, 1e30f, true, 10, 10, 1), CGSizeZero);
    for (unsigned format = 2; format <= 20; ++format) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        for (CGSize picture : {CGSize{1, 1}, CGSize{100, 0}, CGSize{0, 0}}) {
            const CGSize tinyPage{3, 4};
            EXPECT_GE(starFrameLayout(picture, tinyPage, 0, true, 300).photo.size.width, 0);
            const ColorFrame c = colorFrameLayout(picture, tinyPage, 0, format % 2, 300);
            EXPECT_GE(c.ringStep, 1);
            EXPECT_LE(c.rings, 1);
            EXPECT_LE(handleFrameLayout(picture, tinyPage, 0, format % 2).rings, 7);
        }
    }
    EXPECT_EQ(framedPhotoRect({100, 0}, kA4Portrait, 0, 100, 10), CGRectZero);
    EXPECT_EQ(letterLayout({0, 50}, kA4Portrait, kA4PortraitPage, 0, 300).photo, CGRectZero);
}

TEST(CardGeometry, SteppedFit)
{
    const CGSize P = kA4PortraitPage.size;
    // A square photograph on a portrait page scales to the width of P.
    EXPECT_EQ(cardSteppedFit(kSquare, P, 0), (CGSize{2220, 2220}));
    // A wide one too, whatever its height becomes.
    EXPECT_EQ(cardSteppedFit(kWide, P, 0), (CGSize{2220, 1665}));
    // A tall one tries its height at 3248, 3243, ... until the width fits.
    EXPECT_EQ(cardSteppedFit(kTall, P, 0), (CGSize{2218.5f, 2958}));
    // Landscape: a wide photograph steps its width, a tall one takes P's height.
    EXPECT_EQ(cardSteppedFit(kWide, kA4LandscapePage.size, 1), (CGSize{2958, 2218.5f}));
    EXPECT_EQ(cardSteppedFit(kTall, kA4LandscapePage.size, 1), (CGSize{1665, 2220}));
    EXPECT_EQ(cardSteppedFit(kWide, P, 2), CGSizeZero);
    EXPECT_EQ(cardSteppedFit({0, 10}, P, 0), CGSizeZero);
}

TEST(CardGeometry, FullImageTextOverTheLowerHalf)
{
    const CardLayout l = cardFullImageLayout(kSquare, kA4Portrait, kA4PortraitPage, 0);
    expectRect(l.photo, 70, 584, 2220, 2220);
    expectRect(l.textArea, 70 + 370, 584 + 1110, 1480, 999);
    // Without a photograph the message takes the place over P.
    const CardLayout none = cardFullImageLayout(CGSizeZero, kA4Portrait, kA4PortraitPage, 0);
    EXPECT_EQ(none.photo, CGRectZero);
    expectRect(none.textArea, 70 + 370, 70 + 1624, 1480, 0.45f * 3248);
}

TEST(CardGeometry, BorderlessScale)
{
    const CGSize content{2540, 3601}; // A4 with the borderless extension
    const CardLayout tall = cardBorderlessLayout(kTall, content);
    expectRect(tall.photo, -80.375f, 0, 2700.75f, 3601);
    expectRect(tall.textArea, 2540 / 6.0f, 3601 / 2.0f, 2 * 2540 / 3.0f, 0.45f * 3601);
    EXPECT_FLOAT_EQ(tall.pageHeight, 3601);
    // Wider than high: the page's sides are exchanged.
    const CardLayout wide = cardBorderlessLayout(kWide, content);
    expectRect(wide.photo, 0, -80.375f, 3601, 2700.75f);
    expectRect(wide.textArea, 3601 / 6.0f, 1270, 2 * 3601 / 3.0f, 0.45f * 2540);
    EXPECT_FLOAT_EQ(wide.pageHeight, 2540);
}

TEST(CardGeometry, SideBySide)
{
    const CardLayout p = cardSideBySideLayout(kWide, kA4Portrait, kA4PortraitPage, 0);
    // The box is (2220 - 140) x 1624: the width 2080 fits at once.
    expectRect(p.photo, 70 + 70, 70 + 1624 + (1624 - 1560) / 2.0f, 2080, 1560);
    expectRect(p.textArea, 140, 1694 + 70, 2080, 1554);
    const CardLayout l = cardSideBySideLayout(kTall, kA4Landscape, kA4LandscapePage, 1);
    // The box is 1624 x 2080: the height 2080 fits at once.
    expectRect(l.photo, 70 + (1624 - 1560) / 2.0f, 70 + 70, 1560, 2080);
    expectRect(l.textArea, 1694 + 140, 140, 1624 - 280, 2220 - 70);
}

TEST(CardGeometry, MessageSize)
{
    const CGRect area = CGRectMake(440, 1694, 1480, 999);
    const CardMessage shortOne = fitCardMessage(QStringLiteral("Happy birthday"), QString(), 30, area, 3388, 300);
    EXPECT_FLOAT_EQ(shortOne.points, 30);
    EXPECT_TRUE(shortOne.fits);
    EXPECT_FLOAT_EQ(shortOne.font.pointSize(), 30 * 300 / 72.0f);
    // Centred vertically in the area.
    EXPECT_NEAR(shortOne.rect.origin.y - area.origin.y, (area.size.height - shortOne.height) / 2, 0.01);

    QString longText;
    for (int i = 0; i < 3000; ++i)
        longText += QStringLiteral("birthday ");
    const CardMessage longOne = fitCardMessage(longText, QStringLiteral("Zapfino"), 30, area, 3388, 300);
    EXPECT_FLOAT_EQ(longOne.points, kCardSmallestPoints);
    EXPECT_FALSE(longOne.fits);
    EXPECT_EQ(longOne.rect, area); // from the area's top, to be clipped to it

    // A medium text stops at the first half point that fits.
    const QString medium = longText.left(500);
    const CardMessage m = fitCardMessage(medium, QStringLiteral("Marker Felt"), 30, area, 3388, 300);
    EXPECT_TRUE(m.fits);
    EXPECT_LT(m.points, 30);
    EXPECT_GT(m.points, kCardSmallestPoints);
    const CardMessage larger = fitCardMessage(medium, QStringLiteral("Marker Felt"), m.points + 0.5f, area, 3388, 300);
    EXPECT_FLOAT_EQ(larger.points, m.points); // one step up does not fit
}
