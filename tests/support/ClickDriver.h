#pragma once
// Drives the screens as a person does: finds a view by what is shown on it
// and clicks, types or drags there with real input events.
//
// Finding. A view is found by the text a person sees on it: a label, a
// button's title, a text field's text or placeholder, a segment of a
// segmented control, a cell of a list or table (Qt item views too: the file
// dialog, the pickers), a bar title, or, for views that show only a
// picture, the accessible name. The text must match whole (spaces
// simplified, "&" mnemonics dropped). The search covers every visible
// top-level window, the active modal dialog first, and goes into canvases
// shown through a graphics view (the desktop frame), as a person's eye does.
// When several views show the text, the frontmost clickable one wins.
//
// Checking. Before any input the spot must be visible (shown, not faded
// out, inside every clipping parent and the window), enabled, taking
// touches, and not covered: the view that the window's own hit testing
// finds at the spot's centre is the spot's view, inside it, or a parent
// that it lets touches fall through to. A failed check is a test failure
// that says what is wrong ("covered by TouchSink", "disabled").
//
// Input. Mouse and key events go to the top-level window (QWindow) at the
// spot's centre in window coordinates, so they take Qt's whole way: the
// window system's queue, the widget under the pointer, a graphics view's
// scene and proxy, scroll areas, interaction flags. Typing sends one key
// press and release per character to the focused window; keys (Return,
// Escape, Tab) likewise. Nothing calls a handler directly.
//
// Waiting. A tap or a key first waits for moving views to come to rest, as
// a person does, and a tap waits for its control to be shown, placed and
// take touches: a person taps only what they see. Work that the events
// start runs on the event loop: until() spins it (with any manual clock
// advanced alongside) until a condition holds. Each wait's limit fits what
// it waits for (kScreenWaitMs for what a person sees, kWorkWaitMs for work,
// TestSupport.h); a shorter one is a peer's own, never a speed demand. A
// wait that gives up says what it waited for, how long, and what is on
// screen.
#include "support/TestSupport.h"

#include <QFileDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace tw {
class ManualClock;
class TableView;
struct IndexPath;
} // namespace tw

namespace tw::test {

// The text of a key of the default string table, as a person reads it on screen.
QString text(const char *key);

// A place a person can point at: a widget and a rectangle in it.
struct Spot {
    QPointer<QWidget> widget;
    QRect rect; // in widget's coordinates
    QString text; // what was matched
    explicit operator bool() const { return !widget.isNull(); }
};

class ClickDriver {
public:
    // clock, when given, is advanced with the event loop while waiting.
    explicit ClickDriver(ManualClock *clock = nullptr) : m_clock(clock) {}

    // Every spot that shows text, frontmost window first; found or not.
    // within, when given, limits the search to that view (one wheel of a picker).
    QList<Spot> findAll(const QString &text, QWidget *within = nullptr) const;
    // The first clickable spot showing text now; a null spot when none. A
    // check of what shows; a tap waits for its spot (tap(text), untilTappable()).
    Spot find(const QString &text, QWidget *within = nullptr) const;
    // Whether a person sees text anywhere (visible, not covered).
    bool sees(const QString &text) const;
    // Empty when a person can click the spot; else why not.
    QString whyNotClickable(const Spot &spot) const;
    Spot spotOf(QWidget *widget) const;

