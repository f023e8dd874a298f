/*
 * Two wheels, two segmented controls and two switches feed the values that choice() gathers when
 * "Print Settings" is tapped. loadView() builds the controls and clears the month, and
 * viewWillAppear() then takes the current month if none has been set since. The wheels, the "this
 * month" button and the run selector each write their fields and end in preview(), which works out
 * the last month again and renames both labels. The switches hold their own state and are read on
 * demand. Which wheel is the year depends on m_isJapanese, so component numbers are compared
 * through yearComponent().
 */
#include "shell/CalendarViewController.h"

#include "platform/core/Clock.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "shell/CalendarOptions.h"

#include <QDate>

namespace tw {

namespace {
constexpr float kPickerHeight = 216;
constexpr float kPanelWidth = 320, kPanelHeight = 168;
constexpr float kRowGap = 4;
} // namespace

CalendarViewController::CalendarViewController() { setTitle(localizedString(QStringLiteral("Calendar"))); }

bool CalendarViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// Adds the label to parent and returns it. The two month labels keep the result so that preview()
// can fill them; the other captions are fixed text.
Label *CalendarViewController::caption(View *parent, CGRect frame, const QString &key)
{
    auto *label = new Label(frame);
    label->setText(localizedString(key));
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(Qt::white);
    label->setAdjustsFontSizeToFitWidth(true);
    parent->addSubview(label);
    return label;
}

void CalendarViewController::loadView()
{
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(QColor(40, 44, 52));
    m_picker = new PickerView(CGRectMake(0, 0, root->bounds().size.width, kPickerHeight));
    m_picker->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_picker->setDataSource(this);
    m_picker->setDelegate(this);
    m_picker->setShowsSelectionIndicator(true);
    root->addSubview(m_picker);

    m_baseView = new View(CGRectMake(0, kPickerHeight, kPanelWidth, kPanelHeight));
    m_thisMonthControl = new SegmentedControl({localizedString(QStringLiteral("CalenderThisMonth"))});
    m_thisMonthControl->setFrame(CGRectMake(10, 6, 100, 30));
    m_thisMonthControl->setMomentary(true);
    m_thisMonthControl->addTarget([this](Control *) { doThisMonth(); }, UIControlEventValueChanged);
    m_sinceControl =
        new SegmentedControl({localizedString(QStringLiteral("CalenderSince")), localizedString(QStringLiteral("CalenderOnly"))});
    m_sinceControl->setFrame(CGRectMake(116, 6, 194, 30));
    // Segment 0 is the run of months and segment 1 the single month, the same numbers m_since
    // holds, so a value set before the view loads shows up here.
    m_sinceControl->setSelectedSegmentIndex(int(m_since));
    m_sinceControl->addTarget([this](Control *) { doSince(); }, UIControlEventValueChanged);
    m_baseView->addSubview(m_thisMonthControl);
    m_baseView->addSubview(m_sinceControl);

    // The segmented controls end at 36, so the rows start at 44, 69, 98 and 129; the last switch
    // ends at 156, inside the panel's height of 168.
    float y = 36 + kRowGap * 2;
    caption(m_baseView, CGRectMake(10, y, 60, 21), QStringLiteral("CalendarStart"));
    m_preview = caption(m_baseView, CGRectMake(75, y, 235, 21), QString());
    y += 21 + kRowGap;
    caption(m_baseView, CGRectMake(10, y, 60, 21), QStringLiteral("CalendarEnd"));
    m_preview2 = caption(m_baseView, CGRectMake(75, y, 235, 21), QString());
    y += 21 + kRowGap * 2;
    caption(m_baseView, CGRectMake(10, y, 200, 27), QStringLiteral("From monday:"));
    m_fromMondaySwitch = new Switch(CGRectMake(216, y, 94, 27));
    m_baseView->addSubview(m_fromMondaySwitch);
    y += 27 + kRowGap;
    caption(m_baseView, CGRectMake(10, y, 200, 27), QStringLiteral("Saturday is blue:"));
    m_saturdayIsBlueSwitch = new Switch(CGRectMake(216, y, 94, 27));
    m_baseView->addSubview(m_saturdayIsBlueSwitch);
    root->addSubview(m_baseView);
    setView(root);

    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Print Settings")),
                                                                           UIBarButtonItemStyle::Bordered, [this] {
                                                                               // choice() is evaluated at the tap, so it carries
                                                                               // the state of that moment. The QPointer is null
                                                                               // once the home menu has been destroyed.
                                                                               if (m_rootViewController)
                                                                                   m_rootViewController->calendarAction(choice());
                                                                           }));
    if (Device::isPad()) {
        navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
            localizedString(QStringLiteral("Cancel")), UIBarButtonItemStyle::Bordered, [this] { calendarCancel(); }));
    }
    // The picker got its data source before the wheel order was known. Setting the flag swaps what
    // components 0 and 1 mean, so the reload below has to come after it.
    m_isJapanese = isJapaneseCalendarLocale(QLocale());
    // Zero means no month chosen and makes viewWillAppear() pick the current one. A month set
    // before the view loads is overwritten here, so setMonth() belongs after loading.
    m_month = 0;
    m_picker->reloadAllComponents();
}

