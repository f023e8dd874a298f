// The key walk: the keys a person presses on every screen, in both idioms,
// shown through the desktop frame as the application shows them: Tab round
// the screen's controls, Shift+Tab, Space and Return on what has the focus,
// then Escape out of whatever they opened. It walks every screen of the
// gallery (in parts of a few screens each, which run in parallel), and the
// application itself from its home menu into each entry a person can click
// there. Nothing crashes, and the window still answers a click and a key
// afterwards. A screen that holds input back while it works (a folder
// being listed) is waited for, as a person waits for its spinner.
#include "AllScreens.h"
#include "WalkSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenGallery.h"
#include "platform/ui/Window.h"
#include "shell/RootViewController.h"
#include "shell/TidewrenNavigationController.h"
#include "support/ClickDriver.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <iostream>

namespace tw::test {
namespace {

// Tab stops a round may pass before the walk takes it as endless.
constexpr int kMostStops = 60;
// The gallery's screens are walked in this many parts.
constexpr int kGalleryParts = 4;

// Whether key presses and clicks reach the views of a window shown through its frame.
class Delivery : public QObject {
public:
    Delivery(QWidget *frame, QWidget *canvas) : m_frame(frame), m_canvas(canvas) { qApp->installEventFilter(this); }
    ~Delivery() override { qApp->removeEventFilter(this); }
    bool keyArrived = false, clickArrived = false;

protected:
    // The filter sees the web engine's objects too, whose type that library
    // keeps to itself: watched is only compared with our own widgets.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool key = event->type() == QEvent::KeyPress, click = event->type() == QEvent::MouseButtonPress;
        if ((key || click) && (isIn(m_frame, watched) || isIn(m_canvas, watched))) {
            keyArrived = keyArrived || key;
            clickArrived = clickArrived || click;
        }
        return false;
    }

private:
    static bool isIn(QWidget *root, const QObject *watched)
    {
        return root && (watched == root || root->findChildren<QWidget *>().contains(watched));
    }

    QPointer<QWidget> m_frame, m_canvas;
};

// Presses the keys of a walk step and counts them.
struct Walker {
    ClickDriver &person;
    int keys = 0;

    // Until the screen takes input again: the work a key started (a
    // listing) has answered, or failed.
    void untilItTakesInput()
    {
        person.until([] { return !Application::sharedApplication().isIgnoringInteractionEvents(); });
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        untilItTakesInput();
        // A dialog of the desktop's own (the file dialog of a picker) is
        // left with Escape, as by a person who came for the screens.
        if (QApplication::activeModalWidget())
            person.key(Qt::Key_Escape);
        else
            person.key(key, modifiers);
        ++keys;
    }
    // The view of canvas that has the keyboard focus.
    static QWidget *focused(Window &canvas)
    {
        QWidget *w = canvas.focusWidget();
        return w && w->hasFocus() ? w : nullptr;
    }
    // The keys of one walk step on the screen the canvas shows.
    void walk(Window &canvas)
    {
        QList<QWidget *> round;
        for (int i = 0; i < kMostStops; ++i) {
            press(Qt::Key_Tab);
            QWidget *stop = focused(canvas);
            if (!stop || round.contains(stop))
                break;
            round << stop;
        }
        press(Qt::Key_Tab, Qt::ShiftModifier);
        press(Qt::Key_Space);
        press(Qt::Key_Return);
        press(Qt::Key_Tab);
        press(Qt::Key_Space);
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Escape);
    }
    // Whether a click and then a key still reach the window (the click
    // brings the window to the front, as after a dialog of the desktop);
    // empty when they do, else what failed.
    std::string stillAnswers(QWidget &frame, Window &canvas)
    {
        untilItTakesInput();
        if (QWidget *modal = QApplication::activeModalWidget())
            return std::string("a modal ") + modal->metaObject()->className() + " is left open";
        Delivery delivery(&frame, &canvas);
        if (const auto tapped = person.tapOver(person.spotOf(canvas.statusBar())); !tapped)
            return std::string("no click: ") + tapped.message();
        if (!delivery.clickArrived)
            return "a click no longer reaches the window";
        press(Qt::Key_F13);
        if (!delivery.keyArrived)
            return "a key no longer reaches the window";
        return {};
    }
};

class KeyWalk : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

std::string idiomName(const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info)
{
    return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
}

// One part of the gallery's walk: an idiom and every kGalleryParts-th screen from part.
struct GalleryPart {
    UIUserInterfaceIdiom idiom;
    int part;
};

class KeyWalkGallery : public ::testing::TestWithParam<GalleryPart> {};

