// Controls: what each keyboard type lets through, the return key, editing
// events, switches, momentary segments and pickers.
#include "UiTestSupport.h"

#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"

#include <QLineEdit>
#include <QFontMetricsF>
#include <QListWidget>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Puts each control in a UiFixture window (a label needs none), sends QTest keys and clicks to the
// Qt widget that takes the input, and compares what the control then reports. The proof comes from
// getters, from counters raised by targets, and from string lists that the delegates fill in the
// order they are called. Targets and delegates are attached before the input they should hear, and
// several checks rely on counts carried over from earlier steps of the same test.
TEST(TextField, KeyboardTypeDecidesWhatIsTyped)
{
    struct Case {
        UIKeyboardType type;
        const char *typed;
        const char *kept;
    };
    // A refused character is dropped on its own and typing goes on: in "1.5.2" the decimal pad
    // loses only the second point and keeps the 2 after it, giving "1.52". The phone pad keeps +
    // and # but not the space or the brackets.
    const Case cases[] = {
        {UIKeyboardType::Default, "ab 1-2", "ab 1-2"},
        {UIKeyboardType::NumberPad, "1a2.3", "123"},
        {UIKeyboardType::DecimalPad, "1.5.2", "1.52"},
        {UIKeyboardType::PhonePad, "+1 (2)#", "+12#"},
    };
    for (const Case &c : cases) {
        // A new window and field for each row, so text kept from one row cannot show up in the
        // next.
        UiFixture f(UIUserInterfaceIdiom::Pad);
        auto *field = new TextField(CGRectMake(10, 40, 200, 31));
        f.window->addSubview(field);
        f.window->makeKeyAndVisible();
        field->setKeyboardType(c.type);
        QTest::keyClicks(field->lineEdit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.kept)) << int(c.type);
    }
}

// Writes down the editing calls in order, with the field's text at the moment Return is asked
// about. allowReturn is the answer given, which the test turns to false halfway through.
class ReturnDelegate : public TextFieldDelegate {
public:
    QStringList calls;
    bool allowReturn = true;
    void textFieldDidBeginEditing(TextField *) override { calls << "begin"; }
    void textFieldDidEndEditing(TextField *) override { calls << "end"; }
    bool textFieldShouldReturn(TextField *field) override
    {
        calls << "return " + field->text();
        return allowReturn;
    }
};

TEST(TextField, ReturnKeyEditingEventsAndClearingOnBegin)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto *field = new TextField(CGRectMake(10, 40, 200, 31));
    f.window->addSubview(field);
    f.window->makeKeyAndVisible();
    ReturnDelegate delegate;
    field->setDelegate(&delegate);
    field->setText("old");
    // The text "old" is there so that the clearing can be seen: it has to be gone as soon as the
    // field becomes first responder.
    field->setClearsOnBeginEditing(true);
    field->setEnablesReturnKeyAutomatically(true);
    field->setReturnKeyType(UIReturnKeyType::Go);
    int changes = 0, exits = 0;
    field->addTarget([&](Control *) { ++changes; }, UIControlEventEditingChanged);
    field->addTarget([&](Control *) { ++exits; }, UIControlEventEditingDidEndOnExit);

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(field->text(), "");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return); // empty: the return key is off
    EXPECT_EQ(exits, 0);
    QTest::keyClicks(field->lineEdit(), "ab");
    // One event for each typed letter. The clearing on begin came after the target was attached,
    // so it would have made this 3 had it counted as an edit.
    EXPECT_EQ(changes, 2);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(exits, 1);
    delegate.allowReturn = false;
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(exits, 1);
    field->resignFirstResponder();
    // The Return on the empty field left no entry, so the delegate was not even asked. The
    // accepted Return sent the exit event but did not end the editing: "end" comes only after the
    // second, refused Return, with resignFirstResponder.
    EXPECT_EQ(delegate.calls, (QStringList{"begin", "return ab", "return ab", "end"}));

    field->setSecureTextEntry(true);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
}

