// A desktop keyboard on the screens, through the desktop frame as a person
// types: Return takes the default button, Escape cancels or goes back, Tab
// moves between the controls a person can reach and a ring shows where it
// is, Space and Return press the focused control, the arrows move in lists;
// the frontmost layer (an alert, a popover, a sheet) takes the keys before
// what lies behind it.
#include "UiTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyFocus.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "support/ClickDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// A form of text fields with a Done button and a Cancel button; it logs their taps.
class FormScreen : public ViewController {
public:
    FormScreen(QStringList *log, QString name) : m_log(log), m_name(std::move(name)) {}

    TextField *fields[4] = {};
    View *cover = nullptr;
    // What Cancel does after it is logged.
    std::function<void()> cancelled;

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
        cover = new View(CGRectMake(0, 260, 320, 60)); // over the last field
        cover->setBackgroundColor(Qt::gray);
        view()->addSubview(cover);
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
            QStringLiteral("Save it"), UIBarButtonItemStyle::Done, [this] { m_log->append(m_name + " done"); }));
        navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Cancel, [this] {
            m_log->append(m_name + " cancel");
            if (cancelled)
                cancelled();
        }));
    }

private:
    QStringList *m_log;
    QString m_name;
};

class Answers : public AlertViewDelegate, public PopoverControllerDelegate {
public:
    QStringList *log = nullptr;
    void clickedButtonAtIndex(AlertView *, int index) override { log->append(QStringLiteral("alert %1").arg(index)); }
    void alertViewCancel(AlertView *) override { log->append("alert closed"); }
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

TEST(Keyboard, TabMovesBetweenTheReachableViewsInScreenOrder)
{
    KeyboardFixture f;
    TextField *const *fields = f.form->fields;
    NavigationBar *bar = f.nav->navigationBar();
    QWidget *cancel = bar->buttonForItem(f.form->navigationItem().leftBarButtonItem().get());
    QWidget *save = bar->buttonForItem(f.form->navigationItem().rightBarButtonItem().get());
    // From nowhere Tab starts at the top, the bar's buttons; the covered field is never reached.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget *then;
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, cancel},
        {Qt::Key_Tab, Qt::NoModifier, save},
        {Qt::Key_Tab, Qt::NoModifier, fields[1]->lineEdit()},
        {Qt::Key_Tab, Qt::NoModifier, fields[2]->lineEdit()},
        {Qt::Key_Tab, Qt::NoModifier, fields[0]->lineEdit()},
        {Qt::Key_Tab, Qt::NoModifier, cancel},
        {Qt::Key_Tab, Qt::ShiftModifier, fields[0]->lineEdit()},
        {Qt::Key_Backtab, Qt::ShiftModifier, fields[2]->lineEdit()},
    };
    for (const auto &step : steps) {
        f.person.key(step.key, step.modifiers);
        QWidget *focus = Window::keyWindow()->focusWidget();
        EXPECT_EQ(focus, step.then) << (focus ? focus->metaObject()->className() : "none");
    }
    // Typing goes to the field Tab reached; a hidden field drops out of the round.
    f.person.type(QStringLiteral("x"));
    EXPECT_EQ(fields[2]->text(), QStringLiteral("x"));
    fields[0]->setHidden(true);
    f.person.key(Qt::Key_Tab);
    EXPECT_EQ(Window::keyWindow()->focusWidget(), cancel);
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

// The view that has the keyboard focus in the key window, through the desktop frame.
QWidget *keyFocusWidget()
{
    QWidget *w = Window::keyWindow()->focusWidget();
    return w && w->hasFocus() ? w : nullptr;
}

