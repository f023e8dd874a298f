// The memo and calendar screens walked from the home menu in both idioms:
// a note written and printed, a calendar of picked photos chosen and
// printed, each to a loopback printer and drawn by Ghostscript.
#include "WalkPrinter.h"

#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "shell/ImageViewController.h"
#include "shell/RootViewController.h"
#include "support/PrintCapture.h"

#include <QAbstractButton>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkNotes : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

// The visible text view of the memo editor.
TextView *memoText()
{
    for (TextView *view : Window::keyWindow()->findChildren<TextView *>())
        if (view->isVisible())
            return view;
    return nullptr;
}

// Taps Print once the dialog takes it, and answers the pages the printer drew.
QList<QImage> printAndRead(ClickDriver &person, RawPort &printer)
{
    EXPECT_TRUE(person.untilSees(text("Print"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.untilTappable(text("Print")));
    EXPECT_TRUE(person.tap(text("Print")));
    return renderPostScript(printer.bytes());
}

// Puts one photo in the Pictures folder of a home of its own, where the picker looks.
void placePhoto(const QTemporaryDir &home, const QString &name, const QColor &colour)
{
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(colour);
    ASSERT_TRUE(photo.save(home.filePath(QStringLiteral("Pictures/") + name)));
    qputenv("HOME", home.path().toUtf8());
}

// From the home menu: the entry's picker, the photo named name picked, then on to the next screen.
testing::AssertionResult pickOnePhoto(WalkApp &app, const QString &entry, const QString &name)
{
    ClickDriver &person = app.person;
    const auto failed = [&](const char *step) {
        return testing::AssertionFailure() << step << ": " << person.visibleTexts().join(" | ").toStdString();
    };
    if (!person.tap(entry) || !person.untilSees(name))
        return failed("the picker");
    if (!person.tap(name) || !person.tap(QStringLiteral("Open")))
        return failed("the pick");
    auto root = app.delegate->rootView();
    if (!person.until([&] { return root->pickedPhotos()->keys.size() == 1; }))
        return failed("the photo picked");
    const QString next = root->imageViewController()->nextItem()->title();
    if (!person.untilTappable(next) || !person.tap(next))
        return failed("the next screen");
    return testing::AssertionSuccess();
}

} // namespace

TEST_P(WalkNotes, WritesANoteAndPrintsIt)
{
    START_SNMPD(snmpd, "color-laser");
    RawPort printer;
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    ASSERT_TRUE(person.tap(text("Note")));
    if (!Device::isPad()) { // the list first
        ASSERT_TRUE(person.untilSees(text("Create Note"))) << person.visibleTexts().join(" | ").toStdString();
        ASSERT_TRUE(person.tap(text("Create Note")));
    }
    ASSERT_TRUE(person.until([&] { return bool(person.find(text("Memo Title"))); }))
        << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();
    ASSERT_TRUE(person.typeInto(text("Memo Title"), QStringLiteral("Harbour")));
    TextView *body = memoText();
    ASSERT_TRUE(body);
    ASSERT_TRUE(person.tap(body->textEdit()));
    for (int i = 1; i <= 12; ++i) {
        person.type(QStringLiteral("High water at %1 MMMMMMMMMMMMMMMMMMMM").arg(i));
        person.key(Qt::Key_Return);
    }
    ASSERT_TRUE(person.tap(text("Print Settings")));

    const QList<QImage> pages = printAndRead(person, printer);
    ASSERT_GE(pages.size(), 1);
    EXPECT_GT(darkPixels(pages.first()), 2000);
}

TEST_P(WalkNotes, ChoosesACalendarForPickedPhotosAndPrintsIt)
{
    START_SNMPD(snmpd, "color-laser");
    RawPort printer;
    QTemporaryDir home;
    ASSERT_NO_FATAL_FAILURE(placePhoto(home, QStringLiteral("bay.jpg"), QColor(30, 60, 220)));
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    ASSERT_TRUE(pickOnePhoto(app, text("Calendar"), QStringLiteral("bay.jpg")));

    // The options: the "This Month Only" segment, then on to the print dialog.
    ASSERT_TRUE(person.untilSees(text("CalenderOnly"))) << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();
    ASSERT_TRUE(person.tap(text("CalenderOnly")));
    ASSERT_TRUE(person.tap(text("Print Settings")));
    const QList<QImage> pages = printAndRead(person, printer);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_GT(darkPixels(pages.first()), 2000);
}

// The calendar's options under a bar with "Print Settings" on the right and,
// on phone, a back button titled after the photos screen ("Photos for the
// Calendar"; on pad the left item is Cancel): the title keeps its room (the
// back button takes the short title where it must), and the back button
// still goes back.
TEST_P(WalkNotes, TheCalendarOptionsBarShowsItsTitleBetweenItsButtons)
{
    QTemporaryDir home;
    ASSERT_NO_FATAL_FAILURE(placePhoto(home, QStringLiteral("bay.jpg"), QColor(30, 60, 220)));
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    ASSERT_TRUE(pickOnePhoto(app, text("Calendar"), QStringLiteral("bay.jpg")));
    ASSERT_TRUE(person.untilSees(text("CalenderOnly"))) << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();

    QStringList findings;
    for (const LayoutFinding &finding : checkLayout(Window::keyWindow()))
        findings << describe(finding);
    EXPECT_TRUE(findings.isEmpty()) << findings.join("\n").toStdString();
    NavigationBar *bar = nullptr;
    for (NavigationBar *shown : Window::keyWindow()->findChildren<NavigationBar *>()) {
        for (QAbstractButton *button : shown->findChildren<QAbstractButton *>())
            if (shown->isVisible() && button->isVisible() && button->text() == text("Print Settings"))
                bar = shown;
    }
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->titleText(), text("Calendar"));
    EXPECT_TRUE(person.sees(text("Calendar"))) << person.visibleTexts().join(" | ").toStdString();

    if (!Device::isPad()) {
        ASSERT_TRUE(person.tap(bar->backButton()));
        EXPECT_TRUE(person.untilGone(text("CalenderOnly"))) << person.visibleTexts().join(" | ").toStdString();
    }
}