TEST(Controls, SwitchAndMomentarySegmentSendValueChanged)
{
    UiFixture f(UIUserInterfaceIdiom::Phone);
    // Made with a zero size on purpose: the switch takes its own fixed size, 94 by 27, whatever
    // the frame asks.
    auto *toggle = new Switch(CGRectMake(10, 40, 0, 0));
    EXPECT_EQ(toggle->frame().size, CGSizeMake(94, 27));
    auto *segments = new SegmentedControl({"this month"});
    segments->setMomentary(true);
    segments->setFrame(CGRectMake(10, 100, 120, 30));
    f.window->addSubview(toggle);
    f.window->addSubview(segments);
    f.window->makeKeyAndVisible();
    int toggled = 0, pressed = 0;
    toggle->addTarget([&](Control *) { ++toggled; }, UIControlEventValueChanged);
    // Adds index + 1, so a click on segment 0 counts as 1 while an index of -1 would add nothing.
    // A total of 2 after two clicks therefore also shows that the segment was still selected at
    // the time of each event.
    segments->addTarget([&](Control *c) { pressed += static_cast<SegmentedControl *>(c)->selectedSegmentIndex() + 1; },
                        UIControlEventValueChanged);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(toggle->isOn());
    toggle->setOn(false); // from code: no event
    EXPECT_EQ(toggled, 1);
    QTest::mouseClick(segments, Qt::LeftButton, {}, QPoint(60, 15));
    QTest::mouseClick(segments, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_EQ(pressed, 2); // a momentary segment fires every time

    toggle->setEnabled(false);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(40, 10));
    // Still 1 from the first click: neither setOn from code nor the click on the disabled switch
    // added to it.
    EXPECT_EQ(toggled, 1);
}

// Two columns, twelve months and a changeable number of years, with both picker roles in one
// object. Each choice is noted as "component:row", so "0:1" is the second row of the first column.
class Months : public PickerViewDataSource, public PickerViewDelegate {
public:
    QStringList picked;
    int numberOfComponentsInPickerView(PickerView *) override { return 2; }
    int numberOfRowsInComponent(PickerView *, int component) override { return component == 0 ? 12 : years; }
    QString titleForRow(PickerView *, int row, int component) override
    {
        return component == 0 ? QString::number(row + 1) : QString::number(2010 + row);
    }
    float widthForComponent(PickerView *, int) override { return 140; }
    void didSelectRow(PickerView *, int row, int component) override
    {
        picked << QStringLiteral("%1:%2").arg(component).arg(row);
    }
    int years = 5;
};

// A picker shown in the window, filled from rows.
template <class Rows> PickerView *shownPicker(UiFixture &f, Rows &rows)
{
    auto *picker = new PickerView;
    picker->setDataSource(&rows);
    // Rows has to derive from both interfaces, as the same object is handed over for each role.
    picker->setDelegate(&rows);
    f.window->addSubview(picker);
    f.window->makeKeyAndVisible();
    // Comes after both roles are set, since the counts, titles and widths are asked from them.
    picker->reloadAllComponents();
    return picker;
}

TEST(Picker, ComponentsWidthsSelectionAndReload)
{
    UiFixture f(UIUserInterfaceIdiom::Phone);
    Months months;
    PickerView *picker = shownPicker(f, months);
    ASSERT_EQ(picker->numberOfComponents(), 2);
    // The width asked is the width given here: two columns of 140 take 280 of the phone's 320
    // points, so neither has to give way.
    EXPECT_EQ(picker->wheel(0)->width(), 140);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 12);
    // The row comes first, then the component: this is row 3 of the years. A selection made from
    // code is not reported to the delegate, so picked stays empty.
    picker->selectRow(3, 1);
    EXPECT_EQ(picker->selectedRowInComponent(1), 3);
    EXPECT_TRUE(months.picked.isEmpty());
    QListWidget *wheel = picker->wheel(0);
    // visualItemRect answers in the viewport's coordinates, and the viewport is also the widget
    // that receives a list's mouse events, so the click is sent there and not to the wheel itself.
    QTest::mouseClick(wheel->viewport(), Qt::LeftButton, {}, wheel->visualItemRect(wheel->item(1)).center());
    EXPECT_EQ(months.picked, QStringList{"0:1"});
    months.years = 2;
    picker->reloadComponent(1);
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 2);
    // Row 3 was selected among five. With two rows left it no longer exists, and the selection
    // falls back to the last one, row 1.
    EXPECT_EQ(picker->selectedRowInComponent(1), 1);
}

