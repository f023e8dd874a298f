// Alerts answer their delegate by button index and tag, and show() returns
// before anyone answers: no nested event loop.
#include "UiTestSupport.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/MemoryShortAlert.h"
#include "platform/core/MemoryShort.h"

#include <QAbstractButton>
#include <new>
#include <thread>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Writes each callback down as one string in the order it arrives, so a single list comparison
// checks the order, the index and, for clicks, the tag.
class RecordingDelegate : public AlertViewDelegate {
public:
    QStringList calls;
    void clickedButtonAtIndex(AlertView *alert, int index) override
    {
        calls << QStringLiteral("clicked %1 tag %2").arg(index).arg(alert->tag());
    }
    void willDismissWithButtonIndex(AlertView *, int index) override { calls << QStringLiteral("will %1").arg(index); }
    void didDismissWithButtonIndex(AlertView *, int index) override { calls << QStringLiteral("did %1").arg(index); }
};

struct AlertCase {
    // Null stands for an alert without a cancel button: the test passes a null QString and then
    // expects cancelButtonIndex() to be -1.
    const char *cancel;
    QStringList others;
    int button; // the button clicked, in screen order
    QString expected; // the index the delegate hears
};

// The desktop program's events: memory that runs short while one is handled
// (an allocation that throws, a file that could not be read whole on the
// main thread) is an alert that says so, and the program goes on; what
// another thread noted (a print job's, which its own result reports) is
// not shown here.
TEST(Alert, MemoryThatRanShortForAnEventIsToldAndTheProgramGoesOn)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    f.window->makeKeyAndVisible();
    // Takes whatever note is already held, so that the first case sees only the shortage it causes
    // itself.
    takeMemoryShort();
    const struct {
        const char *what;
        // The throwing case spells out its bool return type: a lambda that only throws would
        // deduce void, which does not convert to this function type.
        std::function<bool()> deliver;
        bool answer;
        // Null means that no alert may appear for the case.
        const char *message;
    } cases[] = {
        {"a failed allocation", []() -> bool { throw std::bad_alloc(); }, false,
         "Memory ran short for what the program was doing."},
        {"a file not read whole",
         [] {
             noteMemoryShort(QStringLiteral("reading big.pdf (300 MB)"));
             return true;
         },
         true, "Memory ran short reading big.pdf (300 MB)."},
        {"another thread's note",
         [] {
             // The join makes sure the note has been made before the delivery returns, so the
             // missing alert is not a matter of timing.
             std::thread([] { noteMemoryShort(QStringLiteral("drawing page 2")); }).join();
             return true;
         },
         true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The exception must not escape the call: it comes back as false. The other two cases
        // return true, so the answer reports the delivery itself and not whether memory ran short.
        EXPECT_EQ(deliverAlertingMemoryShort(c.deliver), c.answer);
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        if (!c.message) {
            EXPECT_TRUE(alerts.isEmpty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0]->title(), QStringLiteral("Memory ran short"));
        EXPECT_EQ(alerts[0]->message(), QString::fromUtf8(c.message));
        QTest::mouseClick(alerts[0]->buttonAtIndex(0), Qt::LeftButton);
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        // Qt holds back deleteLater() deletions until control returns to an event loop, and the
        // test body runs none, so they are carried out by hand before the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The other thread's note was not shown as an alert, so whatever is still held is taken here
    // and cannot reach a later test.
    takeMemoryShort();
}

TEST(Alert, DelegateHearsTheIndexAndTagAndCallerContinuesAtOnce)
{
    // With a cancel button, index 0 is Cancel and the others count from 1, so button 2 of Cancel,
    // Print, Save is Save and is heard as 2. Without one the others count from 0, so button 1 of
    // Yes, No is No.
    const AlertCase cases[] = {
        {"Cancel", {"OK"}, 0, "0"}, {"Cancel", {"OK"}, 1, "1"},       {"Cancel", {"Print", "Save"}, 2, "2"},
        {nullptr, {"OK"}, 0, "0"},  {nullptr, {"Yes", "No"}, 1, "1"},
    };
    for (const AlertCase &c : cases) {
        UiFixture f(UIUserInterfaceIdiom::Pad);
        f.window->makeKeyAndVisible();
        RecordingDelegate delegate;
        auto *alert = new AlertView("Title", "Message", &delegate, c.cancel ? QString(c.cancel) : QString(), c.others);
        alert->setTag(3);
        // Becomes null when the alert is destroyed, which lets the end of the loop check that the
        // alert deleted itself; the test never deletes it.
        QPointer<AlertView> watch = alert;
        bool returned = false;
        alert->show();
        returned = true; // reached before any answer: show() does not wait
        EXPECT_TRUE(returned);
        EXPECT_TRUE(delegate.calls.isEmpty());
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(AlertView::visibleAlerts(), QList<AlertView *>{alert});
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancel ? 0 : -1);

        QAbstractButton *button = alert->buttonAtIndex(c.button);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // The button can still be clicked here because the alert's deletion waits for the posted
        // events sent below.
        QTest::mouseClick(button, Qt::LeftButton); // a second click answers nothing
        // One click gives three calls in a fixed order; for button 2 they are "clicked 2 tag 3",
        // "will 2" and "did 2".
        EXPECT_EQ(delegate.calls, QStringList({"clicked " + c.expected + " tag 3", "will " + c.expected, "did " + c.expected}));
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
    }
}