TEST_P(KeyWalkGallery, EveryScreenTakesTheKeysAndStillAnswers)
{
    ScreenGallery gallery;
    registerAllScreens(gallery);
    int screens = 0, keys = 0;
    const QStringList names = gallery.names();
    for (qsizetype i = GetParam().part; i < names.size(); i += kGalleryParts) {
        const QString &name = names[i];
        SCOPED_TRACE(name.toStdString());
        // The name comes first, so that a crash on the screen's keys says where it was.
        std::cout << "key walk: " << name.toStdString() << std::endl;
        QString error;
        const bool shown = gallery.show(
            name, GetParam().idiom, UIInterfaceOrientation::Portrait,
            [&](Window &canvas, ViewController &) {
                // The screen was built and came to rest on the system clock;
                // what the keys start runs on a clock of the walk's own,
                // which runs while the walker waits.
                ScopedManualClock clock;
                ClickDriver person(&clock.clock());
                Walker walker{person};
                WindowFrame frame(&canvas);
                frame.show();
                frame.activateWindow();
                person.settle();
                walker.walk(canvas);
                EXPECT_EQ(walker.stillAnswers(frame, canvas), "");
                keys += walker.keys;
                // The gallery deletes the canvas; the frame must not take it along.
                canvas.setParent(nullptr);
            },
            &error);
        EXPECT_TRUE(shown && error.isEmpty()) << error.toStdString();
        ++screens;
    }
    std::cout << "key walk: " << screens << " screens, " << keys << " keys" << std::endl;
    EXPECT_GT(screens, 0);
}

// Whether the home menu is on top again, with nothing over it.
bool atHome(RootViewController &home)
{
    NavigationController *nav = home.navigationController();
    return nav && nav->topViewController() == &home && !home.presentedViewController() && home.isAppeared();
}

TEST_P(KeyWalk, EveryHomeEntryTakesTheKeysAndTheHomeMenuStillAnswers)
{
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    Walker walker{person};
    RootViewController &home = *app.delegate->rootView();
    Window &canvas = *Window::keyWindow();
    QStringList visited;
    for (const MenuEntry &entry : home.entries()) {
        const QString label = localizedString(entry.name);
        SCOPED_TRACE(label.toStdString());
        std::cout << "key walk: " << label.toStdString() << std::endl;
        ASSERT_TRUE(person.until([&] { return atHome(home); })) << person.visibleTexts().join(" | ").toStdString();
        if (!person.find(label))
            continue; // an entry the ring hides (the launch option)
        ASSERT_TRUE(person.tap(label));
        // A screen, a dialog or an alert comes (the clipboard's when it holds nothing).
        ASSERT_TRUE(person.until([&] {
            return !atHome(home) || QApplication::activeModalWidget() || !AlertView::visibleAlerts().isEmpty();
        })) << "nothing came";
        person.waitForStillScreen();
        walker.walk(canvas);
        // Escape back to the home menu, as far as it goes; then its back button.
        for (int i = 0; i < 6 && !atHome(home); ++i)
            walker.press(Qt::Key_Escape);
        const QString back = QStringLiteral("\u2039 ") + localizedString(QStringLiteral("Main"));
        if (!atHome(home) && person.find(back)) {
            ASSERT_TRUE(person.tap(back));
        }
        // A click at the top left of the home menu, where the back button was.
        if (atHome(home)) {
            NavigationBar *bar = home.navigationController()->navigationBar();
            EXPECT_TRUE(person.tapOver(Spot{bar, QRect(4, 4, 36, 36), QString()}));
            EXPECT_TRUE(atHome(home));
        }
        EXPECT_EQ(walker.stillAnswers(*app.frame, canvas), "");
        visited << label;
    }
    EXPECT_TRUE(visited.contains(localizedString(QStringLiteral("Add Printer")))) << visited.join(", ").toStdString();
    std::cout << "key walk: " << visited.size() << " home entries (" << visited.join(", ").toStdString() << "), " << walker.keys
              << " keys" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(BothIdioms, KeyWalk, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         idiomName);

std::vector<GalleryPart> galleryParts()
{
    std::vector<GalleryPart> parts;
    for (const UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone})
        for (int part = 0; part < kGalleryParts; ++part)
            parts.push_back({idiom, part});
    return parts;
}

INSTANTIATE_TEST_SUITE_P(BothIdioms, KeyWalkGallery, ::testing::ValuesIn(galleryParts()),
                         [](const ::testing::TestParamInfo<GalleryPart> &info) {
                             return std::string(info.param.idiom == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone") +
                                 std::to_string(info.param.part + 1) + "of" + std::to_string(kGalleryParts);
                         });

} // namespace
} // namespace tw::test
