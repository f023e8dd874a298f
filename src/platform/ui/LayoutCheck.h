#pragma once
// The layout check: walks the shown views of a window and finds what does
// not read well, one finding per fault:
//   - a text that does not fit its view at its font (labels, buttons,
//     segments, list and picker rows, bar titles, alert texts), measured
//     with the font's metrics against the view's text rectangle,
//     descenders included;
//   - controls that overlap where both are seen (siblings, or one over
//     what lies inside a sibling; a label without a ground of its own is
//     seen where its letters are), unless one of them or the view holding
//     it is declared as meant to cover (setMeantToCover: an overlay, a
//     badge placed on purpose);
//   - a control outside the window, cut by a parent that does not scroll,
//     or drawn under a bar (status, navigation or tool bar);
//   - a view of a screen whose frame reaches under a bar beside the view
//     holding the screen (a screen laid out before its tool bar came):
//     cut off there, named once, as the outermost such view;
//   - a text smaller than the least readable size where the window is seen
//     (kLeastReadablePixels on the canvas, kLeastReadableDesktopPixels of
//     a desktop screen's pixels in a desktop window);
//   - a navigation bar that shows no title and no title view, unless the
//     screen under it is declared as having none (setMeantUntitled).
// tools/screens --check runs it over every screen of the gallery, at the
// canvas's own sizes and at the sizes and scales of desktop windows.
#include "platform/ui/TextFit.h"

#include <QList>
#include <QString>

class QWidget;

namespace tw {

struct LayoutFinding {
    enum class Kind { TextDoesNotFit, Overlap, OutsideWindow, UnderBar, SmallText, NoTitle };
    Kind kind;
    QString path; // the view's place in the window: "Window/View/Label[2]"
    QString text; // what it shows
    QString detail; // the measure, or the other view
};

// How a finding's kind is written: "does-not-fit", "overlaps", ...
QString nameOfKind(LayoutFinding::Kind kind);
// One line: "KIND PATH "TEXT" DETAIL".
QString describe(const LayoutFinding &finding);

// Declares w, and what lies in it, as meant to be drawn over its siblings
// and what lies in them.
void setMeantToCover(QWidget *w, bool covers = true);
bool isMeantToCover(const QWidget *w);
// Declares that the screen whose root view this is has no title in its bar.
void setMeantUntitled(QWidget *screenView);

// A person at a desktop screen sits further from it than from a phone or
// a pad: no text under this many of the screen's pixels.
constexpr int kLeastReadableDesktopPixels = 11;

// How a window is seen: the screen's pixels one point takes, and the least
// text size a person reads there, in those pixels.
struct LayoutViewing {
    float scale = 1;
    qreal leastPixels = kLeastReadablePixels;
};

// The findings in window (a canvas, or any top-level widget).
QList<LayoutFinding> checkLayout(QWidget *window, LayoutViewing viewing = {});
// The smallest text a person sees in window, in the pixels of the screen
// it is seen on; 0 when it shows none.
qreal smallestText(QWidget *window, LayoutViewing viewing = {});

} // namespace tw
