// The gallery's pictures of the platform layer: every control in its
// states, in the navigation controller every screen sits in.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScreenGallery.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <QLocale>
#include <QPainter>
#include <QPointer>

namespace tw {

namespace {

// Places views left to right, starting a new row when the width is used up.
class Flow {
public:
    // The parent is only borrowed, and the width is taken once: views added later still wrap at
    // this value even if the parent has been resized since.
    Flow(View *parent, float width) : m_parent(parent), m_width(width) {}
    // Reads only the view's size, so the frame must be set before the call; the origin the caller
    // gave is overwritten.
    void add(View *view)
    {
        const CGSize size = view->frame().size;
        // The first test keeps a view wider than the row from wrapping for ever: at the left
        // margin it is placed as it is. Width 320: 100-point buttons go to x = 10 and 118, and the
        // third would start at 226 and end at 326, past 310, so it opens a new row.
        if (m_x > kMargin && m_x + size.width > m_width - kMargin)
            newRow();
        view->setFrame(CGRectMake(m_x, m_y, size.width, size.height));
        m_parent->addSubview(view);
        m_x += size.width + kGap;
        // Views in a row share their top edge, and the tallest one decides how far down the next
        // row starts.
        m_rowHeight = std::max(m_rowHeight, size.height);
    }
    // A heading takes a row of its own: the row before is closed first, and the one the label
    // fills is closed after it, so the next view starts below. The label spans the width less both
    // margins, which is just what add() accepts without wrapping.
    void heading(const QString &text)
    {
        newRow();
        auto *label = new Label(CGRectMake(0, 0, m_width - 2 * kMargin, 20));
        label->setText(text);
        label->setFont(UIFont::boldSystemFontOfSize(15));
        label->setTextColor(QColor(76, 86, 107));
        label->setShadowColor(Qt::white);
        label->setShadowOffset(CGSizeMake(0, 1));
        add(label);
        newRow();
    }
    // Does nothing on an empty row, so two calls in a row, or a heading at the very top, leave no
    // blank space. The exact float comparison works because m_x is set to kMargin itself and add()
    // then only increases it.
    void newRow()
    {
        if (m_x == kMargin)
            return;
        m_y += m_rowHeight + kGap;
        m_x = kMargin;
        m_rowHeight = 0;
    }
    float bottom() const { return m_y + m_rowHeight + kMargin; }

private:
    // kMargin is kept at the parent's edges, kGap between neighbours and between rows. The screens
    // below repeat both in their (w - 28) / 2, so a change here must be made there too.
    static constexpr float kMargin = 10, kGap = 8;
    View *m_parent;
    float m_width;
    float m_x = kMargin, m_y = kMargin, m_rowHeight = 0;
};

// The height and font are fixed, and callers change what they need afterwards. The white
// background makes the label's frame visible against the screens' grey, so it shows where the text
// is cut.
Label *label(const QString &text, float width, UILineBreakMode mode = UILineBreakMode::TailTruncation)
{
    auto *l = new Label(CGRectMake(0, 0, width, 24));
    l->setText(text);
    l->setLineBreakMode(mode);
    l->setFont(UIFont::systemFontOfSize(15));
    l->setBackgroundColor(Qt::white);
    return l;
}

// A QImage of this kind starts with undefined pixels; six stripes of 10 points cover all 60
// columns, so none of them is left unpainted.
UIImage stripes()
{
    QImage image(60, 30, QImage::Format_RGB32);
    QPainter p(&image);
    for (int i = 0; i < 6; ++i)
        p.fillRect(i * 10, 0, 10, 30, i % 2 ? QColor(70, 110, 190) : QColor(230, 180, 60));
    return UIImage(image);
}

// An empty title is not set at all, which is how the icon types below are made. The width still
// goes into their first frame.
Button *button(UIButtonType type, const QString &title, float width = 100)
{
    auto *b = new Button(type, CGRectMake(0, 0, width, 37));
    if (!title.isEmpty())
        b->setTitle(title, UIControlStateNormal);
    return b;
}

// Text and placeholder are both passed through, even when empty; callers fill one of them to show
// that state.
TextField *field(const QString &text, const QString &placeholder, UITextBorderStyle border, float width)
{
    auto *f = new TextField(CGRectMake(0, 0, width, 31));
    f->setBorderStyle(border);
    f->setText(text);
    f->setPlaceholder(placeholder);
    f->setFont(UIFont::systemFontOfSize(15));
    return f;
}

// Buttons, switches, segments, sliders, progress and activity views, labels and text fields.
class ControlsViewController : public ViewController {
protected:
    // Builds the whole screen once, from the width the view has at load. Flow is a local and does
    // no second layout, so these frames are not recomputed by it later.
    void viewDidLoad() override
    {
        setTitle(QStringLiteral("Controls"));
        navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>(QStringLiteral("Save"), UIBarButtonItemStyle::Done, nullptr));
        // Kept in a variable so that it can be disabled before it goes into the bar; the Save item
        // needs no such step.
        auto off = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Cancel, nullptr);
        off->setEnabled(false);
        navigationItem().setLeftBarButtonItem(off);

