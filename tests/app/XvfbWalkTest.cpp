// The real tidewren on an X server without OpenGL (as CI has), at 1366 x
// 768: every entry of the home ring opens and comes back, in both idioms,
// once by mouse and once by keyboard alone. Each walk goes in two parts, a
// program started for each, half the entries each, so that a part stays
// well inside the time limit on a loaded machine.
#include "XvfbApp.h"

#include "platform/core/UserDefaults.h"

#include <iostream>

using namespace tw;
using namespace tw::test;

namespace {

// What stands between an entry's screen and the way back.
enum class Leave {
    Back, // the navigation bar's back button
    FileDialog, // the photo picker's file dialog opens first: dismissed, then back
    Alert, // an alert instead of a screen: its one button
};

struct Entry {
    const char *name;
    Leave leave;
};

// The ring's entries in the order the walk visits them: the photo pickers
// apart, so that a second one comes after other screens have come and gone.
const Entry kEntries[] = {
    {"Contacts", Leave::Back},       {"Album", Leave::FileDialog},      {"Web", Leave::Back},         {"Mail", Leave::Back},
    {"Server", Leave::Back},         {"Documents_iTunes", Leave::Back}, {"Clipboard", Leave::Alert},  {"Note", Leave::Back},
    {"Calendar", Leave::FileDialog}, {"Card", Leave::FileDialog},       {"Add Printer", Leave::Back}, {"Setup", Leave::Back},
};

// One part of a walk: an idiom and a half of the entries.
struct Part {
    UIUserInterfaceIdiom idiom;
    int half; // 0 or 1
};

class XvfbWalk : public ::testing::TestWithParam<Part> {
protected:
    void SetUp() override
    {
        UserDefaults::standard().reload();
        UserDefaults::standard().removeObjectForKey(QStringLiteral("Web Page"));
        UserDefaults::standard().synchronize();
    }

    // Visits every entry: open(entry) brings its screen, leave(entry) the
    // way back; after each, the window shows the home screen as it was.
    void walk(XvfbApp &app, const std::function<void(const Entry &)> &open, const std::function<void(const Entry &)> &back)
    {
        const QImage home = app.stillScreenshot();
        ASSERT_FALSE(home.isNull());
        const CGSize canvas = app.canvas();
        int visited = 0;
        const size_t firstHalf = (std::size(kEntries) + 1) / 2;
        const size_t begin = GetParam().half == 0 ? 0 : firstHalf;
        const size_t end = GetParam().half == 0 ? firstHalf : std::size(kEntries);
        for (size_t i = begin; i < end; ++i) {
            const Entry &entry = kEntries[i];
            SCOPED_TRACE(entry.name);
            open(entry);
            QImage last;
            if (entry.leave == Leave::FileDialog) {
                const QString dialog = app.untilWindow(QStringLiteral("Open"));
                ASSERT_FALSE(dialog.isEmpty()) << "no file dialog";
                ASSERT_TRUE(app.keyUntilGone(QStringLiteral("Escape"), dialog)) << "the file dialog stays";
            }
            if (entry.leave == Leave::Alert) {
                // The empty clipboard's alert, in the middle of the window, over the home screen.
                const QRect middle(app.pixelOf(CGPointMake(canvas.width / 2 - 100, canvas.height / 2 - 30)),
                                   app.pixelOf(CGPointMake(canvas.width / 2 + 100, canvas.height / 2 + 30)));
                ASSERT_TRUE(
                    app.untilShows([&](const QImage &shot) { return differingShare(shot.copy(middle), home.copy(middle)) > 0.5; },
                                   kScreenWaitMs, &last));
            } else {
                ASSERT_TRUE(
                    app.untilShows([&](const QImage &shot) { return showsBackButton(app, shot, home); }, kScreenWaitMs, &last))
                    << "the screen never showed";
            }
            ASSERT_FALSE(app.stillScreenshot().isNull()) << "the screen never came to rest";
            back(entry);
            ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return isHome(shot, home); }, kScreenWaitMs, &last))
                << "the window did not come back home: " << differingShare(last, home) * 100 << " % differs";
            ++visited;
        }
        EXPECT_EQ(visited, int(end - begin));
        std::cout << "walk: " << visited << " home entries visited" << std::endl;
        ASSERT_TRUE(app.process().terminate());
        EXPECT_EQ(app.process().process().exitCode(), 0) << app.process().output().constData();
    }
};

} // namespace