// The bar makes its buttons anew whenever one of its items changes; Escape
// goes back through the back button on show, never through one made before.
TEST(Keyboard, EscapeGoesBackAfterTheBarMadeItsButtonsAnew)
{
    KeyboardFixture f;
    auto pushed = f.ui.screen("Pushed");
    auto edit = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Edit, [] {});
    pushed->navigationItem().setRightBarButtonItem(edit);
    f.nav->pushViewController(pushed, true);
    f.person.settle();
    edit->setEnabled(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const Spot back = f.person.find(QStringLiteral("\u2039 Back"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.widget.data(), f.nav->navigationBar()->backButton());
    f.person.key(Qt::Key_Escape);
    EXPECT_EQ(f.nav->topViewController(), f.form.get());
}

// One of every control a person reaches with Tab, made out of screen order,
// and two that Tab passes by: a disabled button and one under another view.
// It logs what each control does.
class EveryControl : public ViewController,
                     public TableViewDataSource,
                     public TableViewDelegate,
                     public PickerViewDataSource,
                     public PickerViewDelegate {
public:
    explicit EveryControl(QStringList *log) : m_log(log) {}

    TableView *table = nullptr;
    PickerView *picker = nullptr;
    SegmentedControl *segments = nullptr;
    Switch *toggle = nullptr;
    Button *press = nullptr, *disabled = nullptr, *covered = nullptr;
    TextField *field = nullptr;
    BarButtonItemPtr cancel, save;

    int numberOfRowsInSection(TableView *, int) override { return 3; }
    TableViewCell *cellForRowAtIndexPath(TableView *, IndexPath p) override
    {
        auto *cell = new TableViewCell;
        cell->textLabel()->setText(QStringLiteral("Row %1").arg(p.row));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView *, IndexPath p) override { m_log->append(QStringLiteral("row %1").arg(p.row)); }
    int numberOfComponentsInPickerView(PickerView *) override { return 1; }
    int numberOfRowsInComponent(PickerView *, int) override { return 5; }
    QString titleForRow(PickerView *, int row, int) override { return QStringLiteral("Item %1").arg(row); }
    void didSelectRow(PickerView *, int row, int) override { m_log->append(QStringLiteral("picker %1").arg(row)); }

    // The stops in the order Tab reaches them.
    QList<QWidget *> stopsInScreenOrder() const
    {
        NavigationBar *bar = navigationController()->navigationBar();
        QList<QWidget *> stops;
        stops << bar->buttonForItem(cancel.get()) << bar->buttonForItem(save.get()) << field->lineEdit() << press << toggle
              << segments;
        for (int row = 0; row < 3; ++row)
            stops << table->cellForRowAtIndexPath({0, row});
        return stops << picker->wheel(0);
    }

protected:
    void viewDidLoad() override
    {
        picker = new PickerView(CGRectMake(20, 420, 300, 150));
        picker->setDataSource(this);
        picker->setDelegate(this);
        view()->addSubview(picker);
        picker->reloadAllComponents();
        table = new TableView(CGRectMake(20, 230, 300, 132));
        table->setDataSource(this);
        table->setDelegate(this);
        view()->addSubview(table);
        table->reloadData();
        segments = new SegmentedControl({"One", "Two", "Three"});
        segments->setFrame(CGRectMake(20, 170, 240, 44));
        segments->setEnabled(false, 1);
        segments->addTarget([this](Control *) { note("segment %1", segments->selectedSegmentIndex()); },
                            UIControlEventValueChanged);
        view()->addSubview(segments);
        toggle = new Switch(CGRectMake(220, 110, 0, 0));
        toggle->addTarget([this](Control *) { note("switch %1", toggle->isOn()); }, UIControlEventValueChanged);
        view()->addSubview(toggle);
        press = button("Press", CGRectMake(20, 110, 120, 37));
        field = new TextField(CGRectMake(20, 60, 180, 31));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setPlaceholder("Name");
        view()->addSubview(field);
        disabled = button("Off", CGRectMake(400, 60, 100, 37));
        disabled->setEnabled(false);
        covered = button("Under", CGRectMake(400, 110, 100, 37));
        auto *cover = new View(CGRectMake(390, 100, 140, 60));
        cover->setBackgroundColor(Qt::gray);
        view()->addSubview(cover);
        cancel = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Cancel, [this] { m_log->append("cancel"); });
        save = std::make_shared<BarButtonItem>("Save it", UIBarButtonItemStyle::Done, [this] { m_log->append("done"); });
        navigationItem().setLeftBarButtonItem(cancel);
        navigationItem().setRightBarButtonItem(save);
    }

private:
    Button *button(const QString &title, CGRect frame)
    {
        auto *b = new Button(UIButtonType::RoundedRect, frame);
        b->setTitle(title, UIControlStateNormal);
        b->addTarget([this, title](Control *) { m_log->append(title.toLower()); }, UIControlEventTouchUpInside);
        view()->addSubview(b);
        return b;
    }
    void note(const char *what, int value) { m_log->append(QString::fromLatin1(what).arg(value)); }
    QStringList *m_log;
};

