#pragma once
// Views that keep the touches reaching them, so nothing behind reacts: the
// cover behind alerts, and the rounded boxes of alerts and popovers.
#include "platform/ui/View.h"

#include <functional>

namespace tw {

// Drawn over what lies behind it on purpose (the layout check knows it).
class TouchSink : public View {
    Q_OBJECT
public:
    explicit TouchSink(CGRect frame = CGRectZero);
    void touchesBegan(const TouchSet &) override {}
    void touchesMoved(const TouchSet &) override {}
    void touchesEnded(const TouchSet &) override {}
    void touchesCancelled(const TouchSet &) override {}
};

// Calls back on every touch that begins on it: the area around a popover or a sheet.
class TouchCatcher : public TouchSink {
    Q_OBJECT
public:
    TouchCatcher(CGRect frame, std::function<void()> touched) : TouchSink(frame), m_touched(std::move(touched)) {}
    void touchesBegan(const TouchSet &) override
    {
        if (m_touched)
            m_touched();
    }

private:
    std::function<void()> m_touched;
};

class Panel : public TouchSink {
    Q_OBJECT
public:
    Panel(CGRect frame, QColor fill, QColor border, float borderWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill, m_border;
    float m_borderWidth;
};

} // namespace tw
