// A desktop keyboard on the screens, through the desktop frame as a person
// types: Return takes the default button, Escape cancels or goes back, Tab
// moves between the fields a person can reach; an alert or a popover in
// front takes the keys before the screen behind it.
#include "UiTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "support/ClickDriver.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

// A form of text fields with a Done button and a Cancel button; it logs their taps.
class FormScreen : public ViewController {
public:
    FormScreen(QStringList *log, QString name) : m_log(log), m_name(std::move(name)) {}

    TextField *fields[4] = {};
    View *cover = nullptr;

protected:
    void viewDidLoad() override
    {
        // Made out of screen order: Tab follows the places, not the making.
        const float tops[] = {200, 60, 130, 270};
        for (int i = 0; i < 4; ++i) {
            fields[i] = new TextField(CGRectMake(20, tops[i], 200, 31));
            fields[i]->setBorderStyle(UITextBorderStyle::RoundedRect);
            fields[i]->setPlaceholder(QStringLiteral("field %1").arg(i));
            view()->addSubview(fields[i]);
        }
        cover = new View(CGRectMake(0, 260, 320, 60));   // over the last field
        cover->setBackgroundColor(Qt::gray);
        view()->addSubview(cover);
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
            QStringLiteral("Save it"), UIBarButtonItemStyle::Done, [this] { m_log->append(m_name + " done"); }));
        navigationItem().setLeftBarButtonItem(
            std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Cancel, [this] { m_log->append(m_name + " cancel"); }));
    }

private:
    QStringList *m_log;
    QString m_name;
};

class Answers : public AlertViewDelegate, public PopoverControllerDelegate {
public:
    QStringList *log = nullptr;
    void clickedButtonAtIndex(AlertView *, int index) override { log->append(QStringLiteral("alert %1").arg(index)); }
    void popoverControllerDidDismissPopover(PopoverController *) override { log->append("popover gone"); }
};

// The form in a navigation screen, in a window shown through the desktop frame.
struct KeyboardFixture {
    KeyboardFixture() : ui(UIUserInterfaceIdiom::Pad), person(&ui.clock.clock())
    {
        form = std::make_shared<FormScreen>(&ui.log, QStringLiteral("form"));
        nav = std::make_shared<NavigationController>(form);
        Window *canvas = ui.window.release();
        canvas->setRootViewController(nav);
        frame = std::make_unique<WindowFrame>(canvas);
        frame->show();
        canvas->makeKeyAndVisible();
        frame->activateWindow();
        person.settle();
        answers.log = &ui.log;
    }
    TextField *focused() const
    {
        for (TextField *field : form->fields) {
            if (field->isFirstResponder())
                return field;
        }
        return nullptr;
    }

    UiFixture ui;
    ClickDriver person;
    std::shared_ptr<FormScreen> form;
    std::shared_ptr<NavigationController> nav;
    std::unique_ptr<WindowFrame> frame;
    Answers answers;
};

TEST(Keyboard, ReturnTakesTheDefaultButtonAndEscapeTheCancelButton)
{
    KeyboardFixture f;
    f.person.key(Qt::Key_Return);
    f.person.key(Qt::Key_Escape);
    f.person.key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(f.ui.log.filter(QRegularExpression(" (done|cancel)$")), QStringList({"form done", "form cancel", "form done"}));

    // In a text field Return ends the typing and still takes the default button.
    f.ui.log.clear();
    ASSERT_TRUE(f.person.typeInto(QStringLiteral("field 1"), QStringLiteral("ab")));
    f.person.key(Qt::Key_Return);
    EXPECT_EQ(f.form->fields[1]->text(), QStringLiteral("ab"));
    EXPECT_EQ(f.ui.log.filter(QRegularExpression(" (done|cancel)$")), QStringList({"form done"}));

    // A disabled button is not taken.
    f.ui.log.clear();
    f.form->navigationItem().rightBarButtonItem()->setEnabled(false);
    f.person.key(Qt::Key_Return);
    EXPECT_FALSE(f.ui.log.contains("form done"));
}