struct EveryControlFixture : KeyboardFixture {
    EveryControlFixture()
    {
        screen = std::make_shared<EveryControl>(&ui.log);
        nav->pushViewController(screen, false);
        person.settle();
        ui.log.clear();
    }
    // Tabs until target has the focus; false when a round of the stops passes without it.
    bool tabTo(QWidget *target)
    {
        for (int i = 0; i < 20 && keyFocusWidget() != target; ++i)
            person.key(Qt::Key_Tab);
        return keyFocusWidget() == target;
    }
    std::shared_ptr<EveryControl> screen;
};

TEST(Keyboard, TabReachesEveryControlInScreenOrderPassingTheDisabledAndTheCovered)
{
    EveryControlFixture f;
    const QList<QWidget *> stops = f.screen->stopsInScreenOrder();
    ASSERT_FALSE(stops.contains(nullptr));
    QList<QWidget *> reached;
    for (int i = 0; i < stops.size() + 1; ++i) {
        f.person.key(Qt::Key_Tab);
        reached << keyFocusWidget();
    }
    EXPECT_EQ(reached, stops + QList<QWidget *>{stops.first()}); // and round to the first
    QList<QWidget *> back;
    for (int i = 0; i < 3; ++i) {
        f.person.key(Qt::Key_Tab, Qt::ShiftModifier);
        back << keyFocusWidget();
    }
    EXPECT_EQ(back, (QList<QWidget *>{stops.last(), stops[stops.size() - 2], stops[stops.size() - 3]}));
    EXPECT_FALSE(reached.contains(f.screen->disabled));
    EXPECT_FALSE(reached.contains(f.screen->covered));
}

TEST(Keyboard, SpaceAndReturnPressTheFocusedControlAndArrowsMoveInsideIt)
{
    EveryControlFixture f;
    EveryControl &s = *f.screen;
    NavigationBar *bar = f.nav->navigationBar();
    // Each row: the control Tab goes to, the keys pressed there, what the screen heard.
    const struct {
        QWidget *control;
        QList<Qt::Key> keys;
        QStringList heard;
    } cases[] = {
        {bar->buttonForItem(s.save.get()), {Qt::Key_Return}, {"done"}},
        {bar->buttonForItem(s.cancel.get()), {Qt::Key_Space}, {"cancel"}},
        {s.press, {Qt::Key_Space, Qt::Key_Return}, {"press", "press"}},
        {s.toggle, {Qt::Key_Space, Qt::Key_Space}, {"switch 1", "switch 0"}},
        // The disabled middle segment is passed over; the arrows stop at the ends.
        {s.segments, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Space, Qt::Key_Left, Qt::Key_Return}, {"segment 2", "segment 0"}},
        {s.table->cellForRowAtIndexPath({0, 0}),
         {Qt::Key_Down, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space},
         {"row 1", "row 2"}},
        {s.picker->wheel(0), {Qt::Key_Down, Qt::Key_Down}, {"picker 1", "picker 2"}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(f.tabTo(c.control)) << c.heard.join(", ").toStdString();
        f.ui.log.clear();
        for (Qt::Key key : c.keys)
            f.person.key(key);
        EXPECT_EQ(f.ui.log, c.heard);
    }
    EXPECT_EQ(s.segments->selectedSegmentIndex(), 0);
    EXPECT_EQ(s.table->indexPathForSelectedRow(), (IndexPath{0, 2}));
}

// The pixels of the focus ring in rect of the window's picture.
int ringPixels(const QImage &picture, QRect rect)
{
    int count = 0;
    rect &= picture.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            count += c.red() > 230 && c.green() > 140 && c.green() < 190 && c.blue() < 40;
        }
    }
    return count;
}

