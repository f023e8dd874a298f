// The pad's side-by-side screens in portrait, where their list is a
// popover: once it is closed, the empty page says what to do (and, for the
// files, brings the list back with a labelled button) until something is
// chosen. And every side-by-side screen as the window is resized, from the
// least size it allows to a large one: the panes fill it, nothing is cut.
#include "WalkStorageSupport.h"

#include "platform/core/AppHome.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/Popover.h"

#include <QDir>
#include <QFile>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

bool listShown() { return !PopoverController::visiblePopovers().isEmpty(); }

// The bar buttons on screen drawn as a glyph, not a word, that have no tool tip naming what they do.
QStringList unnamedGlyphButtons()
{
    QStringList unnamed;
    for (const QToolButton *button : Window::keyWindow()->findChildren<QToolButton *>()) {
        const QString shown = button->text();
        const bool glyph = !shown.isEmpty() && std::none_of(shown.begin(), shown.end(), [](QChar c) { return c.isLetter(); });
        if (button->isVisible() && glyph && button->toolTip().isEmpty())
            unnamed << shown;
    }
    return unnamed;
}

// The pixels of the canvas in the containers' own dark grey, which shows
// only where their panes leave it bare (and in the one-point gaps between them).
qint64 barePixels(QWidget *canvas)
{
    const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    qint64 bare = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            bare += (shot.pixel(x, y) & 0xffffff) == 0x282828;
    return bare;
}

} // namespace

TEST(WalkPadPanes, TheDocumentsPageAsksForAFileAndBringsTheListBack)
{
    const QString documents = QDir::cleanPath(AppHome::documents());
    QDir(documents).removeRecursively();
    QDir().mkpath(documents + "/Inbox");
    QFile file(documents + "/Tide table.pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();

    WalkApp app(UIUserInterfaceIdiom::Pad);
    ClickDriver &person = app.person;
    ASSERT_TRUE(person.tap(text("Documents_iTunes")));
    ASSERT_TRUE(person.until(listShown)) << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();

    // A click beside the list closes it: the page says what to do, and its button brings the list back.
    const QString ask = text("Choose a file message");
    ASSERT_TRUE(person.tapOver(ask));
    ASSERT_TRUE(person.until([] { return !listShown(); }));
    EXPECT_TRUE(person.sees(ask));
    EXPECT_EQ(unnamedGlyphButtons().join(QLatin1Char(' ')), QString());
    ASSERT_TRUE(person.untilTappable(text("Show List")));
    ASSERT_TRUE(person.tap(text("Show List")));
    ASSERT_TRUE(person.until(listShown));
    person.waitForStillScreen();

    // A file chosen: the page shows it, and asks no more.
    ASSERT_TRUE(person.tap(text("iTunes/Inbox")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tide table.pdf")));
    ASSERT_TRUE(person.tap(QStringLiteral("Tide table.pdf")));
    ASSERT_TRUE(person.untilGone(ask)) << person.visibleTexts().join(" | ").toStdString();
    const WebDAVDounloadViewController *viewer = shownViewer(app);
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->urlString().isEmpty());
}

TEST(WalkPadPanes, TheMailPageSaysHowToReachAMessage)
{
    WalkApp app(UIUserInterfaceIdiom::Pad);
    ClickDriver &person = app.person;
    ASSERT_TRUE(person.tap(text("Mail")));
    const QString ask = text("Choose a message message");
    ASSERT_TRUE(person.untilSees(ask)) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("Mailboxes")));
    ASSERT_TRUE(person.until(listShown));
    person.waitForStillScreen();
    ASSERT_TRUE(person.tapOver(ask));
    ASSERT_TRUE(person.until([] { return !listShown(); }));
    EXPECT_TRUE(person.sees(ask));
    EXPECT_EQ(unnamedGlyphButtons().join(QLatin1Char(' ')), QString());
}

// Each side-by-side screen, opened from the ring, then the window resized
// to the least size it allows, to 1366 x 768 and to a large one: the panes
// fill the window (no bare strip at the right or the bottom, the Add Files
// bar at the bottom), and the layout check finds nothing.
TEST(WalkPadPanes, EverySplitScreenFillsTheWindowAtEverySize)
{
    QDir(AppHome::documents()).removeRecursively();
    QDir().mkpath(AppHome::documents() + "/Inbox");
    WalkApp app(UIUserInterfaceIdiom::Pad);
    ClickDriver &person = app.person;
    turnPadToLandscape(app);
    struct Screen {
        const char *entry;
        const char *then; // a row tapped once the screen shows; none: nothing
    };
    const QSize sizes[] = {app.frame->minimumSize(), {1366, 768}, {2560, 1440}};
    for (const Screen &screen : {Screen{"Documents_iTunes", "iTunes/Inbox"}, Screen{"Server", nullptr},
                                 Screen{"Contacts", nullptr}, Screen{"Add Printer", nullptr}}) {
        SCOPED_TRACE(screen.entry);
        app.frame->resize(1024, 704);
        ASSERT_TRUE(person.until([&] { return app.frame->size() == QSize(1024, 704); }));
        NavigationController *home = homeNavigation(app);
        ASSERT_TRUE(person.tap(text(screen.entry)));
        ASSERT_TRUE(person.until([&] { return home->viewControllers().size() == 2; }));
        if (screen.then) {
            ASSERT_TRUE(person.untilTappable(text(screen.then)));
            ASSERT_TRUE(person.tap(text(screen.then)));
            ASSERT_TRUE(person.untilSees(text("Add Files...")));
        }
        for (const QSize size : sizes) {
            SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
            app.frame->resize(size);
            ASSERT_TRUE(person.until([&] { return app.frame->size() == size; }));
            person.waitForStillScreen();
            Window *canvas = Window::keyWindow();
            ASSERT_EQ(QSize(int(canvas->frame().size.width), int(canvas->frame().size.height)), size);
            // The one-point gap between the panes, no more.
            EXPECT_LE(barePixels(canvas), qint64(size.height())) << "a pane leaves the window bare";
            QStringList findings;
            for (const LayoutFinding &finding : checkLayout(canvas, {1, kLeastReadableDesktopPixels}))
                findings << describe(finding);
            EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
            if (screen.then) {
                const Spot bar = person.find(text("Add Files..."));
                ASSERT_TRUE(bar);
                EXPECT_GT(ClickDriver::centreInTopLevel(bar).y(), size.height() - 44) << "the Add Files bar is not at the bottom";
            }
        }
        ASSERT_TRUE(person.tap(home->navigationBar()->backButton()));
        ASSERT_TRUE(person.until([&] { return home->viewControllers().size() == 1; }));
    }
}
