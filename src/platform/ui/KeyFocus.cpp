/*
 * Moves the keyboard focus between controls, remembers it while a layer is open, and marks it with
 * a ring. KeyFocus gathers a window's stops afresh for each move, drops those that are hidden or
 * covered, and sorts them by place on screen. FocusReturn keeps a control and whether the ring was
 * on it, so take() has to run before the layer moves the focus. FocusRing keeps a single ring as a
 * child of its host and follows the host's events through an event filter.
 */
#include "platform/ui/KeyFocus.h"

#include "platform/core/Logging.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace tw {

namespace {

// The ring shared by the application. As a child it is deleted with its host, and the pointer then
// reads null.
QPointer<FocusRing> theRing;

const QColor kRing(255, 166, 0);
constexpr int kRingWidth = 3;

// The stop's rectangle in window's coordinates.
QRect placeIn(const QWidget *window, const QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// Lines from the top, each from the left (see the header).
void sortInScreenOrder(QWidget *window, QList<QWidget *> &stops)
{
    // Sorting by centre first puts the highest centre at the head of each line, so the search
    // below can cut the list at the first stop that lies too low.
    std::stable_sort(stops.begin(), stops.end(), [window](QWidget *a, QWidget *b) {
        const QPoint ca = placeIn(window, a).center(), cb = placeIn(window, b).center();
        return ca.y() != cb.y() ? ca.y() < cb.y() : ca.x() < cb.x();
    });
    for (auto line = stops.begin(); line != stops.end();) {
        // With a first stop from 0 to 39, a centre at 31 joins its line and one at 45 starts the
        // next. A stop with some height has its centre no lower than its bottom, so each line
        // takes at least one and the loop moves on.
        const int bottom = placeIn(window, *line).bottom();
        auto end = std::find_if(line, stops.end(), [&](QWidget *w) { return placeIn(window, w).center().y() > bottom; });
        std::stable_sort(line, end,
                         [window](QWidget *a, QWidget *b) { return placeIn(window, a).left() < placeIn(window, b).left(); });
        line = end;
    }
}

// What a person calls the widget: its accessible name, a button's or a
// row's text, else its class.
QString nameOf(const QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty())
        return button->text();
    if (auto *cell = qobject_cast<const TableViewCell *>(w); cell && cell->textLabel() && !cell->textLabel()->text().isEmpty())
        return cell->textLabel()->text();
    return QString::fromLatin1(w->metaObject()->className());
}

} // namespace

void KeyFocus::logKey(const QKeyEvent &event, const char *did, const QWidget *widget)
{
    qCDebug(lcUi).noquote() << "key" << QKeySequence(event.key() | event.modifiers()).toString() << did << nameOf(widget);
}

bool KeyFocus::isTextEntry(const QWidget *w)
{
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (auto *rich = qobject_cast<const QTextEdit *>(w))
        return !rich->isReadOnly();
    return false;
}

bool KeyFocus::isReachable(QWidget *window, QWidget *w)
{
    if (!w->isVisible() || !w->isEnabled() || w->width() <= 0 || w->height() <= 0)
        return false;
    // childAt() gives the deepest child at that point, so a hit on a part of w counts as w. A
    // centre outside the window gives null, and w is then not reachable.
    QWidget *hit = window->childAt(w->mapTo(window, w->rect().center()));
    return hit == w || w->isAncestorOf(hit);
}

bool KeyFocus::isTabStop(const QWidget *w)
{
    // Text widgets are judged by whether they can be edited, not by focus policy, so a read-only
    // one is no stop.
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w))
        return isTextEntry(w);
    return (w->focusPolicy() & Qt::TabFocus) && !w->isWindow();
}

QList<QWidget *> KeyFocus::reachableStops(QWidget *window)
{
    QList<QWidget *> stops;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (isTabStop(w) && isReachable(window, w))
            stops << w;
    }
    sortInScreenOrder(window, stops);
    return stops;
}