TEST(Keyboard, TheFocusRingShowsOnTheControlTheKeysReachedUntilAClickGoesElsewhere)
{
    EveryControlFixture f;
    EveryControl &s = *f.screen;
    Window *window = Window::keyWindow();
    auto placeOf = [&](QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    QList<QWidget *> controls;
    controls << s.press << s.toggle << s.table->cellForRowAtIndexPath({0, 1}) << s.field->lineEdit();
    QImage picture = window->grab().toImage();
    for (QWidget *control : controls)
        EXPECT_EQ(ringPixels(picture, placeOf(control)), 0);
    for (QWidget *control : controls) {
        ASSERT_TRUE(f.tabTo(control));
        EXPECT_EQ(FocusRing::host(), control);
        picture = window->grab().toImage();
        for (QWidget *other : controls)
            EXPECT_EQ(ringPixels(picture, placeOf(other)) > 20, other == control) << other->metaObject()->className();
    }
    // A click puts the focus elsewhere and takes the ring away.
    ASSERT_TRUE(f.person.tap(QStringLiteral("Item 1")));
    EXPECT_EQ(FocusRing::host(), nullptr);

    // A screen that came over the focused control and went again leaves no
    // ring on a control that lost the focus meanwhile.
    ASSERT_TRUE(f.tabTo(s.press));
    f.nav->pushViewController(f.ui.screen("Pushed"), false);
    f.person.settle();
    f.person.key(Qt::Key_Escape);
    f.person.settle();
    ASSERT_EQ(f.nav->topViewController(), f.screen.get());
    picture = window->grab().toImage();
    EXPECT_EQ(ringPixels(picture, placeOf(s.press)) > 20, s.press->hasFocus());
    EXPECT_EQ(FocusRing::host() == s.press, s.press->hasFocus());
}

// Rows of a list that the arrows walk through.
class LongList : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit LongList(QStringList *log) : m_log(log) {}
    TableView *table = nullptr;
    int numberOfRowsInSection(TableView *, int) override { return 60; }
    TableViewCell *cellForRowAtIndexPath(TableView *t, IndexPath p) override
    {
        TableViewCell *cell = t->dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = new TableViewCell(UITableViewCellStyle::Default, "Row");
        cell->textLabel()->setText(QStringLiteral("Row %1").arg(p.row));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView *t, IndexPath p) override
    {
        m_log->append(QStringLiteral("row %1").arg(p.row));
        t->reloadData(); // as a settings list does, to show what the row changed
    }

protected:
    void loadView() override
    {
        table = new TableView(Device::applicationFrame(), UITableViewStyle::Grouped);
        table->setDataSource(this);
        table->setDelegate(this);
        setView(table);
    }

private:
    QStringList *m_log;
};

TEST(Keyboard, ArrowsWalkALongListBringingEachRowIntoSightAndKeepItAfterAPress)
{
    KeyboardFixture f;
    auto list = std::make_shared<LongList>(&f.ui.log);
    f.nav->pushViewController(list, false);
    f.person.settle();
    for (int i = 0; i < 10 && !qobject_cast<TableViewCell *>(keyFocusWidget()); ++i)
        f.person.key(Qt::Key_Tab);
    ASSERT_EQ(keyFocusWidget(), list->table->cellForRowAtIndexPath({0, 0}));
    for (int row = 1; row <= 45; ++row) {
        f.person.key(Qt::Key_Down);
        TableViewCell *cell = list->table->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr) << row;
        ASSERT_EQ(keyFocusWidget(), cell) << row;
        ASSERT_EQ(f.person.whyNotClickable(f.person.spotOf(cell)), "") << row;
    }
    f.person.key(Qt::Key_Up);
    f.person.key(Qt::Key_Space);
    EXPECT_EQ(f.ui.log, QStringList{"row 44"});
    // The list drew itself anew; the row pressed keeps the keys and is still in sight.
    EXPECT_EQ(keyFocusWidget(), list->table->cellForRowAtIndexPath({0, 44}));
    EXPECT_TRUE(f.person.sees(QStringLiteral("Row 44")));
    f.person.key(Qt::Key_Down);
    EXPECT_EQ(keyFocusWidget(), list->table->cellForRowAtIndexPath({0, 45}));
}

