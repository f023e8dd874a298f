#pragma once
// What a person sees on the screens: the texts each widget shows itself,
// where and in which font, and the shown widgets of a window in painting
// order (into canvases shown through a graphics view). The test click
// driver finds views by these texts; the layout check measures them.
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace tw {

struct ShownText {
    QPointer<QWidget> widget;
    QRect rect; // where the text is laid out, in widget's coordinates
    QString text; // as shown, spaces simplified and "&" mnemonics dropped
    QFont font;
    int lines = 1; // the lines it may take; 0 for as many as the rect holds
    bool mustFit = true; // false where the view scrolls its text or shows it to no eye (accessible names)
};

QString plainText(QString text);

// The texts w shows itself (not those of its children).
QList<ShownText> shownTexts(QWidget *w);

// The canvases embedded in a graphics view, frontmost first.
QList<QWidget *> embeddedCanvases(QWidget *w);

// Every shown widget under w, w first, in painting order: a widget comes
// after everything it is drawn over.
void collectShownWidgets(QWidget *w, QList<QWidget *> &out);

} // namespace tw
