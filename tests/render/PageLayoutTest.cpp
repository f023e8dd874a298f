// Page geometry, the format table and the photo layouts' rectangles.
#include "render/FormatTable.h"
#include "render/PageLayout.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

const PaperArea kA4{2360, 3388, 595.28f, 841.89f};

void expectRect(CGRect r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

} // namespace

TEST(PageGeometry, Table)
{
    struct Case {
        unsigned orientation, format;
        int kind, resolution;
        bool extensionArea;
        CGRect content, page;
        CGSize paper;
    };
    const Case cases[] = {
        // Resolution 0 is 300 dpi; every kind but ESC/P2 is inset 70.
        {0, 0, 4, 0, false, {{0, 0}, {2360, 3388}}, {{70, 70}, {2220, 3248}}, {595.28f, 841.89f}},
        {0, 0, 5, 300, false, {{0, 0}, {2360, 3388}}, {{140, 140}, {2080, 3108}}, {595.28f, 841.89f}},
        // 600 dpi doubles every number; 360 dpi rounds down after scaling.
        {0, 0, 5, 600, false, {{0, 0}, {4720, 6776}}, {{280, 280}, {4160, 6216}}, {595.28f, 841.89f}},
        {0, 0, 4, 360, false, {{0, 0}, {2832, 4065}}, {{84, 84}, {2664, 3897}}, {595.28f, 841.89f}},
        // Landscape swaps the axes and the paper size.
        {1, 0, 4, 300, false, {{0, 0}, {3388, 2360}}, {{70, 70}, {3248, 2220}}, {841.89f, 595.28f}},
        // Borderless extensions follow the paper's axes.
        {0, 300, 3, 300, false, {{0, 0}, {2540, 3601}}, {{70, 70}, {2400, 3461}}, {595.28f, 841.89f}},
        {0, 300, 3, 300, true, {{0, 0}, {2513, 3554}}, {{70, 70}, {2373, 3414}}, {595.28f, 841.89f}},
        {1, 510, 3, 300, false, {{0, 0}, {3601, 2540}}, {{70, 70}, {3461, 2400}}, {841.89f, 595.28f}},
        {0, 301, 3, 300, true, {{0, 0}, {2410, 3438}}, {{70, 70}, {2270, 3298}}, {595.28f, 841.89f}},
        {0, 611, 3, 600, false, {{0, 0}, {4820, 6876}}, {{140, 140}, {4540, 6596}}, {595.28f, 841.89f}},
        // Any orientation but 1 is portrait.
        {7, 0, 4, 300, false, {{0, 0}, {2360, 3388}}, {{70, 70}, {2220, 3248}}, {595.28f, 841.89f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " format " << c.format << " kind " << c.kind
                                        << " dpi " << c.resolution);
        const PageGeometry g = computePageGeometry(kA4, c.orientation, c.format, c.kind, c.resolution, c.extensionArea);
        EXPECT_EQ(g.contentRect, c.content);
        EXPECT_EQ(g.pageRect, c.page);
        EXPECT_EQ(g.paperSize, c.paper);
    }
}

TEST(FormatTable, OperationNamesOfEveryRange)
{
    const std::pair<unsigned, const char *> cases[] = {
        {0, "callBackDrawImageNormal"},
        {1, "callBackDrawIndexImage"},
        {2, "callBackDrawLetterLineON"},
        {3, "callBackDrawLetterLineOFF"},
        {4, "callBackDrawStarFrameMatON"},
        {5, "callBackDrawStarFrameMatOFF"},
        {6, "callBackDrawColorDoubleFrame"},
        {7, "callBackDrawColorFrame1_MatON"},
        {8, "callBackDrawColorFrame1_MatOFF"},
        {13, "callBackDrawColorFrame4_MatON"},
        {19, "callBackDrawColorFrame7_MatON"},
        {20, "callBackDrawColorFrame7_MatOFF"},
        {21, "callBackDrawLayouts"},
        {22, "callBackDrawImageNormal"},
        {99, "callBackDrawImageNormal"},
        {100, "callBackDrawAddressList"},
        {101, "callBackDrawIndividualAddress"},
        {102, "callBackDrawAddressLabel"},
        {103, "callBackDrawIndividualFullAddress"},
        {104, "callBackDrawImageNormal"},
        {200, "callbackDrawMemo1_TitleOFF"},
        {201, "callbackDrawMemo1_TitleON"},
        {204, "callbackDrawMemo3_TitleOFF"},
        {205, "callbackDrawMemo3_TitleON"},
        {206, "callbackDrawMemo1_TitleOFF"},
        {299, "callbackDrawMemo1_TitleOFF"},
        {300, "callBackDrawImageAutoRotate"},
        {301, "callBackDrawImageAutoRotate"},
        {302, "callBackDrawImageNormal"},
        {400, "callbackDrawCalendar1"},
        {404, "callbackDrawCalendar5"},
        {405, "callBackDrawImageNormal"},
        {500, "callbackDrawCard1"},
        {512, "callbackDrawCard13"},
        {513, "callBackDrawImageNormal"},
        {600, "callBackDrawWeb1"},
        {603, "callBackDrawWeb1"},
        {604, "callBackDrawWeb2"},
        {607, "callBackDrawWeb2"},
        {608, "callBackDrawImageNormal"},
        {609, "callBackDrawImageNormal"},
        {610, "callBackDrawWeb3"},
        {611, "callBackDrawWeb3"},
        {612, "callBackDrawImageNormal"},
        {700, "callBackDrawPlainMail1"},
        {702, "callBackDrawPlainMail3"},
        {703, "callBackDrawHtmlMail1"},
        {704, "callBackDrawHtmlMail2"},
        {705, "callBackDrawMailAttachment1"},
        {706, "callBackDrawMailAttachment1"},
        {707, "callBackDrawMailAttachment2"},
        {708, "callBackDrawMailAttachment2"},
        {709, "callBackDrawImageNormal"},
        {4000000000u, "callBackDrawImageNormal"},
    };
    for (const auto &[format, name] : cases)
        EXPECT_EQ(drawOperationName(drawOperationForFormat(format)).toStdString(), name) << format;
}

TEST(PhotoLayout, OnePhotoShrinksInFivePixelSteps)
{
    // 3000 x 4000 on 2480 x 3508: height 3508 gives width 2631, too wide;
    // 3303 is the first trial height whose width fits.
    expectRect(normalPhotoRect({3000, 4000}, {2480, 3508}, 0), (2480 - 2477.25f) / 2, (3508 - 3303) / 2.f, 2477.25f, 3303);
    // A landscape picture on a portrait page takes the full width.
    expectRect(normalPhotoRect({4000, 3000}, {2480, 3508}, 0), 0, (3508 - 1860) / 2.f, 2480, 1860);
    // Landscape page: a wide picture shrinks from the width, a tall one takes the full height.
    expectRect(normalPhotoRect({4000, 3000}, {3508, 2480}, 1), (3508 - 3303) / 2.f, (2480 - 2477.25f) / 2, 3303, 2477.25f);
    expectRect(normalPhotoRect({3000, 4000}, {3508, 2480}, 1), (3508 - 1860) / 2.f, 0, 1860, 2480);
    // Other orientations draw nothing visible; pictures without area never loop.
    EXPECT_EQ(normalPhotoRect({3000, 4000}, {2480, 3508}, 2).size, CGSizeZero);
    EXPECT_EQ(normalPhotoRect({0, 4000}, {2480, 3508}, 0).size, CGSizeZero);
    EXPECT_EQ(shrinkInSteps({10, 10}, 100, true, 0, 0), CGSizeZero);
}

TEST(PhotoLayout, IndexSheetGrid)
{
    const CGRect page = CGRectMake(70, 70, 2220, 3248);
    const IndexSheet g = indexSheetGeometry(page, 0, 300);
    // s = min(740, 812) = 740, box 730, gaps (3248 - 2920) / 5 and (2220 - 2190) / 4.
    EXPECT_EQ(g.perPage, 12);
    EXPECT_EQ(g.columns, 3);
    EXPECT_FLOAT_EQ(g.box, 730);
    EXPECT_FLOAT_EQ(g.gapV, 65.6f);
    EXPECT_FLOAT_EQ(g.gapH, 7.5f);
    EXPECT_FLOAT_EQ(g.pictureInset, 20);
    // Row 0 at the top; positions 12 and 13 start the second page at the top again.
    expectRect(indexBoxRect(g, page, 0), 77, 2522, 730, 730);
    expectRect(indexBoxRect(g, page, 5), 1552, 1726, 730, 730);
    expectRect(indexBoxRect(g, page, 11), 1552, 135, 730, 730);
    expectRect(indexBoxRect(g, page, 4), 815, 1726, 730, 730);
    EXPECT_EQ(indexBoxRect(g, page, 12), indexBoxRect(g, page, 0));
    EXPECT_EQ(indexBoxRect(g, page, 13), indexBoxRect(g, page, 1));
    // A wide picture fills the inset box's width, centred.
    expectRect(indexPictureRect(g, indexBoxRect(g, page, 0), {4000, 3000}), 97, 2522 + (730 - 517.5f) / 2, 690, 517.5f);
    expectRect(indexPictureRect(g, indexBoxRect(g, page, 0), {300, 400}), 77 + (730 - 517.5f) / 2, 2542, 517.5f, 690);

    const IndexSheet l = indexSheetGeometry(CGRectMake(70, 70, 3248, 2220), 1, 300);
    EXPECT_EQ(l.perPage, 6);
    EXPECT_FLOAT_EQ(l.box, 1072); // s = min(3248 / 3, 2220 / 2), cut
    EXPECT_EQ(l.columns, 3);
}

TEST(PhotoLayout, TwoUpHalves)
{
    const CGSize content{2360, 3388};
    const CGRect page = CGRectMake(70, 70, 2220, 3248);
    // Portrait page: a tall picture from height (3388 / 2) * 2/3, the first in the upper half.
    const CGRect upper = twoUpPhotoRect({3000, 4000}, content, page, 0, 0);
    EXPECT_FLOAT_EQ(upper.size.height, 3388.f / 2 * 2 / 3);
    EXPECT_FLOAT_EQ(upper.origin.y, 3388.f / 2 + 3388.f / 4 - upper.size.height / 2);
    EXPECT_FLOAT_EQ(upper.origin.x, 2360.f / 2 - upper.size.width / 2);
    const CGRect lower = twoUpPhotoRect({4000, 3000}, content, page, 0, 1);
    EXPECT_LE(lower.size.height, 3388.f / 2 * 2 / 3);
    EXPECT_LE(lower.size.width, 2220);
    EXPECT_FLOAT_EQ(lower.origin.y, 3388.f / 4 - lower.size.height / 2);
    // Landscape: left then right half.
    const CGRect left = twoUpPhotoRect({4000, 3000}, {3388, 2360}, CGRectMake(70, 70, 3248, 2220), 1, 0);
    const CGRect right = twoUpPhotoRect({4000, 3000}, {3388, 2360}, CGRectMake(70, 70, 3248, 2220), 1, 1);
    EXPECT_LE(left.size.width, 3388.f / 2 * 2 / 3);
    EXPECT_FLOAT_EQ(left.origin.x, 3388.f / 4 - left.size.width / 2);
    EXPECT_FLOAT_EQ(right.origin.x, 3388.f / 2 + 3388.f / 4 - right.size.width / 2);
    EXPECT_EQ(twoUpPhotoRect({4000, 3000}, content, page, 2, 0), CGRectZero);
}

TEST(PhotoLayout, BorderlessCoversTheBox)
{
    // Tall picture on a portrait box: the height decides, the width overflows.
    expectRect(autoRotatePhotoRect({3000, 4000}, {2540, 3601}), (2540 - 2700.75f) / 2, 0, 2700.75f, 3601);
    // Wide picture: the box is turned (3601 x 2540).
    const CGRect wide = autoRotatePhotoRect({4000, 2000}, {2540, 3601});
    EXPECT_FLOAT_EQ(wide.size.width, 5080);
    EXPECT_FLOAT_EQ(wide.size.height, 2540);
    EXPECT_FLOAT_EQ(wide.origin.x, (3601 - 5080) / 2.f);
}