TEST(Keyboard, TabMovesBetweenTheReachableFieldsInScreenOrder)
{
    KeyboardFixture f;
    TextField *const *fields = f.form->fields;
    // From nowhere Tab starts at the top; the covered field is never reached.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        TextField *then;
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, fields[1]},     {Qt::Key_Tab, Qt::NoModifier, fields[2]},
        {Qt::Key_Tab, Qt::NoModifier, fields[0]},     {Qt::Key_Tab, Qt::NoModifier, fields[1]},
        {Qt::Key_Tab, Qt::ShiftModifier, fields[0]},  {Qt::Key_Backtab, Qt::ShiftModifier, fields[2]},
    };
    for (const auto &step : steps) {
        f.person.key(step.key, step.modifiers);
        EXPECT_EQ(f.focused(), step.then) << (f.focused() ? f.focused()->placeholder().toStdString() : "none");
    }
    // Typing goes to the field Tab reached; a hidden field drops out of the round.
    f.person.type(QStringLiteral("x"));
    EXPECT_EQ(fields[2]->text(), QStringLiteral("x"));
    fields[0]->setHidden(true);
    f.person.key(Qt::Key_Tab);
    EXPECT_EQ(f.focused(), fields[1]);
}

TEST(Keyboard, AnAlertInFrontTakesTheKeysAndTheTyping)
{
    KeyboardFixture f;
    ASSERT_TRUE(f.person.tap(QStringLiteral("field 1")));
    const struct {
        const char *cancel;
        QStringList others;
        Qt::Key key;
        const char *heard;
    } cases[] = {
        {"Cancel", {"OK"}, Qt::Key_Return, "alert 1"},
        {"Cancel", {"Later", "Now"}, Qt::Key_Return, "alert 2"},
        {"Cancel", {"OK"}, Qt::Key_Escape, "alert 0"},
        {nullptr, {"OK"}, Qt::Key_Escape, "alert 0"},
    };
    for (const auto &c : cases) {
        f.ui.log.clear();
        auto *alert = new AlertView(QStringLiteral("Question"), QString(), &f.answers,
                                    c.cancel ? QString::fromLatin1(c.cancel) : QString(), c.others);
        alert->show();
        f.person.settle();
        f.person.type(QStringLiteral("q"));
        f.person.key(c.key);
        EXPECT_EQ(f.ui.log, QStringList({QString::fromLatin1(c.heard)})) << c.heard;
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    }
    EXPECT_EQ(f.form->fields[1]->text(), QString());
}

TEST(Keyboard, EscapeGoesBackAndClosesAPopoverAsATapOutsideDoes)
{
    KeyboardFixture f;
    auto pushed = f.ui.screen("Pushed");
    f.nav->pushViewController(pushed, true);
    f.person.settle();
    ASSERT_EQ(f.nav->topViewController(), pushed.get());
    f.person.key(Qt::Key_Escape);
    EXPECT_EQ(f.nav->topViewController(), f.form.get());

    f.ui.log.clear();
    auto content = std::make_shared<FormScreen>(&f.ui.log, QStringLiteral("popover"));
    PopoverController popover(content);
    popover.setDelegate(&f.answers);
    popover.setPopoverContentSize(CGSizeMake(320, 400));
    popover.presentPopoverFromRect(CGRectMake(300, 100, 10, 10), f.form->view(), UIPopoverArrowDirectionUp, false);
    f.person.settle();
    // Return takes the popover's own default button, not the screen's behind it.
    f.person.key(Qt::Key_Return);
    f.person.key(Qt::Key_Escape);
    f.person.key(Qt::Key_Escape);
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(f.ui.log, QStringList({"popover done", "popover gone", "form cancel"}));
}

} // namespace
} // namespace tw::test
