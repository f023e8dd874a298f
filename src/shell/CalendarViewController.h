#pragma once
// The calendar options: the first month and year on two wheels, "this
// month", a run of months (one per photo) or that month only, weeks from
// Monday, Saturdays in blue, and a preview naming the first and the last
// month. "Print Settings" hands the choice to the home menu. The home menu
// keeps one for the whole run, so the choice stays between showings.
#include "platform/ui/Controls.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"
#include "shell/CalendarOptions.h"
#include "shell/RootViewController.h"

#include <QPointer>

namespace tw {

class Label;

class CalendarViewController : public ViewController, public PickerViewDataSource, public PickerViewDelegate {
    Q_OBJECT
public:
    CalendarViewController();

    void setRootViewController(RootViewController *root) { m_rootViewController = root; }
    // The photos picked for the calendar (at least one).
    void setImageCount(unsigned count) { m_imageCount = count; }
    unsigned imageCount() const { return m_imageCount; }

    unsigned year() const { return m_year; }
    void setYear(unsigned year) { m_year = year; }
    // 1 to 12; 0 while no month was chosen since the view was loaded.
    unsigned month() const { return m_month; }
    void setMonth(unsigned month) { m_month = month; }
    unsigned since() const { return m_since; }
    void setSince(unsigned since) { m_since = since; }
    bool fromMonday() const;
    bool saturdayIsBlue() const;
    bool isJapanese() const { return m_isJapanese; }
    CalendarChoice choice() const;

    void doThisMonth();
    void doSince();
    void calendarCancel();
    // Names the first and the last month in the two labels.
    void preview();

    PickerView *picker();
    Label *firstMonthLabel() const { return m_preview; }
    Label *lastMonthLabel() const { return m_preview2; }
    // The component of the year and of the month wheel.
    int yearComponent() const { return m_isJapanese ? 0 : 1; }
    int monthComponent() const { return m_isJapanese ? 1 : 0; }

    int numberOfComponentsInPickerView(PickerView *) override { return 2; }
    int numberOfRowsInComponent(PickerView *, int component) override;
    float widthForComponent(PickerView *, int) override { return 140; }
    QString titleForRow(PickerView *, int row, int component) override;
    void didSelectRow(PickerView *, int row, int component) override;

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    Label *caption(View *parent, CGRect frame, const QString &key);

    QPointer<RootViewController> m_rootViewController;
    PickerView *m_picker = nullptr;
    View *m_baseView = nullptr;
    SegmentedControl *m_thisMonthControl = nullptr;
    SegmentedControl *m_sinceControl = nullptr;
    Label *m_preview = nullptr;
    Label *m_preview2 = nullptr;
    Switch *m_fromMondaySwitch = nullptr;
    Switch *m_saturdayIsBlueSwitch = nullptr;
    unsigned m_year = kCalendarFirstYear;
    unsigned m_month = 0;
    unsigned m_since = 0;
    unsigned m_imageCount = 1;
    bool m_isJapanese = false;
};

} // namespace tw