        View *root = view();
        root->setBackgroundColor(QColor(197, 204, 212));
        const float w = root->bounds().size.width;
        Flow flow(root, w);
        const bool pad = Device::isPad();
        // Two views of this width fill a phone's row exactly: 28 is both margins and one gap. At
        // width 320 half is 146, the second view starts at 164 and ends at 310, the last point
        // allowed. The pad uses a fixed width, so more of them fit side by side.
        const float half = pad ? 170 : (w - 28) / 2;

        flow.heading(QStringLiteral("Buttons"));
        flow.add(button(UIButtonType::RoundedRect, QStringLiteral("Normal")));
        Button *highlighted = button(UIButtonType::RoundedRect, QStringLiteral("Highlighted"));
        // The state is set directly, as no touch is there to cause it; the picture then shows the
        // pressed look for as long as the screen is up.
        highlighted->setHighlighted(true);
        flow.add(highlighted);
        Button *disabled = button(UIButtonType::RoundedRect, QStringLiteral("Disabled"));
        disabled->setEnabled(false);
        flow.add(disabled);
        Button *custom = button(UIButtonType::Custom, QStringLiteral("Custom"), 80);
        custom->setBackgroundImage(stripes(), UIControlStateNormal);
        flow.add(custom);
        flow.add(button(UIButtonType::DetailDisclosure, {}));
        flow.add(button(UIButtonType::InfoDark, {}));
        flow.add(button(UIButtonType::ContactAdd, {}));