// The same point is clicked before, during and after the alert. It lies inside the control, which
// spans 10 to 110 across and 300 to 340 down, so the count goes 1, 1, 2.
TEST(Alert, CoversTheWindowSoNothingBehindTakesAClick)
{
    UiFixture f(UIUserInterfaceIdiom::Phone);
    f.window->makeKeyAndVisible();
    int taps = 0;
    auto *behind = new Control(CGRectMake(10, 300, 100, 40));
    behind->addTarget([&](Control *) { ++taps; }, UIControlEventTouchUpInside);
    f.window->addSubview(behind);
    clickAt(f.window.get(), QPoint(50, 320));
    EXPECT_EQ(taps, 1);

    RecordingDelegate delegate;
    auto *alert = new AlertView("Title", QString(), &delegate, "OK");
    alert->show();
    clickAt(f.window.get(), QPoint(50, 320));
    EXPECT_EQ(taps, 1);
    // Dismissing from code tells the delegate will and did but not clicked, since no button was
    // pressed.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(delegate.calls, (QStringList{"will 0", "did 0"}));
    // Deletes the dismissed alert before the last click, which must reach the control again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clickAt(f.window.get(), QPoint(50, 320));
    EXPECT_EQ(taps, 2);
}

// Long titles and button texts shrink, and two buttons too wide to stand
// side by side stand one above the other, before anything is cut.
TEST(Alert, LongTextsShrinkOrStackBeforeTheyAreCut)
{
    struct Case {
        QString title;
        const char *cancel;
        const char *other;
        // True when both buttons are expected at the same height, false when one stands above the
        // other.
        bool sideBySide;
    };
    const Case cases[] = {
        {"Printer not found", "Cancel", "Retry", true},
        {"Cannot connect to http://office-printer.local:631/ipp/print", "Cancel printing", "Add it anyway", false},
        {"Printer language not supported", "Cancel", "Add it anyway", true},
    };
    for (const Case &c : cases) {
        UiFixture f(UIUserInterfaceIdiom::Phone);
        f.window->makeKeyAndVisible();
        auto *alert = new AlertView(c.title, "The printer did not answer.", nullptr, c.cancel, {c.other});
        alert->show();
        const std::string name = c.title.toStdString();
        EXPECT_EQ(alert->buttonAtIndex(0)->y() == alert->buttonAtIndex(1)->y(), c.sideBySide) << name;
        QStringList findings;
        // The findings are gathered as text and compared with an empty list, so a failure prints
        // what was wrong with the layout.
        for (const LayoutFinding &finding : checkLayout(f.window.get()))
            findings << describe(finding);
        EXPECT_EQ(findings, QStringList()) << name;
        alert->dismissWithClickedButtonIndex(0, false);
    }
}

} // namespace
} // namespace tw::test

namespace tw::test {
namespace {

// Looks the title up from the index during the callback, so the log also shows that the index
// names the intended button.
class SheetLog : public ActionSheetDelegate {
public:
    QStringList calls;
    void clickedButtonAtIndex(ActionSheet *sheet, int index) override
    {
        calls << QStringLiteral("clicked %1 %2").arg(index).arg(sheet->buttonTitleAtIndex(index));
    }
    void didDismissWithButtonIndex(ActionSheet *, int index) override { calls << QStringLiteral("did %1").arg(index); }
};

TEST(ActionSheet, DestructiveFirstCancelLastAndAnsweredByIndex)
{
    UiFixture f(UIUserInterfaceIdiom::Phone);
    f.window->makeKeyAndVisible();
    SheetLog log;
    // The indices run Delete 0, Open 1, Copy 2, Cancel 3: destructive first, then the others in
    // the order given, then cancel.
    auto *sheet = new ActionSheet("Bookmark", &log, "Cancel", "Delete", {"Open", "Copy"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(f.window.get());
    EXPECT_TRUE(log.calls.isEmpty()); // returned before any answer
    ASSERT_NE(sheet->buttonAtIndex(3), nullptr);
    clickAt(f.window.get(), QPoint(160, 100)); // outside does nothing on phone
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(sheet->buttonAtIndex(2), Qt::LeftButton);
    EXPECT_EQ(log.calls, (QStringList{"clicked 2 Copy", "did 2"}));
    EXPECT_FALSE(sheet->isVisible());
}

TEST(ActionSheet, OnPadStandsByTheRectangleAndAClickOutsideCancels)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    f.window->makeKeyAndVisible();
    SheetLog log;
    // The empty destructive title takes no index, so Add Bookmark is 0, Print 1 and Cancel 2.
    auto *sheet = new ActionSheet(QString(), &log, "Cancel", QString(), {"Add Bookmark", "Print"});
    sheet->showFromRect(CGRectMake(600, 960, 44, 44), f.window.get(), true);
    // Cancel keeps its index although no button is made for it, so code that looks up a button by
    // index must expect null.
    EXPECT_EQ(sheet->buttonAtIndex(sheet->cancelButtonIndex()), nullptr); // no cancel button in a popover
    QAbstractButton *print = sheet->buttonAtIndex(1);
    ASSERT_NE(print, nullptr);
    const QPoint at = print->mapTo(f.window.get(), QPoint(0, 0));
    EXPECT_LT(at.y(), 960); // no room below: above the rectangle
    // The bound works out at 495, so the button has to start at 496 or further right, near the
    // rectangle at 600.
    EXPECT_GT(at.x(), 768 - 272 - 1);
    // The click lands far from the rectangle and is reported as if Cancel had been chosen, with
    // index 2, though that button does not exist.
    clickAt(f.window.get(), QPoint(100, 300));
    EXPECT_EQ(log.calls, (QStringList{"clicked 2 Cancel", "did 2"}));
}

} // namespace
} // namespace tw::test
