#pragma once
// Wheels of rows side by side, one per component, each as wide as the
// delegate says but never narrower than its longest word at the least row
// size (a word never breaks): the others give up what that takes. The
// selected row of each is highlighted in the middle band. Shown as lists on
// the desktop: a click selects a row. Each row takes the font that fits its
// column, or two lines where even a small one does not.
#include "platform/ui/View.h"

#include <QList>
#include <QSet>

class QListWidget;

namespace tw {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView *) = 0;
    virtual int numberOfRowsInComponent(PickerView *, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual QString titleForRow(PickerView *, int, int) { return {}; }
    // 0 or less: an equal share of the width.
    virtual float widthForComponent(PickerView *, int) { return 0; }
    virtual float rowHeightForComponent(PickerView *, int) { return 44; }
    virtual void didSelectRow(PickerView *, int, int) {}
};

class PickerView : public View {
    Q_OBJECT
public:
    // Each side of a row's title, in pixels.
    static constexpr int kRowTextMargin = 4;
    // Each side of the wheels, and between two wheels, in pixels.
    static constexpr int kSideMargin = 10;
    static constexpr int kWheelGap = 4;
    explicit PickerView(CGRect frame = CGRectMake(0, 0, 320, 216));

    PickerViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(PickerViewDataSource *dataSource) { m_dataSource = dataSource; }
    PickerViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(PickerViewDelegate *delegate) { m_delegate = delegate; }
    bool showsSelectionIndicator() const { return m_indicator; }
    void setShowsSelectionIndicator(bool shows) { m_indicator = shows; }

    int numberOfComponents() const { return int(m_wheels.size()); }
    int numberOfRowsInComponent(int component) const;
    void reloadAllComponents();
    void reloadComponent(int component);
    // Selecting from code tells the delegate nothing, as on the platform.
    void selectRow(int row, int component, bool animated = false);
    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const;
    // The list showing the component (tests and the gallery).
    QListWidget *wheel(int component) const { return m_wheels.value(component); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Places the wheels and fits the rows of those that changed size or were filled again.
    void layoutWheels();
    void fill(int component);
    // The widths the delegate asks for; those that ask none share what is left of room.
    QList<float> askedWidths(float room);
    // What a wheel of that height takes from the width of its rows' titles:
    // its frame, the scroll bar its rows need, the titles' margins.
    static int rowTextChrome(const QListWidget *wheel, int wheelHeight);
    static float leastWidth(const QListWidget *wheel, int chrome);
    static void fitRows(QListWidget *wheel, int chrome);

    PickerViewDataSource *m_dataSource = nullptr;
    PickerViewDelegate *m_delegate = nullptr;
    bool m_indicator = false;
    QList<QListWidget *> m_wheels;
    QSet<const QListWidget *> m_refilled;
};

} // namespace tw