// Three columns asking widths that fill the picker, the middle one far
// narrower than its longest word.
class NarrowMiddle : public PickerViewDataSource, public PickerViewDelegate {
public:
    int numberOfComponentsInPickerView(PickerView *) override { return 3; }
    int numberOfRowsInComponent(PickerView *, int) override { return 3; }
    QString titleForRow(PickerView *, int row, int component) override
    {
        return component == 1 && row == 1 ? QStringLiteral("Extraordinarily long") : QStringLiteral("Row %1").arg(row);
    }
    float widthForComponent(PickerView *, int component) override { return asked[component]; }
    // 292 points in all, so there is little to spare when the middle column has to grow beyond its
    // 30.
    float asked[3] = {190, 30, 72};
};

TEST(Picker, NoColumnIsNarrowerThanItsLongestWord)
{
    UiFixture f(UIUserInterfaceIdiom::Phone);
    NarrowMiddle columns;
    PickerView *picker = shownPicker(f, columns);
    QListWidget *middle = picker->wheel(1);
    // What is left for text inside the wheel, once the frame and the row margin are taken off on
    // both sides.
    const qreal room = middle->width() - 2 * middle->frameWidth() - 2 * PickerView::kRowTextMargin;
    // Only the longest word has to fit, not the whole title. It is measured in the item's own
    // font, so a size chosen by the picker is taken into account.
    EXPECT_LE(QFontMetricsF(middle->item(1)->font()).horizontalAdvance(QStringLiteral("Extraordinarily")), room);
    // Its other rows read in the same size, not larger for being shorter.
    for (int row = 0; row < middle->count(); ++row)
        EXPECT_EQ(middle->item(row)->font().pixelSize(), middle->item(1)->font().pixelSize()) << row;
    // The others gave up that width in proportion to theirs, and all still fit.
    EXPECT_NEAR(double(picker->wheel(0)->width()) / picker->wheel(2)->width(), 190.0 / 72, 0.05);
    EXPECT_LT(picker->wheel(0)->width(), 190);
    // QRect::right() is the last pixel column inside the wheel, left + width - 1, not the edge
    // after it.
    EXPECT_LE(picker->wheel(2)->geometry().right(), int(picker->bounds().size.width) - PickerView::kSideMargin);
}

TEST(Label, ShrinksToFitBeforeItIsCut)
{
    struct Case {
        const char *text;
        CGRect frame;
        float minimum; // with adjustsFontSizeToFitWidth; 0: the screens' least size
        // The fitted size depends on the metrics of the fonts at hand, so most rows give a range
        // of point sizes. Equal bounds pin it: 17 for text that fits, 10 for text stopped at the
        // least size.
        float atLeast;
        float atMost;
    };
    const Case cases[] = {
        {"Paper", CGRectMake(0, 0, 200, 24), 0, 17, 17}, // fits: keeps its size
        {"Memo Small Print", CGRectMake(0, 0, 100, 24), 0, 10, 16}, // shrinks, not below the least size
        {"A rather long title", CGRectMake(0, 0, 60, 20), 8, 8, 16}, // a smaller minimum given
        {"A very long title that never fits", CGRectMake(0, 0, 30, 20), 0, 10, 10},
        {"Descenders", CGRectMake(0, 0, 200, 14), 0, 10, 13}, // a low frame: the line's height too
    };
    for (const Case &c : cases) {
        Label label(c.frame);
        label.setText(c.text);
        label.setFont(UIFont::systemFontOfSize(17));
        // With a minimum of 0 neither setter is called, so those rows test the label's defaults:
        // "Memo Small Print" must come out at 16 or less from 17 without being told to adjust.
        if (c.minimum > 0) {
            label.setAdjustsFontSizeToFitWidth(true);
            label.setMinimumFontSize(c.minimum);
        }
        EXPECT_GE(label.fittedFont().pointSize(), c.atLeast) << c.text;
        EXPECT_LE(label.fittedFont().pointSize(), c.atMost) << c.text;
    }
}

} // namespace
} // namespace tw::test
