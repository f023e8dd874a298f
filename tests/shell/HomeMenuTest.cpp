// The ring's entries by device and restrictions, its layouts, drags and the
// position kept across launches.
#include "shell/HomeMenu.h"
#include "shell/ShellKeys.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

QStringList names(const QList<MenuEntry> &entries)
{
    QStringList out;
    for (const MenuEntry &e : entries)
        out << e.name;
    return out;
}

} // namespace

TEST(HomeMenu, EntriesFollowTheCameraAndTheRestrictions)
{
    const QList<MenuEntry> all = menuEntries({}, true);
    EXPECT_EQ(names(all),
              QStringList({"Contacts", "Camera", "Album", "Web", "Mail", "Server", "Documents_iTunes", "Clipboard", "Note",
                           "Calendar", "Card", "Add Printer", "Setup", "LaunchOption"}));
    EXPECT_EQ(all[1].image, QStringLiteral("main2"));
    EXPECT_EQ(all.last().image, QStringLiteral("main10"));

    const QList<MenuEntry> locked = menuEntries({false, false, false, false, false}, false);
    EXPECT_EQ(
        names(locked),
        QStringList({"Contacts", "Album", "Clipboard", "Note", "Calendar", "Card", "Add Printer", "Setup", "LaunchOption"}));
    EXPECT_EQ(indexOfEntry(locked, kClipboardEntry), 2);
    EXPECT_EQ(indexOfEntry(locked, QStringLiteral("Web")), -1);
    EXPECT_EQ(menuImageName(QStringLiteral("main3"), UIUserInterfaceIdiom::Pad), QStringLiteral("main3@2x.png"));
    EXPECT_EQ(menuImageName(QStringLiteral("main3"), UIUserInterfaceIdiom::Phone), QStringLiteral("main3.png"));
}

TEST(HomeMenu, RestrictionsApplyOnlyWithAPasscode)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("d.plist")));
    defaults.setBool(false, kRestrictionWebKey);
    defaults.setBool(true, kRestrictionMailKey);
    EXPECT_EQ(loadRestrictions(defaults), Restrictions{}); // no passcode
    defaults.setObject(QString(""), kPasscodeKey);
    EXPECT_EQ(loadRestrictions(defaults), Restrictions{}); // an empty one
    defaults.setObject(QStringLiteral("1234"), kPasscodeKey);
    // Locked: each switch as stored, an absent one off.
    EXPECT_EQ(loadRestrictions(defaults), (Restrictions{false, false, false, false, true}));
}

TEST(HomeMenu, RingTablesAndScaling)
{
    const struct {
        int entries, positions;
        RingPosition fifth;
    } tables[] = {
        {14, 13, {50, 60, 30}}, {13, 12, {60, 60, 30}}, {12, 11, {70, 60, 30}}, {11, 10, {90, 60, 30}},
        {10, 9, {120, 50, 30}}, {9, 8, {145, 50, 30}},  {7, 12, {60, 60, 30}}, // a count without a table of its own: the table of
                                                                               // 13
    };
    for (const auto &t : tables) {
        const QList<RingPosition> p = ringPositions(t.entries);
        ASSERT_EQ(p.size(), t.positions) << t.entries;
        EXPECT_EQ(p[0].x, 105);
        EXPECT_EQ(p[4].x, t.fifth.x) << t.entries;
        EXPECT_EQ(p[4].y, t.fifth.y) << t.entries;
        EXPECT_EQ(p[4].s, t.fifth.s) << t.entries;
    }
    const RingPosition front{105, 270, 110};
    EXPECT_EQ(ringIconFrame(front, UIUserInterfaceIdiom::Phone, UIInterfaceOrientation::Portrait),
              CGRectMake(105, 270, 110, 110));
    const CGRect padPortrait = ringIconFrame(front, UIUserInterfaceIdiom::Pad, UIInterfaceOrientation::Portrait);
    EXPECT_FLOAT_EQ(padPortrait.origin.x, 263);
    EXPECT_FLOAT_EQ(padPortrait.origin.y, 628.8f);
    EXPECT_FLOAT_EQ(padPortrait.size.width, 242);
    const CGRect padLandscape = ringIconFrame(front, UIUserInterfaceIdiom::Pad, UIInterfaceOrientation::LandscapeLeft);
    EXPECT_FLOAT_EQ(padLandscape.origin.x, 2.6f * 105 + 96 + 44);
    EXPECT_FLOAT_EQ(padLandscape.origin.y, 1.8f * 270 - 22.4f);
    EXPECT_FLOAT_EQ(padLandscape.size.height, 198);
    // A name is the ring's size, or legible where that is smaller.
    EXPECT_FLOAT_EQ(ringLabelFontSize(110, UIUserInterfaceIdiom::Phone), 17);
    EXPECT_FLOAT_EQ(ringLabelFontSize(22, UIUserInterfaceIdiom::Phone), 9);
    EXPECT_FLOAT_EQ(ringLabelFontSize(22 * 1.8f, UIUserInterfaceIdiom::Pad), 11);
}