// Escape closes the frontmost layer only: the alert, then the sheet that
// the popover's screen presented over it, then the popover, then back.
TEST(Keyboard, EscapeClosesTheFrontmostLayerFirst)
{
    KeyboardFixture f;
    auto pushed = f.ui.screen("Pushed");
    f.nav->pushViewController(pushed, false);
    auto content = std::make_shared<FormScreen>(&f.ui.log, QStringLiteral("popover"));
    PopoverController popover(content);
    popover.setDelegate(&f.answers);
    popover.setPopoverContentSize(CGSizeMake(320, 400));
    popover.presentPopoverFromRect(CGRectMake(300, 100, 10, 10), pushed->view(), UIPopoverArrowDirectionUp, false);
    auto sheetContent = std::make_shared<FormScreen>(&f.ui.log, QStringLiteral("sheet"));
    auto sheet = std::make_shared<NavigationController>(sheetContent);
    sheet->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    sheetContent->cancelled = [&] { sheet->dismissViewControllerAnimated(true); };
    pushed->presentViewController(sheet, false);
    auto *alert = new AlertView(QStringLiteral("Question"), QString(), &f.answers, QStringLiteral("Cancel"), {"OK"});
    alert->show();
    f.person.settle();
    f.ui.log.clear();

    const struct {
        const char *heard;
        std::function<bool()> after;
    } steps[] = {
        {"alert 0", [] { return AlertView::visibleAlerts().isEmpty(); }},
        {"sheet cancel", [&] { return !pushed->presentedViewController() && popover.isPopoverVisible(); }},
        {"popover gone", [&] { return !popover.isPopoverVisible() && f.nav->topViewController() == pushed.get(); }},
        {nullptr, [&] { return f.nav->topViewController() == f.form.get(); }},
    };
    for (const auto &step : steps) {
        f.ui.log.clear();
        f.person.key(Qt::Key_Escape);
        if (step.heard) {
            EXPECT_EQ(f.ui.log.filter(QRegularExpression("^(alert|sheet|popover|form)")), QStringList{step.heard});
        }
        EXPECT_TRUE(step.after()) << (step.heard ? step.heard : "back");
    }
}

// A question whose cancel button destroys work keeps Escape from it: Escape
// closes it with no answer, Return still takes its last button.
TEST(Keyboard, EscapeClosesAQuestionWithoutAnEscapeButtonUnanswered)
{
    KeyboardFixture f;
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        f.ui.log.clear();
        auto *alert = new AlertView(QStringLiteral("A job is printing."), QString(), &f.answers,
                                    QStringLiteral("Cancel printing"), {"Keep printing"});
        alert->setEscapeButtonIndex(AlertView::kNoButton);
        alert->show();
        f.person.settle();
        f.person.key(key);
        EXPECT_EQ(f.ui.log, QStringList{key == Qt::Key_Escape ? "alert closed" : "alert 1"});
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    }
}

TEST(Keyboard, AKeyTheFrameGetsWhileAnotherWindowHasTheFocusReachesTheCanvasOnce)
{
    // As a file dialog closes, the frame may get keys while the focus is
    // still in the dialog: the canvas cannot take the focus then, and a key
    // it lets pass comes back up to the frame, which must keep it.
    KeyboardFixture f;
    QWidget other;
    other.show();
    other.activateWindow();
    other.setFocus();
    f.person.settle();
    ASSERT_FALSE(f.frame->isAncestorOf(QApplication::focusWidget()));
    for (const int key : {int(Qt::Key_F13), int(Qt::Key_Escape)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(f.frame.get(), &press);
    }
    EXPECT_EQ(f.ui.log.filter(QRegularExpression(" cancel$")), QStringList({"form cancel"}));
}

// A sheet whose one way out is its Done item.
class DoneSheet : public ViewController {
public:
    explicit DoneSheet(QStringList *log) : m_log(log) {}

protected:
    void viewDidLoad() override
    {
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Done, [this] {
            m_log->append("sheet done");
            dismissViewControllerAnimated(true);
        }));
    }

private:
    QStringList *m_log;
};

