#pragma once
// The translucent rounded panel screens lay over their content while they
// work (with a spinning indicator on top) or to flash a message. It only
// draws itself: black at 70 % unless bgColor is set, corners rounded to 10
// points and transparent outside them, and the message in one white line
// across the middle, cut with an ellipsis when too wide. Setting a property
// does not redraw.
#include "platform/ui/View.h"

#include <functional>

namespace tw {

class ActivityIndicatorView;
class CGContext;

class ActivityBGView : public View {
    Q_OBJECT
public:
    explicit ActivityBGView(CGRect frame = CGRectZero);

    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }
    QColor bgColor() const { return m_bgColor; }
    void setBgColor(const QColor &color) { m_bgColor = color; }

    void drawRect(CGContext &ctx, CGRect rect) override;

    // The busy panel: 150 x 120 centred in area, with a large white
    // indicator spinning in its middle; the caller adds it to a view.
    static ActivityBGView *busyPanel(CGRect area);
    ActivityIndicatorView *indicator() const;

private:
    QString m_message;
    QColor m_bgColor;
};

class Button;
class Label;
class ProgressView;

// The panel of long work whose size is known: a title, a bar and what is
// done ("1,234 of 100,000"), 260 x 110 centred in the area given. Until
// the size is known (total 0) the bar stays empty and the count says nothing.
// With cancel, a Cancel button below the count (the panel 150 high) calls it.
class ProgressPanel : public ActivityBGView {
    Q_OBJECT
public:
    ProgressPanel(CGRect area, const QString &title, std::function<void()> cancel = nullptr);
    void setProgress(qint64 done, qint64 total);
    ProgressView *bar() const { return m_bar; }
    Button *cancelButton() const { return m_cancel; }
    QString countText() const;

private:
    ProgressView *m_bar;
    Label *m_count;
    Button *m_cancel = nullptr;
};

// The rectangle with its corners rounded to radius, as one closed path.
void addRoundedRect(CGContext &ctx, CGRect rect, float radius);

} // namespace tw
