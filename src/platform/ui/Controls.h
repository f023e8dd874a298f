#pragma once
// Controls with the platform's target-action events, drawn in the
// platform's manner: switch, slider, segmented control, progress bar and
// activity indicator.
#include "platform/core/Timer.h"
#include "platform/ui/View.h"

#include <QStringList>
#include <functional>
#include <vector>

class QSlider;

namespace tw {

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

class Control : public View {
    Q_OBJECT
public:
    using Action = std::function<void(Control *sender)>;
    explicit Control(CGRect frame = CGRectZero);

    // Actions run in the order they were added.
    void addTarget(Action action, unsigned events);
    void removeAllTargets() { m_targets.clear(); }
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return QWidget::isEnabled(); }
    void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    unsigned state() const;
    // Where the ring of the keyboard focus is drawn: the whole control.
    virtual CGRect focusRingRect() const { return bounds(); }

protected:
    // Tab reaches a control; Space or Return press it where a click would,
    // at keyPressPoint().
    void keyPressEvent(QKeyEvent *event) override;
    virtual CGPoint keyPressPoint() const;
    // Touch tracking: touch down highlights; lifting inside calls tapped().
    void touchesBegan(const TouchSet &touches) override;
    void touchesMoved(const TouchSet &touches) override;
    void touchesEnded(const TouchSet &touches) override;
    void touchesCancelled(const TouchSet &touches) override;
    virtual void tapped(CGPoint) {}

private:
    std::vector<std::pair<unsigned, Action>> m_targets;
    bool m_selected = false;
    bool m_highlighted = false;
};

// 94 x 27 points, ON/OFF.
class Switch : public Control {
    Q_OBJECT
public:
    explicit Switch(CGRect frame = CGRectZero);
    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);

protected:
    void paintEvent(QPaintEvent *event) override;
    void tapped(CGPoint) override;

private:
    bool m_on = false;
};

class Slider : public Control {
    Q_OBJECT
public:
    explicit Slider(CGRect frame = CGRectZero);
    float value() const { return m_value; }
    void setValue(float value, bool animated = false);
    float minimumValue() const { return m_min; }
    float maximumValue() const { return m_max; }
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }
    QSlider *slider() const { return m_slider; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showValue();
    QSlider *m_slider;
    float m_value = 0, m_min = 0, m_max = 1;
    bool m_continuous = true;
};

enum class UISegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2 };

class SegmentedControl : public Control {
    Q_OBJECT
public:
    static constexpr int UISegmentedControlNoSegment = -1;
    explicit SegmentedControl(const QStringList &items = {});

    int numberOfSegments() const { return int(m_segments.size()); }
    QString titleForSegmentAtIndex(int index) const;
    void setTitle(const QString &title, int segment);
    void setWidth(float width, int segment); // 0: an equal share
    void setEnabled(bool enabled, int segment);
    bool isEnabledForSegmentAtIndex(int segment) const;
    int selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(int index);
    // A momentary control shows no segment as selected after the touch.
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary)
    {
        m_momentary = momentary;
        update();
    }
    UISegmentedControlStyle segmentedControlStyle() const { return m_style; }
    void setSegmentedControlStyle(UISegmentedControlStyle style);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &tint)
    {
        m_tint = tint;
        update();
    }
    // Segment rectangles, in the control's coordinates.
    CGRect rectForSegment(int segment) const;
    // Where a segment's title is drawn, and its font there: shrunk to fit,
    // down to the screens' least size.
    CGRect titleRectForSegment(int segment) const;
    QFont titleFontForSegment(int segment) const;
    // The segment the keyboard presses: the left and right arrows move it
    // over the enabled segments, Space and Return press it.
    int keySegment() const { return m_keySegment; }
    CGRect focusRingRect() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void touchesBegan(const TouchSet &touches) override;
    void touchesEnded(const TouchSet &touches) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    CGPoint keyPressPoint() const override;

private:
    int segmentAt(CGPoint point) const;
    // The enabled segment step segments from the key segment, or the key segment itself when there is none.
    int enabledSegmentFrom(int from, int step) const;
    struct Segment {
        QString title;
        float width = 0;
        bool enabled = true;
    };
    std::vector<Segment> m_segments;
    int m_selected = UISegmentedControlNoSegment;
    int m_pressed = UISegmentedControlNoSegment;
    int m_keySegment = 0;
    bool m_momentary = false;
    UISegmentedControlStyle m_style = UISegmentedControlStyle::Plain;
    QColor m_tint;
};

enum class UIProgressViewStyle { Default = 0, Bar = 1 };

class ProgressView : public View {
    Q_OBJECT
public:
    explicit ProgressView(UIProgressViewStyle style = UIProgressViewStyle::Default);
    float progress() const { return m_progress; }
    void setProgress(float progress, bool animated = false);
    UIProgressViewStyle progressViewStyle() const { return m_style; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UIProgressViewStyle m_style;
    float m_progress = 0;
};

enum class UIActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

// Spins on Clock::current() while animating.
class ActivityIndicatorView : public View {
    Q_OBJECT
public:
    explicit ActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::White);
    ~ActivityIndicatorView() override;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer != nullptr; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UIActivityIndicatorViewStyle m_style;
    bool m_hidesWhenStopped = true;
    int m_step = 0;
    std::shared_ptr<Timer> m_timer;
};

} // namespace tw