// A row of buttons, each opening one kind of layer: a popover, an alert, a
// sheet with only Done, a screen pushed over it.
class LayerOpeners : public ViewController {
public:
    explicit LayerOpeners(QStringList *log) : m_log(log) {}
    QList<Button *> buttons;
    std::unique_ptr<PopoverController> popover;

protected:
    void viewDidLoad() override
    {
        const std::pair<const char *, std::function<void(Button *)>> openers[] = {
            {"Popover",
             [this](Button *b) {
                 popover = std::make_unique<PopoverController>(std::make_shared<FormScreen>(m_log, QStringLiteral("popover")));
                 popover->setPopoverContentSize(CGSizeMake(300, 300));
                 popover->presentPopoverFromRect(b->bounds(), b, UIPopoverArrowDirectionUp, true);
             }},
            {"Alert",
             [](Button *) { (new AlertView(QStringLiteral("Question"), QString(), nullptr, "Cancel", {"OK"}))->show(); }},
            {"Sheet",
             [this](Button *) {
                 auto sheet = std::make_shared<NavigationController>(std::make_shared<DoneSheet>(m_log));
                 sheet->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
                 presentViewController(sheet, true);
             }},
            {"Push", [this](Button *) { navigationController()->pushViewController(std::make_shared<ViewController>(), true); }},
            {"After", [](Button *) {}},
        };
        float x = 20;
        for (const auto &[title, open] : openers) {
            auto *b = new Button(UIButtonType::RoundedRect, CGRectMake(x, 80, 110, 37));
            b->setTitle(QString::fromLatin1(title), UIControlStateNormal);
            b->addTarget([b, open = open](Control *) { open(b); }, UIControlEventTouchUpInside);
            view()->addSubview(b);
            buttons << b;
            x += 130;
        }
    }

private:
    QStringList *m_log;
};

// Each layer opened with the keys and closed with Escape gives the focus
// (and its ring) back to the control that opened it: the next Tab goes on
// from there, not from the first control. The sheet with only Done closes
// by Escape too.
TEST(Keyboard, TheFocusComesBackToTheControlThatOpenedALayer)
{
    EveryControlFixture f;
    auto screen = std::make_shared<LayerOpeners>(&f.ui.log);
    f.nav->pushViewController(screen, false);
    f.person.settle();
    const std::function<bool()> gone[] = {
        [&] { return !screen->popover->isPopoverVisible(); },
        [] { return AlertView::visibleAlerts().isEmpty(); },
        [&] { return !screen->presentedViewController(); },
        [&] { return f.nav->topViewController() == screen.get(); },
    };
    for (int i = 0; i < 4; ++i) {
        Button *opener = screen->buttons[i];
        SCOPED_TRACE(opener->currentTitle().toStdString());
        ASSERT_TRUE(f.tabTo(opener));
        f.person.key(Qt::Key_Space);
        f.person.settle();
        ASSERT_FALSE(gone[i]());
        f.person.key(Qt::Key_Escape);
        f.person.settle();
        ASSERT_TRUE(gone[i]());
        EXPECT_EQ(keyFocusWidget(), opener);
        EXPECT_EQ(FocusRing::host(), opener);
        f.person.key(Qt::Key_Tab);
        EXPECT_EQ(keyFocusWidget(), screen->buttons[i + 1]);
    }
    EXPECT_TRUE(f.ui.log.contains("sheet done"));
}

// An editable text view is plain text: Tab and Shift+Tab leave it, as they
// leave a field, and type no tab.
TEST(Keyboard, TabLeavesAnEditableTextView)
{
    EveryControlFixture f;
    auto *text = new TextView(CGRectMake(20, 600, 300, 100));
    text->setEditable(true);
    f.screen->view()->addSubview(text);
    text->show();
    f.person.settle();
    ASSERT_TRUE(f.person.tap(text));
    f.person.type(QStringLiteral("ab"));
    ASSERT_EQ(keyFocusWidget(), text->textEdit());
    f.person.key(Qt::Key_Tab);
    EXPECT_NE(keyFocusWidget(), text->textEdit());
    EXPECT_EQ(text->text(), QStringLiteral("ab"));
    f.person.key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(keyFocusWidget(), text->textEdit());
    f.person.key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_NE(keyFocusWidget(), text->textEdit());
    EXPECT_EQ(text->text(), QStringLiteral("ab"));
}

} // namespace
} // namespace tw::test
