// The pad's side-by-side screens in portrait, where their list is a
// popover: once it is closed, the empty page says what to do (and, for the
// files, brings the list back with a labelled button) until something is
// chosen.
#include "WalkStorageSupport.h"

#include "platform/core/AppHome.h"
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
    ASSERT_TRUE(person.tapOver(person.findAll(ask).value(0))) << person.visibleTexts().join(" | ").toStdString();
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
    ASSERT_TRUE(person.tapOver(person.findAll(ask).value(0)));
    ASSERT_TRUE(person.until([] { return !listShown(); }));
    EXPECT_TRUE(person.sees(ask));
    EXPECT_EQ(unnamedGlyphButtons().join(QLatin1Char(' ')), QString());
}