        flow.heading(QStringLiteral("Switches and segments"));
        // Switches get no frame here: Flow uses the size their constructor leaves them with.
        auto *on = new Switch;
        on->setOn(true);
        flow.add(on);
        flow.add(new Switch);
        auto *dim = new Switch;
        dim->setEnabled(false);
        flow.add(dim);
        auto *segments = new SegmentedControl({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        // The constructor takes only titles, so the frame has to be set before flow.add() measures
        // it. On a phone w - 20 is the full row, which pushes the control onto a line of its own.
        segments->setFrame(CGRectMake(0, 0, pad ? 240 : w - 20, 36));
        segments->setSelectedSegmentIndex(1);
        // This overload disables one segment, here "Three", and leaves the control itself enabled.
        // It also hides Control's one-argument setEnabled() for a SegmentedControl pointer.
        segments->setEnabled(false, 2);
        flow.add(segments);
        auto *bar = new SegmentedControl({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
        bar->setSegmentedControlStyle(UISegmentedControlStyle::Bar);
        bar->setFrame(CGRectMake(0, 0, 180, 30));
        bar->setSelectedSegmentIndex(0);
        flow.add(bar);
        auto *momentary = new SegmentedControl({QStringLiteral("this month")});
        // No segment is selected here, so selectedSegmentIndex() stays at
        // UISegmentedControlNoSegment.
        momentary->setMomentary(true);
        momentary->setSegmentedControlStyle(UISegmentedControlStyle::Bar);
        momentary->setFrame(CGRectMake(0, 0, 100, 30));
        flow.add(momentary);

        flow.heading(QStringLiteral("Sliders, progress and activity"));
        // Both values lie in the slider's default range of 0 to 1: one at its lower end, one part
        // of the way along.
        for (float value : {0.0f, 0.6f}) {
            auto *slider = new Slider(CGRectMake(0, 0, half, 24));
            slider->setValue(value);
            flow.add(slider);
        }
        for (float progress : {0.0f, 0.5f, 1.0f}) {
            // Within the loop this name hides the segmented control called bar above.
            auto *bar = new ProgressView;
            bar->setFrame(CGRectMake(0, 0, pad ? 150 : 90, 9));
            bar->setProgress(progress);
            flow.add(bar);
        }
        // Unlike the three bars before it, this one is given no frame and keeps its constructor's
        // size.
        auto *barStyle = new ProgressView(UIProgressViewStyle::Bar);
        barStyle->setProgress(0.3f);
        flow.add(barStyle);
        auto *grey = new ActivityIndicatorView(UIActivityIndicatorViewStyle::Gray);
        // An indicator counts as animating only while it holds a timer, and that starts here; a
        // new one stands still.
        grey->startAnimating();
        flow.add(grey);
        // White indicators need a dark ground to be seen on this light screen. Flow places only
        // the panel; the two inside are framed by hand in the panel's own coordinates and must fit
        // its 120 x 44 points: the large one ends at 41, the small one at x = 80.
        auto *dark = new View(CGRectMake(0, 0, 120, 44));
        dark->setBackgroundColor(QColor(40, 40, 40));
        auto *large = new ActivityIndicatorView(UIActivityIndicatorViewStyle::WhiteLarge);
        large->setFrame(CGRectMake(4, 4, 37, 37));
        large->startAnimating();
        dark->addSubview(large);
        auto *white = new ActivityIndicatorView(UIActivityIndicatorViewStyle::White);
        white->setFrame(CGRectMake(60, 12, 20, 20));
        white->startAnimating();
        dark->addSubview(white);
        flow.add(dark);
    }
};

// Labels in each line-break mode, shadowed, shrunk and disabled; text
// fields with each border, placeholder, secure entry and a number pad; a
// text view and a picture fitted in its view.
class TextControlsViewController : public ViewController {
protected:
    void viewDidLoad() override
    {
        setTitle(QStringLiteral("Text"));
        View *root = view();
        root->setBackgroundColor(QColor(197, 204, 212));
        const float w = root->bounds().size.width;
        Flow flow(root, w);
        // The same sum as on the controls screen, so labels and fields stand in pairs on a phone.
        const float half = Device::isPad() ? 170 : (w - 28) / 2;

        flow.heading(QStringLiteral("Labels"));
        // Long for the label: each shrinks to fit (the last down to its own minimum).
        const QString longText = QStringLiteral("A name long for its label");
        flow.add(label(longText, half, UILineBreakMode::TailTruncation));
        flow.add(label(longText, half, UILineBreakMode::MiddleTruncation));
        flow.add(label(longText, half, UILineBreakMode::HeadTruncation));
        Label *shrunk = label(longText, half);
        // Shrinking starts from the 15 points label() sets and may go down to the 11 set next.
        shrunk->setAdjustsFontSizeToFitWidth(true);
        shrunk->setMinimumFontSize(11);
        flow.add(shrunk);
        Label *shadowed = label(QStringLiteral("Shadowed"), half);
        // Takes back the white that label() sets: the white shadow would not show on it.
        shadowed->setBackgroundColor(Qt::transparent);
        shadowed->setFont(UIFont::boldSystemFontOfSize(17));
        shadowed->setTextColor(QColor(76, 86, 107));
        shadowed->setShadowColor(Qt::white);
        shadowed->setShadowOffset(CGSizeMake(0, 1));
        flow.add(shadowed);
        Label *greyed = label(QStringLiteral("Disabled"), half);
        greyed->setEnabled(false);
        flow.add(greyed);

        flow.heading(QStringLiteral("Text fields"));
        // Empty text lets the placeholder show; the next field has text and no placeholder.
        flow.add(field({}, QStringLiteral("Required"), UITextBorderStyle::RoundedRect, half));
        flow.add(field(QStringLiteral("printer.local"), {}, UITextBorderStyle::RoundedRect, half));
        TextField *secure = field(QStringLiteral("secret"), {}, UITextBorderStyle::Line, half);
        secure->setSecureTextEntry(true);
        flow.add(secure);
        TextField *number = field(QStringLiteral("9100"), {}, UITextBorderStyle::Bezel, half);
        number->setKeyboardType(UIKeyboardType::NumberPad);
        flow.add(number);
        TextField *off2 = field(QStringLiteral("Display only"), {}, UITextBorderStyle::None, half);
        off2->setEnabled(false);
        flow.add(off2);

        flow.heading(QStringLiteral("Text view and picture"));
        auto *text = new TextView(CGRectMake(0, 0, half, 90));
        text->setText(QStringLiteral("A memo that can be edited.\nSecond line of the memo."));
        text->setFont(UIFont::systemFontOfSize(15));
        flow.add(text);
        auto *image = new ImageView(stripes());
        // The 60 x 30 picture keeps its shape, so the narrower fit decides. In 146 x 90 the scale
        // is the smaller of 146 / 60 and 90 / 30, about 2.43, giving 146 x 73; the 17 points left
        // over show the grey background.
        image->setContentMode(UIViewContentMode::ScaleAspectFit);
        image->setBackgroundColor(QColor(220, 220, 220));
        image->setFrame(CGRectMake(0, 0, half, 90));
        flow.add(image);
    }
};

// Rows of a grouped table: each accessory, a switch, a checked row.
class AccessoryRows : public TableViewDataSource {
public:
    // The count, the names array and the switch in cellForRowAtIndexPath() belong together: a
    // fifth row would read past the end of names and fall into the default case.
    int numberOfRowsInSection(TableView *, int) override { return 4; }
    QString titleForHeaderInSection(TableView *, int) override { return QStringLiteral("Printers"); }
    QString titleForFooterInSection(TableView *, int) override { return QStringLiteral("Footer text"); }
    TableViewCell *cellForRowAtIndexPath(TableView *, IndexPath p) override
    {
        // Each call makes a new cell. Only row 1 has a detail text, so only it takes the style
        // that shows a value beside the title.
        auto *cell = new TableViewCell(p.row == 1 ? UITableViewCellStyle::Value1 : UITableViewCellStyle::Default);
        static const char *const names[] = {"Checked", "Disclosure", "Detail", "Switch"};
        cell->textLabel()->setText(QString::fromLatin1(names[p.row]));
        switch (p.row) {
        case 0:
            cell->setAccessoryType(UITableViewCellAccessoryType::Checkmark);
            cell->textLabel()->setTextColor(QColor::fromRgbF(0.2f, 0.3f, 0.52f));
            break;
        case 1:
            cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
            cell->detailTextLabel()->setText(QStringLiteral("Value"));
            break;
        case 2:
            cell->setAccessoryType(UITableViewCellAccessoryType::DetailDisclosureButton);
            break;
        // Row 3. No action is attached and the switch is set on for each new cell, so a change
        // made by touch is not kept by this class.
        default: {
            auto *toggle = new Switch;
            toggle->setOn(true);
            cell->setAccessoryView(toggle);
        }
        }
        return cell;
    }
};

// Rows that can be deleted and moved, with subtitles.
class EditableRows : public TableViewDataSource {
public:
    // Rows are made from their number alone; no list stands behind them.
    int numberOfRowsInSection(TableView *, int) override { return 4; }
    QString titleForHeaderInSection(TableView *, int) override { return QStringLiteral("Editing"); }
    bool canMoveRowAtIndexPath(TableView *, IndexPath) override { return true; }
    TableViewCell *cellForRowAtIndexPath(TableView *, IndexPath p) override
    {
        auto *cell = new TableViewCell(UITableViewCellStyle::Subtitle);
        // Rows count from 0 but titles from 1, so row 0 reads "Bookmark 1" and row 3 "Bookmark 4".
        cell->textLabel()->setText(QStringLiteral("Bookmark %1").arg(p.row + 1));
        cell->detailTextLabel()->setText(QStringLiteral("http://printer-%1.local/").arg(p.row + 1));
        return cell;
    }
};

// Data source and delegate in one, so the counts and the titles they must agree with sit together:
// twelve months beside ten years.
class Months : public PickerViewDataSource, public PickerViewDelegate {
public:
    int numberOfComponentsInPickerView(PickerView *) override { return 2; }
    int numberOfRowsInComponent(PickerView *, int component) override { return component == 0 ? 12 : 10; }
    QString titleForRow(PickerView *, int row, int component) override
    {
        // monthName() counts from 1, hence row + 1. The C locale gives English names whatever the
        // system's language, so the picture does not depend on the machine. In the second column
        // row 6 is 2026, and the last row, 9, is 2029.
        return component == 0 ? QLocale::c().monthName(row + 1) : QString::number(2020 + row);
    }
    float widthForComponent(PickerView *, int) override { return 140; }
};

// Names longer than their columns: each row shrinks, or takes two lines.
class LongNames : public PickerViewDataSource, public PickerViewDelegate {
public:
    int numberOfComponentsInPickerView(PickerView *) override { return 2; }
    // Must match the lengths of the two lists in titleForRow(). A row too many would show an empty
    // title, since value() returns an empty string beyond the end.
    int numberOfRowsInComponent(PickerView *, int component) override { return component == 0 ? 6 : 3; }
    QString titleForRow(PickerView *, int row, int component) override
    {
        static const QStringList frames{
            QStringLiteral("Color Frame 3 Mat ON"),         QStringLiteral("Color Frame 3 Mat OFF"),
            QStringLiteral("Memo Style Two Columns Lined"), QStringLiteral("Memo Style Two Columns Plain"),
            QStringLiteral("L (3.5 x 5 in, 89 x 127 mm)"),  QStringLiteral("Postcard with Return Address")};
        static const QStringList orientations{QStringLiteral("Portrait"), QStringLiteral("Landscape"),
                                              QStringLiteral("Automatic Rotation")};
        return component == 0 ? frames.value(row) : orientations.value(row);
    }
    float widthForComponent(PickerView *, int component) override { return component == 0 ? 190 : 100; }
};

// The picker is handed the address of m_names, a member, so the controller has to live for as long
// as the picker may ask for rows.
class LongNamesViewController : public ViewController {
protected:
    void viewDidLoad() override
    {
        setTitle(QStringLiteral("Names"));
        const CGRect b = view()->bounds();
        auto *picker = new PickerView(CGRectMake(0, b.size.height - 216, b.size.width, 216));
        // Width follows the view and the free space above takes up a change in height, so the
        // picker stays at the bottom edge at its 216 points.
        picker->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        picker->setDataSource(&m_names);
        picker->setDelegate(&m_names);
        view()->addSubview(picker);
        // Rows are loaded before any is selected. The selection then rests on the third frame
        // name, "Memo Style Two Columns Lined", and on "Landscape".
        picker->reloadAllComponents();
        picker->selectRow(2, 0);
        picker->selectRow(1, 1);
    }

private:
    LongNames m_names;
};

// A grouped table with a selected row and each accessory, above a picker.
class ListsViewController : public ViewController {
protected:
    void viewDidLoad() override
    {
        setTitle(QStringLiteral("Lists"));
        View *root = view();
        const float w = root->bounds().size.width, h = root->bounds().size.height;
        const float pickerHeight = 180;
        // Table and picker share the height without overlap: at 416 points the table ends at 236,
        // where the picker begins.
        auto *table = new TableView(CGRectMake(0, 0, w, h - pickerHeight), UITableViewStyle::Grouped);
        // The table stretches in height while the picker below keeps its own and moves down, so
        // the two still meet after a resize.
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        table->setDataSource(&m_rows);
        root->addSubview(table);
        table->reloadData();
        table->selectRowAtIndexPath(IndexPath{0, 1}, false, UITableViewScrollPosition::None);
        auto *picker = new PickerView(CGRectMake(0, h - pickerHeight, w, pickerHeight));
        picker->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        picker->setDataSource(&m_months);
        picker->setDelegate(&m_months);
        root->addSubview(picker);
        picker->reloadAllComponents();
        // The row comes first, then the column: May, and 2026 in the second.
        picker->selectRow(4, 0);
        picker->selectRow(6, 1);
    }

private:
    // Both are held by value, so the addresses given to the table and the picker stay good for the
    // controller's whole life.
    AccessoryRows m_rows;
    Months m_months;
};

// A plain table in edit mode: delete controls, a delete confirmation and
// reorder grips; a toolbar below.
class EditingViewController : public ViewController {
protected:
    void viewDidLoad() override
    {
        setTitle(QStringLiteral("Editing"));
        navigationItem().setRightBarButtonItem(editButtonItem());
        auto *table = new TableView(view()->bounds(), UITableViewStyle::Plain);
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        table->setDataSource(&m_rows);
        view()->addSubview(table);
        table->reloadData();
        // Must come before setEditing(): the override passes the mode on only when m_table is set,
        // and the table would otherwise stay out of edit mode.
        m_table = table;
        setEditing(true, false);
        // The flexible space takes up the free width, leaving Refresh at the left and the other
        // two at the right. The bar is seen only because this screen is registered with its
        // toolbar on.
        setToolbarItems({std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Refresh, nullptr),
                         std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr),
                         std::make_shared<BarButtonItem>(QStringLiteral("Print"), UIBarButtonItemStyle::Bordered, nullptr),
                         std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Action, nullptr)});
    }
    // Once laid out: one row as a tap on its delete control leaves it.
    void viewDidAppear(bool) override
    {
        // The table may have no cell for the row, and then nothing is tapped. m_table itself is
        // used unchecked, which relies on viewDidLoad() having run.
        if (TableViewCell *row = m_table->cellForRowAtIndexPath({0, 1}))
            m_table->deleteControlTapped(row);
    }
    // Keeps the table's mode in step with the controller's. A call made before the view is loaded
    // finds m_table null and reaches the base class only.
    void setEditing(bool editing, bool animated) override
    {
        ViewController::setEditing(editing, animated);
        if (m_table)
            m_table->setEditing(editing, animated);
    }

private:
    EditableRows m_rows;
    TableView *m_table = nullptr;
};

// A screen with an alert or an action sheet in front of it; the long alert's
// title and buttons are too wide for the panel at their first size.
class AlertsViewController : public ViewController {
public:
    enum class Front { Alert, LongAlert, Sheet };
    // The choice is kept as two flags, of which at most one is true; with both false
    // viewDidAppear() shows the short alert.
    explicit AlertsViewController(Front front) : m_sheet(front == Front::Sheet), m_long(front == Front::LongAlert) {}
    // The alert or sheet is made with new and may still be up when the screen goes, so it is
    // removed here. If it has already been destroyed, its QPointer is null and the delete does
    // nothing.
    ~AlertsViewController() override
    {
        delete m_alert.data();
        delete m_actions.data();
    }

protected:
    void viewDidLoad() override
    {
        setTitle(m_sheet ? QStringLiteral("Sheet") : QStringLiteral("Alert"));
        view()->setBackgroundColor(QColor(197, 204, 212));
        auto *text = new Label(CGRectMake(10, 10, view()->bounds().size.width - 20, 30));
        text->setText(QStringLiteral("The screen behind"));
        view()->addSubview(text);
    }
    // Shown here and not in viewDidLoad(), so that the screen is already in place behind the panel
    // and its bounds can be used for the sheet's rectangle.
    void viewDidAppear(bool) override
    {
        if (m_sheet) {
            m_actions = new ActionSheet(QStringLiteral("http://printer.local/"), nullptr, QStringLiteral("Cancel"),
                                        QStringLiteral("Delete"), {QStringLiteral("Open"), QStringLiteral("Print")});
            // A 44-point square at the top right for the sheet to come from: at width 320 it runs
            // from x = 260 to 304.
            m_actions->showFromRect(CGRectMake(view()->bounds().size.width - 60, 0, 44, 44), view(), false);
        } else if (m_long) {
            m_alert = new AlertView(QStringLiteral("Cannot connect to http://office-printer.local:631/ipp/print"),
                                    QStringLiteral("The printer did not answer."), nullptr, QStringLiteral("Cancel printing"),
                                    {QStringLiteral("Add it anyway")});
            m_alert->show();
        } else {
            m_alert = new AlertView(QStringLiteral("Printer not found"),
                                    QStringLiteral("The printer did not answer. Check that it is on."), nullptr,
                                    QStringLiteral("Cancel"), {QStringLiteral("Retry")});
            m_alert->show();
        }
    }

private:
    bool m_sheet;
    bool m_long;
    // QPointer clears itself when the object is destroyed elsewhere, which the destructor depends
    // on.
    QPointer<AlertView> m_alert;
    QPointer<ActionSheet> m_actions;
};

// Gives a screen its navigation bar, and a toolbar only on request. The screen is taken by value
// and moved on, so the navigation controller takes over the caller's reference.
ViewControllerPtr inNavigation(ViewControllerPtr screen, bool toolbar = false)
{
    auto nav = std::make_shared<NavigationController>(std::move(screen));
    nav->setToolbarHidden(!toolbar);
    return nav;
}

} // namespace

