#pragma once
// The keyboard focus on the canvas: the views a person reaches with Tab
// and Shift+Tab, in what order, and the ring that shows which one has the
// focus.
//
// A view is a tab stop when it takes focus from Tab (its focus policy) and
// is enabled, or when it is a text field or text editor that takes typing.
// Tab reaches the stops that are shown and not covered (the window's own hit
// testing finds the stop at its centre, as a click there would), in screen
// order: line by line from the top, a line holding the stops whose centres
// lie beside the first one's height, each line from the left.
#include <QList>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace tw {

class KeyFocus {
public:
    static bool isTextEntry(const QWidget *widget);
    static bool isTabStop(const QWidget *widget);
    // Whether a person can reach widget in window now: shown, enabled, not covered.
    static bool isReachable(QWidget *window, QWidget *widget);
    // The stops of window a person reaches now, in screen order.
    static QList<QWidget *> reachableStops(QWidget *window);
    // Moves the focus to the next (or previous) reachable stop of window,
    // from the focused one, around the end; false when there is none.
    static bool moveFocus(QWidget *window, bool next);
    // Space, Return or Enter alone: the keys that press the focused control.
    static bool pressesFocused(const QKeyEvent &event);
    // Says in the log (tw.ui, debug) what a key did: "key Tab moves the
    // focus to Documents", "key Return presses Documents", "key Return finds
    // Documents covered". A keyboard walk reads it to press each key once
    // the program has taken the one before.
    static void logKey(const QKeyEvent &event, const char *did, const QWidget *widget);
};

// The control a layer was opened from (a popover, an alert, a presented
// screen, a screen pushed over another), to give the focus back to when the
// layer goes, so that the next Tab goes on from there rather than from the
// first control. The ring comes back with the focus where it showed.
class FocusReturn {
public:
    // Remembers the control that has the keyboard focus now, when it lies
    // in within (where given); nothing when the window's canvas holds it
    // (no control has it).
    void take(const QWidget *within = nullptr);
    // Gives the focus back to that view when it is still shown and enabled
    // (the layer going may still cover it); takes nothing back otherwise.
    void restore();

private:
    QPointer<QWidget> m_control;
    bool m_ring = false;
};

// A ring drawn inside the view that took the focus from the keyboard (Tab,
// Shift+Tab, an arrow key in a list), over its own drawing. It takes no
// clicks. One ring follows the focus through the whole application.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Shows the ring on widget, or nowhere for nullptr.
    static void follow(QWidget *widget);
    // The widget the ring is shown on; null when none.
    static QWidget *host();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRing(QWidget *host);
    // Where the ring is drawn in the host: a control may mark a part of itself (a segment).
    QRect ringRect() const;
};

} // namespace tw