// A card's text is written in the memo editor; it does not open on the note written last.
TEST_P(WalkNotes, ACardsTextStartsEmptyAfterANote)
{
    QTemporaryDir home;
    ASSERT_NO_FATAL_FAILURE(placePhoto(home, QStringLiteral("dune.jpg"), QColor(220, 60, 30)));
    WalkApp app(GetParam());
    ClickDriver &person = app.person;

    ASSERT_TRUE(person.tap(text("Note")));
    if (!Device::isPad()) {
        ASSERT_TRUE(person.untilSees(text("Create Note"))) << person.visibleTexts().join(" | ").toStdString();
        ASSERT_TRUE(person.tap(text("Create Note")));
    }
    ASSERT_TRUE(person.until([&] { return bool(person.find(text("Memo Title"))); }));
    person.waitForStillScreen();
    ASSERT_TRUE(person.typeInto(text("Memo Title"), QStringLiteral("Shopping")));
    ASSERT_TRUE(person.tap(memoText()->textEdit()));
    person.type(QStringLiteral("Bread and milk"));
    const QString back = QStringLiteral("\u2039 ") + (Device::isPad() ? text("Main") : text("Note"));
    ASSERT_TRUE(person.tap(back));
    if (!Device::isPad()) {
        ASSERT_TRUE(person.untilSees(QStringLiteral("Shopping"))); // stored on the way out
        ASSERT_TRUE(person.tap(QStringLiteral("\u2039 ") + text("Main")));
    }
    ASSERT_TRUE(person.untilSees(text("Card"))) << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();

    ASSERT_TRUE(pickOnePhoto(app, text("Card"), QStringLiteral("dune.jpg")));
    if (!Device::isPad()) { // the list first: the note is there to choose, or a new one
        ASSERT_TRUE(person.untilSees(text("Create Note"))) << person.visibleTexts().join(" | ").toStdString();
        EXPECT_TRUE(person.sees(QStringLiteral("Shopping")));
        ASSERT_TRUE(person.tap(text("Create Note")));
    }
    ASSERT_TRUE(person.until([&] { return bool(person.find(text("Memo Title"))); }))
        << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();
    EXPECT_FALSE(person.sees(QStringLiteral("Shopping")));
    ASSERT_TRUE(memoText());
    EXPECT_EQ(memoText()->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(, WalkNotes, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
