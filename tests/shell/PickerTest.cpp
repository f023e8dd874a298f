// The photo picker's grid: cells by idiom and orientation, a tap that marks
// and a drag that does not, Next and the order of the marked photos.
#include "ShellTestSupport.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/UiTestSupport.h"
#include "shell/ImageViewController.h"
#include "stores/TmpFileManager.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tw;

TEST(PhotoPicker, GridCellsByIdiomAndOrientation)
{
    using O = UIInterfaceOrientation;
    // Cells run four to a row from an offset of 1, one side plus a gap apart. The phone's step is
    // 78 + 2 = 80, so cell 3 starts at x = 1 + 3 * 80 = 241 and cell 4 opens the second row at y =
    // 81. The pad's gap is 4: its step is 256 in landscape, giving 257 and 769, and 192 in
    // portrait, giving 193.
    const auto phone = UIUserInterfaceIdiom::Phone, pad = UIUserInterfaceIdiom::Pad;
    EXPECT_EQ(ImageViewController::thumbnailRect2(0, phone, O::Portrait), CGRectMake(1, 1, 78, 78));
    EXPECT_EQ(ImageViewController::thumbnailRect2(4, phone, O::Portrait), CGRectMake(1, 81, 78, 78));
    EXPECT_EQ(ImageViewController::thumbnailRect2(3, phone, O::Portrait), CGRectMake(241, 1, 78, 78));
    EXPECT_EQ(CGRectGetMaxY(ImageViewController::thumbnailRect2(4, phone, O::Portrait)) + 2, 161);
    EXPECT_EQ(ImageViewController::thumbnailRect2(4, pad, O::LandscapeLeft), CGRectMake(1, 257, 252, 252));
    EXPECT_EQ(ImageViewController::thumbnailRect2(4, pad, O::Portrait), CGRectMake(1, 193, 188, 188));
    EXPECT_EQ(ImageViewController::thumbnailRect2(3, pad, O::LandscapeRight), CGRectMake(769, 1, 252, 252));
    EXPECT_FLOAT_EQ(ImageViewController::previewSide(pad, O::LandscapeLeft), 252);
    // The phone's side stays 78 in landscape too; only the pad's depends on the orientation.
    EXPECT_FLOAT_EQ(ImageViewController::previewSide(phone, O::LandscapeLeft), 78);
}

// The fixture has no state; it only carries the idiom to the test body.
class PickerScreenTest : public testing::TestWithParam<UIUserInterfaceIdiom> {};

TEST_P(PickerScreenTest, TapMarksDragScrollsNextFollowsTheMarks)
{
    test::UiFixture ui(GetParam());
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    auto photos = std::make_shared<PickedPhotos>();
    // Six photos fill one row of four and start a second, so the content height and cell 4 both
    // test the second row. keys and marks are parallel lists: index i in both means the same
    // photo.
    for (int i = 0; i < 6; ++i) {
        QImage img(120, 90, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 50, 200, 200));
        photos->keys.append(store->addImage(UIImage(img), UIImage(img.scaled(78, 58))));
        photos->marks.append(true);
    }
    auto picker = std::make_shared<ImageViewController>(photos, store);
    int nexts = 0;
    picker->setNextAction([&nexts] { ++nexts; });
    auto nav = std::make_shared<NavigationController>(picker);
    ui.window->setRootViewController(nav);
    ui.window->makeKeyAndVisible();
    ui.settle();
    // The test stops here on a wrong count, because the lines below index the cells up to 5.
    ASSERT_EQ(picker->imageViews().size(), 6);
    const float side = ImageViewController::previewSide(GetParam(), UIInterfaceOrientation::Portrait);
    const float gap = GetParam() == UIUserInterfaceIdiom::Pad ? 4 : 2;
    // Two rows come to 1 + 80 + 78 + 2 = 161 on the phone and 1 + 192 + 188 + 2 = 383 on the pad.
    // The space under the last row is 2 in both idioms, not the gap.
    EXPECT_EQ(picker->thumbnailView()->contentSize().height, 1 + (side + gap) + side + 2);

    // A tap on the third cell unmarks it; a drag across the fourth does nothing.
    QWidget *third = picker->imageViews()[2];
    test::clickAt(third, QPoint(10, 10));
    ui.settle();
    EXPECT_EQ(photos->marks, QList<bool>({true, true, false, true, true, true}));
    // The cell's first subview shows the mark; unmarking makes it fully transparent.
    EXPECT_FLOAT_EQ(picker->imageViews()[2]->subviews().first()->alpha(), 0);
    // The drag starts and ends inside the same cell, so a check of where the finger lifts would
    // not be enough to tell it from a tap.
    test::drag(picker->imageViews()[3], QPoint(5, 5), QPoint(40, 40));
    ui.settle();
    EXPECT_EQ(photos->marks, QList<bool>({true, true, false, true, true, true}));
    EXPECT_EQ(picker->printImages(),
              QStringList({photos->keys[0], photos->keys[1], photos->keys[3], photos->keys[4], photos->keys[5]}));

    // With nothing marked Next is off; marking one turns it on again.
    const auto tap = [&](int i) {
        test::clickAt(picker->imageViews()[i], QPoint(2, 2));
        ui.settle();
    };
    // Cell 2 is left out because it is already unmarked, and a tap toggles: it would be marked
    // again.
    for (int i : {0, 1, 3, 4, 5})
        tap(i);
    EXPECT_TRUE(picker->printImages().isEmpty());
    EXPECT_FALSE(picker->nextItem()->isEnabled());
    tap(5);
    EXPECT_TRUE(picker->nextItem()->isEnabled());
    // The click goes through the bar's own button, so it also proves that the item is on the bar
    // and runs the action set above.
    QAbstractButton *next = nav->navigationBar()->buttonForItem(picker->nextItem().get());
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(nexts, 1);
    // Going on must not change the marks.
    EXPECT_EQ(picker->printImages(), QStringList({photos->keys[5]}));
    // A touch outside every cell toggles nothing.
    picker->touchView(QPointF(-5, -5));
    EXPECT_EQ(picker->printImages(), QStringList({photos->keys[5]}));

    // A pad turns its grid with the device; a phone stays upright.
    const bool turned = ui.window->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft);
    ui.settle();
    EXPECT_EQ(turned, GetParam() == UIUserInterfaceIdiom::Pad);
    // Only the pad gets here. It turns both ways, so cell 4 has to be laid out anew each time: y =
    // 257 in landscape, then 193 again.
    if (turned) {
        EXPECT_EQ(picker->imageViews()[4]->frame(), CGRectMake(1, 257, 252, 252));
        ui.window->setInterfaceOrientation(UIInterfaceOrientation::Portrait);
        ui.settle();
        EXPECT_EQ(picker->imageViews()[4]->frame(), CGRectMake(1, 193, 188, 188));
    }
}

// The idiom's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Idioms, PickerScreenTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return Device::nameOfIdiom(info.param).toStdString(); });