    // Clicks the spot that shows text (or the widget, or the spot) at its
    // centre, once a person can (untilTappable()); within, when given, limits
    // the search to that view (a row of one wheel).
    ::testing::AssertionResult tap(const QString &text, QWidget *within = nullptr,
                                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    ::testing::AssertionResult tap(QWidget *widget);
    ::testing::AssertionResult tap(const Spot &spot, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks where the spot shows, whatever covers it now: a tap beside a
    // popover, on the screen it dims, lands on the popover's shield.
    ::testing::AssertionResult tapOver(const Spot &spot);
    // The same over the first view showing text, once one shows.
    ::testing::AssertionResult tapOver(const QString &text);
    // Clicks a table's row where it shows: its cell's centre.
    ::testing::AssertionResult tapRow(TableView *table, IndexPath path);
    // Clicks the n-th (from 0) clickable spot showing text in reading order
    // (top to bottom, then left to right), once shown: the second row's
    // disclosure button.
    ::testing::AssertionResult tapNth(const QString &text, int n);
    // Presses at from and lets go at to, moving in steps (window coordinates of the spots' centres).
    ::testing::AssertionResult drag(const Spot &from, QPoint by);

    // Clicks a text field (found by its text or placeholder) and types into it.
    ::testing::AssertionResult typeInto(const QString &field, const QString &text);
    // Types into whatever has the keyboard focus.
    void type(const QString &text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Types ahead, as a person does while the screen is busy: the text's
    // keys, then `last`, go into the window system's queue for the focused
    // window (the window given while none has the focus), and reach
    // whatever has the keyboard once the event loop next runs.
    void typeAhead(QWindow *window, const QString &text, Qt::Key last);

    // Spins the event loop until done holds or limitMs passes; answers done(),
    // and when it gave up says so on the output with where it waited.
    bool until(const std::function<bool()> &done, int limitMs = kWorkWaitMs, SourcePlace where = SourcePlace::current()) const;
    ::testing::AssertionResult untilSees(const QString &text, int limitMs = kScreenWaitMs) const;
    ::testing::AssertionResult untilGone(const QString &text, int limitMs = kScreenWaitMs) const;
    // Until a person can click a spot showing text (a button enabled once a
    // page has loaded), which goes to found when given; within limits the
    // search as find's does. A failure says what stands in the way and
    // what is on screen.
    ::testing::AssertionResult untilTappable(const QString &text, QWidget *within = nullptr, Spot *found = nullptr) const;
    // Lets queued work and short animations run (a quarter second of the clock).
    void settle() const;
    // Lets ms pass with the event loop running: a person looking at the screen
    // before the next tap (screens that ignore a second tap that comes too soon).
    void pause(int ms) const
    {
        spin([] { return false; }, ms);
    }
    // Waits until no view is moving, as a person waits for a slide to end before tapping.
    void waitForStillScreen() const;

    // The top-level window that shows the widget, and the point of its
    // rectangle's centre there (through graphics-view canvases).
    static QWidget *topLevelOf(const QWidget *widget);
    static QPoint centreInTopLevel(const Spot &spot);
    // What the window's hit testing finds at a point of a top-level window.
    static QWidget *widgetAt(QWidget *topLevel, QPoint point);
    // The visible top-level windows, active modal first.
    static QList<QWidget *> topLevels();
    // Waits for a file dialog to show; it, or null when none came.
    QFileDialog *untilFileDialog(int limitMs = kScreenWaitMs) const;
    // Answers the file dialog that comes up as a person does: the path typed
    // into its name field, then Return. The dialog, or null when none came or
    // its name field was not found.
    QFileDialog *answerFileDialog(const QString &path);
    // Whether the window's hit testing lands on the spot's view itself (not a parent under it).
    static bool takesClickItself(const Spot &spot);
    // Texts a person sees on screen (diagnostics for failed finds).
    QStringList visibleTexts() const;

private:
    // until() without a word when it gives up; answers done().
    bool spin(const std::function<bool()> &done, int limitMs) const;
    // Until the spot can be clicked or has gone.
    ::testing::AssertionResult untilClickable(const Spot &spot) const;
    // Why no spot showing text (inside within) could be clicked after waitedMs, with what is on screen.
    ::testing::AssertionResult notFound(const QString &text, const QWidget *within, qint64 waitedMs) const;
    std::string onScreen() const;
    // Brings a top-level window forward and lets it settle, as a click would.
    void activate(QWidget *top) const;
    // Presses and releases the left button at a point of a top-level window
    // that activate() has brought forward.
    void click(QWidget *top, QPoint at, Qt::KeyboardModifiers modifiers) const;
    ManualClock *m_clock;
};

} // namespace tw::test