PickerView *CalendarViewController::picker()
{
    // Asking for the view first makes loadView() run if it has not, since m_picker is null until
    // then.
    view();
    return m_picker;
}

// The switch exists only after loadView(); before that the answer is false.
bool CalendarViewController::fromMonday() const { return m_fromMondaySwitch && m_fromMondaySwitch->isOn(); }

bool CalendarViewController::saturdayIsBlue() const { return m_saturdayIsBlueSwitch && m_saturdayIsBlueSwitch->isOn(); }

CalendarChoice CalendarViewController::choice() const { return {m_year, m_month, m_since, fromMonday(), saturdayIsBlue()}; }

void CalendarViewController::viewWillAppear(bool)
{
    if (Device::isPad()) {
        // Centres the fixed-width panel under the wheels: in a column 768 wide it starts at (768 -
        // 320) / 2 = 224. The navigation controller's width is preferred where there is one.
        const float width =
            navigationController() ? navigationController()->view()->bounds().size.width : view()->bounds().size.width;
        m_baseView->setFrame(
            CGRectMake((width - kPanelWidth) / 2, CGRectGetMaxY(m_picker->frame()) + 20, kPanelWidth, kPanelHeight));
    }
    m_fromMondaySwitch->update();
    m_saturdayIsBlueSwitch->update();
    // Either branch ends in preview(), so the labels also pick up a photo count changed between
    // showings.
    if (m_month == 0)
        doThisMonth();
    else
        preview();
}

int CalendarViewController::numberOfRowsInComponent(PickerView *, int component)
{
    // Both end years are included: 2100 - 2009 + 1 = 92 rows.
    return component == yearComponent() ? kCalendarLastYear - kCalendarFirstYear + 1 : 12;
}

QString CalendarViewController::titleForRow(PickerView *, int row, int component)
{
    return component == yearComponent() ? QString::number(kCalendarFirstYear + row) : MonthLangage(row + 1);
}

void CalendarViewController::didSelectRow(PickerView *, int row, int component)
{
    // The inverse of titleForRow(): year row 17 is 2009 + 17 = 2026, and month row 0 is January,
    // stored as 1.
    if (component == yearComponent())
        m_year = unsigned(kCalendarFirstYear + row);
    else
        m_month = unsigned(row + 1);
    preview();
}

void CalendarViewController::doThisMonth()
{
    const QDate today = Clock::current().today();
    // The fields are written directly and preview() is called at the end, so the result does not
    // depend on the wheels reporting a selection made by code.
    m_year = unsigned(today.year());
    m_month = unsigned(today.month());
    m_picker->selectRow(int(m_year) - kCalendarFirstYear, yearComponent(), true);
    m_picker->selectRow(int(m_month) - 1, monthComponent(), true);
    preview();
}

void CalendarViewController::doSince()
{
    // A negative index, meaning no segment selected, counts as 0; converted to unsigned as it is,
    // it would become a huge number.
    m_since = unsigned(std::max(m_sinceControl->selectedSegmentIndex(), 0));
    preview();
}

void CalendarViewController::calendarCancel() { dismissViewControllerAnimated(true); }

void CalendarViewController::preview()
{
    // Nothing can be shown before loadView(). It creates both labels, so testing the first one is
    // enough.
    if (!m_preview)
        return;
    m_preview->setText(calendarMonthLabel(int(m_year), int(m_month), m_isJapanese));
    const CalendarMonth last = calendarLastMonth(int(m_year), int(m_month), m_since, m_imageCount);
    m_preview2->setText(calendarMonthLabel(last.year, last.month, m_isJapanese));
}

} // namespace tw