// The ring in a home view of another size than the device's: the device's
// layout scaled to fit, centred, and touches taken back to it.
TEST(HomeMenu, RingFitsAHomeViewOfAnySize)
{
    struct Case {
        CGSize home;
        float scale;
        CGPoint offset;
    };
    const CGSize device{1024, 704}; // a pad's home view in landscape
    const Case cases[] = {
        {{1024, 704}, 1, {0, 0}},
        {{1024, 656}, 656.0f / 704, {(1024 - 1024 * 656.0f / 704) / 2, 0}}, // the window on a 1366 x 768 screen
        {{2048, 704}, 1, {512, 0}},
        {{512, 704}, 0.5f, {0, 176}},
    };
    for (const Case &c : cases) {
        const RingFit fit = ringFit(device, c.home);
        EXPECT_FLOAT_EQ(fit.scale, c.scale) << c.home.width << " x " << c.home.height;
        EXPECT_FLOAT_EQ(fit.offset.x, c.offset.x) << c.home.width << " x " << c.home.height;
        EXPECT_FLOAT_EQ(fit.offset.y, c.offset.y) << c.home.width << " x " << c.home.height;
        const CGRect front = fit.map(CGRectMake(413, 464, 198, 198));
        EXPECT_FLOAT_EQ(front.size.width, 198 * c.scale);
        const CGPoint back = fit.unmap(CGPointMake(front.origin.x, front.origin.y));
        EXPECT_NEAR(back.x, 413, 1e-3);
        EXPECT_NEAR(back.y, 464, 1e-3);
    }
    EXPECT_FLOAT_EQ(ringFit(device, CGSizeZero).scale, 1); // not laid out yet
}

TEST(HomeMenu, OffsetsAtLaunchAndWhenStored)
{
    // Fresh install: offset 10; with 14 entries the entry at index 3 is in front.
    EXPECT_EQ(ringOffsetForLaunch({}, 14), 10);
    EXPECT_EQ(ringPositionOfIcon(3, 10, 13), 0);
    // With 9 entries 10 is past the last entry: 0, "Contacts" in front.
    EXPECT_EQ(ringOffsetForLaunch({}, 9), 0);
    EXPECT_EQ(ringOffsetForLaunch(QVariant(qlonglong(5)), 9), 5);
    EXPECT_EQ(ringOffsetForLaunch(QVariant(qlonglong(-3)), 14), 0);
    EXPECT_EQ(ringOffsetForLaunch(QVariant(qlonglong(14)), 14), 0);
    // Turning back from 0 with 13 positions: the last position, entry 1 in front.
    EXPECT_EQ(ringPositionOfIcon(1, -1, 13), 0);
    // The invisible entry takes a position too: positions repeat modulo P.
    EXPECT_EQ(ringPositionOfIcon(13, 0, 13), 0);
    // Stored modulo the positions, so a long drag survives the next launch.
    EXPECT_EQ(ringOffsetToStore(27, 13), 1);
    EXPECT_EQ(ringOffsetToStore(-1, 13), 12);
    EXPECT_EQ(ringOffsetToStore(5, 13), 5);
}

TEST(HomeMenu, DragStepsByThresholdAndDirection)
{
    const auto phone = [](CGPoint from, CGPoint to, double dt = 0, bool ended = false) {
        return ringDragStep(from, to, dt, ended, UIUserInterfaceIdiom::Phone, UIInterfaceOrientation::Portrait);
    };
    // Right above the centre (y 208) turns +1, below it -1.
    EXPECT_EQ(phone({100, 100}, {131, 100}).step, 1);
    EXPECT_EQ(phone({100, 300}, {131, 300}).step, -1);
    EXPECT_EQ(phone({100, 100}, {69, 100}).step, -1);
    // Down right of the centre (x 160) +1, left of it -1; up the reverse.
    EXPECT_EQ(phone({200, 100}, {200, 131}).step, 1);
    EXPECT_EQ(phone({100, 100}, {100, 131}).step, -1);
    EXPECT_EQ(phone({200, 100}, {200, 69}).step, -1);
    // Shorter than the threshold (30 on phone): nothing.
    EXPECT_EQ(phone({100, 100}, {130, 100}).step, 0);
    const RingDrag pad =
        ringDragStep({100, 100}, {150, 100}, 0, false, UIUserInterfaceIdiom::Pad, UIInterfaceOrientation::Portrait);
    EXPECT_EQ(pad.step, 0); // 60 on pad
    // Durations: 0.2 fast, up to 1.5 slow, 0.3 for the step that ends the touch.
    EXPECT_DOUBLE_EQ(phone({0, 0}, {0, 0}, 0.01).duration, 0.2);
    EXPECT_DOUBLE_EQ(phone({0, 0}, {0, 0}, 0.5).duration, 0.6);
    EXPECT_DOUBLE_EQ(phone({0, 0}, {0, 0}, 9).duration, 1.5);
    EXPECT_DOUBLE_EQ(phone({0, 0}, {0, 0}, 9, true).duration, 0.3);
}