// Every entry of the home ring, clicked where the ring shows it: its screen
// comes (the navigation bar changes, the window comes to rest), and the
// way back leads to the home screen as it was.
TEST_P(XvfbWalk, VisitsEveryHomeEntryByMouseAndComesBack)
{
    XvfbApp app(GetParam().idiom);
    ASSERT_TRUE(app.start());
    // The window opens whole on the screen: a pad in landscape, a phone upright and larger than its points.
    const QRect window = app.windowGeometry();
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(window)) << window.width() << " x " << window.height();
    if (GetParam().idiom == UIUserInterfaceIdiom::Pad) {
        EXPECT_GT(window.width(), window.height());
    } else {
        EXPECT_EQ(window.size(), QSize(480, 720));
    }
    const CGSize canvas = app.canvas();
    walk(
        app,
        [&](const Entry &entry) {
            const CGPoint icon = app.ringEntry(QString::fromLatin1(entry.name));
            ASSERT_GE(icon.x, 0);
            app.click(icon);
        },
        [&](const Entry &entry) {
            if (entry.leave == Leave::Alert)
                app.click(CGPointMake(canvas.width / 2, canvas.height / 2 + 17)); // OK
            else
                app.click(app.backButton());
        });
}

// The same walk by keyboard alone: Tab until the entry's icon shows the
// focus ring, Return or Space to open it, Escape to close the alert or to
// go back.
TEST_P(XvfbWalk, VisitsEveryHomeEntryByKeyboardAndComesBack)
{
    XvfbApp app(GetParam().idiom);
    ASSERT_TRUE(app.start());
    const QImage home = app.stillScreenshot();
    ASSERT_FALSE(home.isNull());
    int presses = 0, visits = 0;
    walk(
        app,
        [&](const Entry &entry) {
            const CGRect icon = app.ringEntryFrame(QString::fromLatin1(entry.name));
            ASSERT_GT(icon.size.width, 0);
            const QRect area(app.pixelOf(icon.origin), app.pixelOf(CGPointMake(CGRectGetMaxX(icon), CGRectGetMaxY(icon))));
            // Tab forward to one entry, Shift+Tab back to the next: at most
            // once around the window's stops.
            const QString step = ++visits % 2 ? QStringLiteral("Tab") : QStringLiteral("shift+Tab");
            bool focused = false;
            for (int tab = 0; tab < 40 && !focused; ++tab) {
                app.key(step);
                ++presses;
                const QImage shot = app.stillScreenshot();
                focused = differingShare(shot.copy(area), home.copy(area)) > 0.02;
            }
            ASSERT_TRUE(focused) << "Tab never reached the entry";
            app.key(visits % 2 ? QStringLiteral("Return") : QStringLiteral("space"));
        },
        [&](const Entry &) { app.key(QStringLiteral("Escape")); });
    std::cout << "keyboard walk: " << presses << " Tab presses" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(, XvfbWalk,
                         ::testing::Values(Part{UIUserInterfaceIdiom::Pad, 0}, Part{UIUserInterfaceIdiom::Pad, 1},
                                           Part{UIUserInterfaceIdiom::Phone, 0}, Part{UIUserInterfaceIdiom::Phone, 1}),
                         [](const ::testing::TestParamInfo<Part> &info) {
                             const char *idiom = info.param.idiom == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                             return std::string(idiom) + (info.param.half == 0 ? "FirstHalf" : "SecondHalf");
                         });
