#pragma once
// The layout check: walks the shown views of a window and finds what does
// not read well, one finding per fault:
//   - a text that does not fit its view at its font (labels, buttons,
//     segments, list and picker rows, bar titles, alert texts), measured
//     with the font's metrics against the view's text rectangle,
//     descenders included;
//   - controls that overlap where both are seen (siblings, or one over
//     what lies inside a sibling), unless one of them or the view holding
//     it is declared as meant to cover (setMeantToCover: an overlay, a
//     badge placed on purpose);
//   - a control outside the window, cut by a parent that does not scroll,
//     or drawn under a bar (status, navigation or tool bar);
//   - a text smaller than kLeastReadablePixels;
//   - a navigation bar that shows no title and no title view, unless the
//     screen under it is declared as having none (setMeantUntitled).
// tools/screens --check runs it over every screen of the gallery.
#include "platform/ui/TextFit.h"

#include <QList>
#include <QString>

class QWidget;

namespace tw {

struct LayoutFinding {
    enum class Kind { TextDoesNotFit, Overlap, OutsideWindow, UnderBar, SmallText, NoTitle };
    Kind kind;
    QString path;   // the view's place in the window: "Window/View/Label[2]"
    QString text;   // what it shows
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

// The findings in window (a canvas at scale 1, or any top-level widget).
QList<LayoutFinding> checkLayout(QWidget *window);

} // namespace tw