bool KeyFocus::moveFocus(QWidget *window, bool next)
{
    const QList<QWidget *> stops = reachableStops(window);
    if (stops.isEmpty())
        return false;
    const int n = int(stops.size());
    const int at = int(stops.indexOf(window->focusWidget()));
    // When the focus is on no stop, at is -1 and the move starts from the first or the last. Going
    // back adds n - 1 to avoid a negative remainder: with five stops, 0 goes to (0 + 4) % 5 = 4,
    // and forward 4 goes to 0.
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool KeyFocus::pressesFocused(const QKeyEvent &event)
{
    const int key = event.key();
    // Enter on the keypad carries the keypad modifier, which must not count as a held key.
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void FocusReturn::take(const QWidget *within)
{
    QWidget *focus = QApplication::focusWidget();
    // With no focus widget at all, the test on the next line leaves nothing remembered.
    const bool inside = !within || within == focus || within->isAncestorOf(focus);
    m_control = focus && inside && !qobject_cast<Window *>(focus) && KeyFocus::isTabStop(focus) ? focus : nullptr;
    m_ring = m_control && FocusRing::host() == m_control;
}

void FocusReturn::restore()
{
    QWidget *control = m_control;
    // Cleared before anything else, so a second restore() does nothing until the next take().
    m_control = nullptr;
    if (!control || !control->isVisible() || !control->isEnabled())
        return;
    control->setFocus(m_ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

FocusRing::FocusRing(QWidget *host) : QWidget(host)
{
    // Clicks go through to the host, and childAt() passes the ring over, so stops inside the host
    // do not look covered in isReachable().
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setMeantToCover(this);
}

QWidget *FocusRing::host() { return theRing && theRing->isVisible() ? theRing->parentWidget() : nullptr; }

void FocusRing::follow(QWidget *widget)
{
    if (theRing && theRing->parentWidget() != widget) {
        theRing->parentWidget()->removeEventFilter(theRing);
        theRing->hide();
        // Deleted later because this may run while the ring is handling an event. Clearing the
        // pointer at once lets the new ring be made below.
        theRing->deleteLater();
        theRing = nullptr;
    }
    if (!widget || theRing)
        return;
    theRing = new FocusRing(widget);
    widget->installEventFilter(theRing);
    theRing->setGeometry(widget->rect());
    theRing->raise();
    theRing->show();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    // The ring covers its host whatever its size; a child made later goes
    // under it. It shows only while the host has the focus (a screen that
    // came over the host took the focus away, and may have gone again), and
    // while the window is in the background, where the focus comes back to.
    if (watched != parentWidget())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (event->type() == QEvent::ChildAdded)
        raise();
    else if (event->type() == QEvent::FocusIn)
        show();
    else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Show)
        setVisible(parentWidget()->hasFocus() || !parentWidget()->isActiveWindow());
    // The ring just watches: the base class returns false, so the host still gets the event.
    return QWidget::eventFilter(watched, event);
}

QRect FocusRing::ringRect() const
{
    if (auto *control = qobject_cast<const Control *>(parentWidget())) {
        const CGRect r = control->focusRingRect();
        return QRect(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height));
    }
    return rect();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is 1.5 + 1 = 2.5 on each side, half the dark pen's width of 5, so that stroke ends
    // right at the edge instead of being clipped. The bright pen of 3 leaves one pixel of dark on
    // either side. A host 100 by 44 gets a path of 95 by 39.
    const QRectF ring =
        QRectF(ringRect()).adjusted(kRingWidth / 2.0 + 1, kRingWidth / 2.0 + 1, -kRingWidth / 2.0 - 1, -kRingWidth / 2.0 - 1);
    if (ring.width() <= 0 || ring.height() <= 0)
        return;
    // A dark edge outside the bright ring, so that it shows on light and on dark views.
    p.setPen(QPen(QColor(0, 0, 0, 140), kRingWidth + 2));
    p.drawRoundedRect(ring, 5, 5);
    p.setPen(QPen(kRing, kRingWidth));
    p.drawRoundedRect(ring, 5, 5);
}

} // namespace tw