// Only names and factories are stored: no screen is built until its factory is called, and each
// call makes a new controller with its own data. Each name must stay unlike the others, as it is
// what tells the screens apart.
void registerControlsScreens(ScreenGallery &gallery)
{
    gallery.add(QStringLiteral("controls"), [] { return inNavigation(std::make_shared<ControlsViewController>()); });
    gallery.add(QStringLiteral("controls-text"), [] { return inNavigation(std::make_shared<TextControlsViewController>()); });
    gallery.add(QStringLiteral("controls-lists"), [] { return inNavigation(std::make_shared<ListsViewController>()); });
    gallery.add(QStringLiteral("controls-picker-long"), [] { return inNavigation(std::make_shared<LongNamesViewController>()); });
    // The one screen that sets toolbar items, so the one that asks for the toolbar.
    gallery.add(QStringLiteral("controls-editing"), [] { return inNavigation(std::make_shared<EditingViewController>(), true); });
    using Front = AlertsViewController::Front;
    // The three entries from here on share one class and differ only in the Front they pass. The
    // lambdas capture nothing, as Front is a type and its values are constants.
    gallery.add(QStringLiteral("controls-alert"),
                [] { return inNavigation(std::make_shared<AlertsViewController>(Front::Alert)); });
    gallery.add(QStringLiteral("controls-alert-long"),
                [] { return inNavigation(std::make_shared<AlertsViewController>(Front::LongAlert)); });
    gallery.add(QStringLiteral("controls-sheet"),
                [] { return inNavigation(std::make_shared<AlertsViewController>(Front::Sheet)); });
}

} // namespace tw
