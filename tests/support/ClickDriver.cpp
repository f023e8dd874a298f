/*
 * Turns a request such as tap(text) into real input: findAll gathers the matching spots,
 * whyNotClickable tests each of them, and click sends mouse events to the top-level QWindow.
 * mapToTopLevel carries points out through graphics views and widgetAt carries them back in, so
 * the two must agree on how canvases are embedded. The until functions wait through spin, which
 * moves m_clock along when there is one, while settle runs events by itself after input. Since
 * events can delete widgets during a wait, spots hold guarded pointers and are checked again just
 * before a click.
 */
#include "support/ClickDriver.h"

#include "support/FatalFailures.h"

#include "platform/core/Clock.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/ShownText.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace tw::test {

QString text(const char *key) { return localizedString(QString::fromLatin1(key)); }

namespace {

QString plain(const QString &text) { return plainText(text); }

// The texts a widget shows itself, each with where it shows it (item views: the rows in sight).
QList<Spot> ownTexts(QWidget *w)
{
    QList<Spot> spots;
    // The spot takes the widget that shownTexts names, which need not be w. A text whose rectangle
    // lies wholly outside that widget is dropped.
    for (const ShownText &shown : shownTexts(w)) {
        if (shown.widget->rect().intersects(shown.rect))
            spots.append({shown.widget, shown.rect, shown.text});
    }
    return spots;
}

void collect(QWidget *w, QList<QWidget *> &out) { collectShownWidgets(w, out); }

// The widget that w's top-level shows it in: w's window, or for a canvas
// in a graphics view, the view it is shown through.
QGraphicsView *viewShowing(const QWidget *window)
{
    QGraphicsProxyWidget *proxy = window->graphicsProxyWidget();
    // Null means that the window is not embedded, which ends the climbs in mapToTopLevel,
    // topLevelOf and isAncestor. A scene shown in several views counts as shown in the first.
    if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty())
        return nullptr;
    return proxy->scene()->views().first();
}

QPointF mapToTopLevel(const QWidget *w, QPointF p)
{
    // Each turn climbs out of one canvas: to its window, through the proxy to the scene, then to
    // the view's viewport, which is the next w. With the proxy at (100,51) and a half-scale view
    // whose scene origin is at the viewport's corner, (10,5) in the canvas becomes (110,56) in the
    // scene and (55,28) in the viewport.
    for (;;) {
        const QWidget *window = w->window();
        p = w->mapTo(window, p);
        QGraphicsView *view = viewShowing(window);
        if (!view)
            return p;
        const QPointF scene = window->graphicsProxyWidget()->mapToScene(p);
        p = QPointF(view->mapFromScene(scene));
        w = view->viewport();
    }
}

QString describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    QString name = QString::fromLatin1(w->metaObject()->className());
    // The loop returns on its first turn, so the first text alone stands beside the class name.
    for (const Spot &s : ownTexts(const_cast<QWidget *>(w)))
        return name + " \"" + s.text + "\"";
    return name;
}

// Whether ancestor holds w, through the graphics views that show canvases.
bool isAncestor(const QWidget *ancestor, const QWidget *w)
{
    // A widget counts as its own ancestor. At a window the climb goes on from the viewport that
    // shows it; a window that no view shows ends it with null, so a dialog's parent is not
    // followed.
    while (w && w != ancestor) {
        if (!w->isWindow()) {
            w = w->parentWidget();
            continue;
        }
        QGraphicsView *view = viewShowing(w);
        w = view ? view->viewport() : nullptr;
    }
    return w != nullptr;
}

} // namespace

QFileDialog *ClickDriver::untilFileDialog(int limitMs) const
{
    QFileDialog *dialog = nullptr;
    spin(
        [&] {
            // The loop does not stop at a match, so of several visible dialogs the last one listed
            // wins.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        },
        limitMs);
    return dialog;
}

QFileDialog *ClickDriver::answerFileDialog(const QString &path)
{
    QFileDialog *dialog = untilFileDialog();
    // fileNameEdit is the object name Qt gives the field in its own widget dialog. The tap must
    // come before the typing, because type() and key() go to whatever window has the focus.
    auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name || !tap(name))
        return nullptr;
    type(path);
    key(Qt::Key_Return);
    return dialog;
}

QList<QWidget *> ClickDriver::topLevels()
{
    QList<QWidget *> windows;
    // This order is the order findAll searches in, so a text shown in both the modal dialog and
    // another window is found in the dialog first.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        windows.append(modal);
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible() && !windows.contains(active))
        windows.append(active);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // An embedded canvas has no place on the screen of its own, so it is left out of this
        // walk; its view's window stands for it.
        if (w->isVisible() && !w->graphicsProxyWidget() && !windows.contains(w) && w->windowType() != Qt::ToolTip)
            windows.append(w);
    }
    return windows;
}

QWidget *ClickDriver::topLevelOf(const QWidget *widget)
{
    const QWidget *w = widget->window();
    // A canvas inside a canvas takes one turn for each view. The widget must not be null.
    while (QGraphicsView *view = viewShowing(w))
        w = view->window();
    return const_cast<QWidget *>(w);
}

QPoint ClickDriver::centreInTopLevel(const Spot &spot)
{
    // QRectF keeps the half pixel that QRect would drop: a width of 5 from 0 has its centre at
    // 2.5, and rounding comes after the mapping.
    return mapToTopLevel(spot.widget, QRectF(spot.rect).center()).toPoint();
}

QWidget *ClickDriver::widgetAt(QWidget *topLevel, QPoint point)
{
    // childAt gives the deepest child that takes mouse events, or null where the window itself is
    // hit.
    QWidget *w = topLevel->childAt(point);
    if (!w)
        w = topLevel;
    auto *view = qobject_cast<QGraphicsView *>(w->parentWidget());
    // Anything but the viewport of a view with a scene is the answer as it stands; a viewport may
    // show a canvas that has to be searched in turn.
    if (!view || w != view->viewport() || !view->scene())
        return w;
    const QPointF scene = view->mapToScene(view->viewport()->mapFrom(topLevel, point));
    // The scene lists its items topmost first, so the first visible proxy is the one a person
    // sees. Items that are not proxies are passed over, even in front of one; with no proxy there,
    // the viewport is the answer.
    for (QGraphicsItem *item : view->scene()->items(scene)) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (proxy && proxy->isVisible() && proxy->widget())
            return widgetAt(proxy->widget(), proxy->mapFromScene(scene).toPoint());
    }
    return w;
}

QList<Spot> ClickDriver::findAll(const QString &text, QWidget *within) const
{
    // The wanted text is simplified here, while the spots' texts are compared as shownTexts gives
    // them, so both must be in the same form.
    const QString wanted = plain(text);
    QList<Spot> found;
    for (QWidget *window : topLevels()) {
        QList<QWidget *> widgets;
        collect(window, widgets);
        // Frontmost first: later widgets in the walk are drawn over earlier ones.
        for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
            // The test climbs through views as well, so within may be a widget outside the canvas
            // that holds the match.
            if (within && !isAncestor(within, *it))
                continue;
            for (const Spot &spot : ownTexts(*it)) {
                if (spot.text == wanted)
                    found.append(spot);
            }
        }
    }
    return found;
}

Spot ClickDriver::find(const QString &text, QWidget *within) const
{
    // A view that takes the click itself (the icon's button) before one that lets it through (its label).
    Spot through;
    for (const Spot &spot : findAll(text, within)) {
        if (!whyNotClickable(spot).isEmpty())
            continue;
        if (takesClickItself(spot))
            return spot;
        // The first such spot is kept, so the frontmost wins when no view takes the click itself.
        if (!through)
            through = spot;
    }
    return through;
}

bool ClickDriver::sees(const QString &text) const
{
    // A disabled control is still seen: whyNotClickable gives that reason after its fading,
    // clipping, window and modal checks have passed. The word matched here must stay the start of
    // the string returned there.
    for (const Spot &spot : findAll(text)) {
        const QString why = whyNotClickable(spot);
        if (why.isEmpty() || why.startsWith(QLatin1String("disabled")))
            return true;
    }
    return false;
}

Spot ClickDriver::spotOf(QWidget *widget) const
{
    // The text is a description for failure messages, not a matched text. A null widget gives a
    // null spot, which whyNotClickable reports as gone.
    return {widget, widget ? widget->rect() : QRect(), widget ? describe(widget) : QString()};
}

QString ClickDriver::whyNotClickable(const Spot &spot) const
{
    QWidget *w = spot.widget;
    if (!w)
        return QStringLiteral("gone");
    if (!w->isVisible())
        return QStringLiteral("not shown");
    // Clip the spot by every parent up to its window.
    QRect rect = spot.rect.intersected(w->rect());
    // The walk begins at w itself, so its own fading counts, and stops after its window.
    for (QWidget *p = w; p; p = p->isWindow() ? nullptr : p->parentWidget()) {
        if (auto *v = qobject_cast<View *>(p)) {
            if (v->presentationAlpha() < 0.01f)
                return QStringLiteral("faded out (%1)").arg(describe(p));
            // The view's own flag is passed over, since a label may decline touches that its
            // parent takes; the hit test below settles that case.
            if (p != w && !v->isUserInteractionEnabled())
                return QStringLiteral("takes no touches (%1)").arg(describe(p));
        }
        // The parent's rectangle is brought into w's coordinates, so every clip is done in one
        // system. For w of 100x40 at (0,80) in a parent of 100x100, the parent is (0,-80) 100x100
        // there, and the top 20 rows of w are left.
        rect &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
        if (rect.isEmpty())
            return QStringLiteral("outside %1").arg(describe(p));
    }
    QWidget *top = topLevelOf(w);
    const QPoint centre = mapToTopLevel(w, QRectF(rect).center()).toPoint();
    // The walk above ended at w's own window, which may be a canvas. This finds a canvas part
    // scrolled or placed out of the outer window.
    if (!top->rect().contains(centre))
        return QStringLiteral("off the window (%1,%2 outside %3x%4)")
            .arg(centre.x())
            .arg(centre.y())
            .arg(top->width())
            .arg(top->height());
    // An application-modal dialog keeps input from the other windows, so even a view in plain
    // sight cannot be clicked behind it.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != top)
        return QStringLiteral("behind the modal %1").arg(describe(modal));
    if (!w->isEnabled())
        return QStringLiteral("disabled");
    QWidget *hit = widgetAt(top, centre);
    // A child of w under the point takes the click on its behalf.
    if (hit == w || isAncestor(w, hit))
        return {};
    // A view that lets touches through (a label) hands them to the parent under it.
    if (isAncestor(hit, w)) {
        bool through = true;
        // Each widget from w up to the one hit must let the mouse through. One that does not means
        // that something else lies in front.
        for (QWidget *p = w; p && p != hit; p = p->parentWidget())
            through = through && p->testAttribute(Qt::WA_TransparentForMouseEvents);
        if (through)
            return {};
    }
    return QStringLiteral("covered by %1").arg(describe(hit));
}

bool ClickDriver::takesClickItself(const Spot &spot)
{
    // The spot's widget must not be null. A label whose click falls to its parent answers false,
    // which makes it find()'s second choice.
    QWidget *top = topLevelOf(spot.widget);
    QWidget *hit = widgetAt(top, centreInTopLevel(spot));
    return hit == spot.widget || isAncestor(spot.widget, hit);
}

QStringList ClickDriver::visibleTexts() const
{
    QStringList texts;
    // Nothing here goes through whyNotClickable, so texts that are covered or faded can be listed
    // too. A text shown twice is listed once, where it first came up.
    for (QWidget *window : topLevels()) {
        QList<QWidget *> widgets;
        collect(window, widgets);
        for (QWidget *w : std::as_const(widgets)) {
            for (const Spot &spot : ownTexts(w)) {
                if (!texts.contains(spot.text))
                    texts.append(spot.text);
            }
        }
    }
    return texts;
}

::testing::AssertionResult ClickDriver::notFound(const QString &text, const QWidget *within, qint64 waitedMs) const
{
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << "no clickable \"" << text.toStdString() << "\"";
    if (within)
        failure << " inside " << describe(within).toStdString();
    failure << " after " << seconds(waitedMs);
    // This search is not limited to within, so a match elsewhere is listed as well and shows that
    // the wrong view was searched.
    for (const Spot &spot : findAll(text))
        failure << "\n  " << describe(spot.widget).toStdString() << ": " << whyNotClickable(spot).toStdString();
    return failure << onScreen();
}

std::string ClickDriver::onScreen() const { return "\n  on screen: " + visibleTexts().join(QStringLiteral(" | ")).toStdString(); }

::testing::AssertionResult ClickDriver::tap(const QString &text, QWidget *within, Qt::KeyboardModifiers modifiers)
{
    // A spot found while views still move could be elsewhere by the time of the click, so the rest
    // comes before the search. tap(spot) then checks again.
    waitForStillScreen();
    Spot spot;
    if (auto shown = untilTappable(text, within, &spot); !shown)
        return shown;
    return tap(spot, modifiers);
}

::testing::AssertionResult ClickDriver::tapRow(TableView *table, IndexPath path)
{
    waitForStillScreen();
    // Events run during the wait and may delete the table. The guarded pointer then turns null,
    // which ends the wait at once, and the missing cell makes it a failure.
    const QPointer<TableView> shown = table;
    TableViewCell *cell = nullptr;
    if (!spin([&] { return !shown || (cell = shown->cellForRowAtIndexPath(path)) != nullptr; }, kScreenWaitMs) || !cell)
        return ::testing::AssertionFailure()
            << "row " << path.row << " of section " << path.section << " is not shown" << onScreen();
    return tap(cell);
}

::testing::AssertionResult ClickDriver::tapNth(const QString &text, int n)
{
    QElapsedTimer t;
    t.start();
    QList<Spot> clickable;
    const auto shown = [&] {
        // The list is built anew on each try, as spots from an earlier one may have moved or gone.
        // n must not be negative.
        clickable.clear();
        for (const Spot &spot : findAll(text)) {
            if (whyNotClickable(spot).isEmpty())
                clickable.append(spot);
        }
        return n < clickable.size();
    };
    if (!spin(shown, kScreenWaitMs))
        return notFound(text, nullptr, t.elapsed()) << "\n  wanted number " << n << " of " << clickable.size();
    // Centres at (200,40), (20,90) and (20,40) sort to (20,40), (200,40), (20,90), so n = 1 taps
    // the one at (200,40). Centres must share the same y to count as one row.
    std::stable_sort(clickable.begin(), clickable.end(), [](const Spot &a, const Spot &b) {
        const QPoint pa = centreInTopLevel(a), pb = centreInTopLevel(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return tap(clickable[n]);
}

::testing::AssertionResult ClickDriver::tap(QWidget *widget) { return tap(spotOf(widget)); }

::testing::AssertionResult ClickDriver::tap(const Spot &spot, Qt::KeyboardModifiers modifiers)
{
    waitForStillScreen();
    // The window comes forward first: what that moves is checked, and clicked, where it is then.
    if (spot.widget)
        activate(topLevelOf(spot.widget));
    // This also covers a null spot, which ends the wait at once as gone.
    if (auto clickable = untilClickable(spot); !clickable)
        return clickable;
    // The point is worked out after the wait, since activating the window or the wait itself may
    // have moved the widget.
    click(topLevelOf(spot.widget), centreInTopLevel(spot), modifiers);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClickDriver::tapOver(const Spot &spot)
{
    waitForStillScreen();
    // The spot must exist and be shown, but covering, clipping and disabling are not looked at,
    // unlike in tap().
    if (!spot || !spot.widget->isVisible())
        return ::testing::AssertionFailure() << "no place to tap over: \"" << spot.text.toStdString() << "\"";
    QWidget *top = topLevelOf(spot.widget);
    activate(top);
    const QPoint at = centreInTopLevel(spot);
    // Checked after activate(), whose events may have brought up a dialog that would keep the
    // click from this window.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != top)
        return ::testing::AssertionFailure() << "behind the modal " << describe(modal).toStdString();
    click(top, at, Qt::NoModifier);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClickDriver::tapOver(const QString &text)
{
    QElapsedTimer t;
    t.start();
    Spot spot;
    // value(0) gives a null spot for an empty list, and that tests false, so the wait goes on
    // until something shows the text.
    if (!spin([&] { return bool(spot = findAll(text).value(0)); }, kScreenWaitMs))
        return ::testing::AssertionFailure()
            << "nothing shows \"" << text.toStdString() << "\" after " << seconds(t.elapsed()) << onScreen();
    return tapOver(spot);
}

// A click raises and activates its window, so that typing goes there next.
void ClickDriver::activate(QWidget *top) const
{
    // Activation is a request to the window system; settling lets the change of focus arrive
    // before the click.
    if (QApplication::activeWindow() != top) {
        top->activateWindow();
        settle();
    }
}

void ClickDriver::click(QWidget *top, QPoint at, Qt::KeyboardModifiers modifiers) const
{
    // The window's coordinates are those of the top-level widget, so the point needs no further
    // mapping. The widget must have been shown, or it may have no QWindow.
    QWindow *window = top->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, modifiers, at);
    QTest::mouseRelease(window, Qt::LeftButton, modifiers, at);
    settle();
}

::testing::AssertionResult ClickDriver::drag(const Spot &from, QPoint by)
{
    // The spot is checked once, without waiting, so it must be ready when the drag begins.
    const QString why = whyNotClickable(from);
    if (!why.isEmpty())
        return ::testing::AssertionFailure() << describe(from.widget).toStdString() << ": " << why.toStdString();
    QWindow *window = topLevelOf(from.widget)->windowHandle();
    const QPoint start = centreInTopLevel(from);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Moving by (40,0) passes through 5, 10 and so on to 40, and the last step lands exactly on
    // the point of release. Settling between steps lets each move be handled alone instead of
    // being merged with the next.
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(window, start + by * step / 8);
        settle();
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + by);
    settle();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClickDriver::typeInto(const QString &field, const QString &text)
{
    // The tap gives the field the focus. Nothing clears it, so what it already holds is not
    // removed first.
    if (auto result = tap(field); !result)
        return result;
    type(text);
    return ::testing::AssertionSuccess();
}

void ClickDriver::type(const QString &text)
{
    QWindow *window = QGuiApplication::focusWindow();
    // With no focused window the text is dropped without a failure; a test notices by what it
    // checks next.
    if (!window)
        return;
    for (const QChar c : text) {
        // A letter no key of the test's keyboard names comes as its text alone.
        if (c.unicode() < 0x80)
            QTest::keyClick(window, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    settle();
}

void ClickDriver::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Typing does not wait like this, but a key such as Return may act on a screen that is still
    // sliding in.
    waitForStillScreen();
    if (QWindow *window = QGuiApplication::focusWindow())
        QTest::keyClick(window, key, modifiers);
    settle();
}

void ClickDriver::typeAhead(QWindow *window, const QString &text, Qt::Key last)
{
    if (QWindow *focused = QGuiApplication::focusWindow())
        window = focused;
    // Asynchronous delivery puts the events in the queue and returns, so no handler runs inside
    // typeAhead. For the same reason there is no settle() at its end.
    const auto queue = [window](int key, const QString &typed) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, type, key,
                                                                                                 Qt::NoModifier, typed);
    };
    for (const QChar c : text)
        queue(c.isLetter() && c.unicode() < 0x80 ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_unknown, QString(c));
    queue(last, QString());
}

bool ClickDriver::until(const std::function<bool()> &done, int limitMs, SourcePlace where) const
{
    // Adjusted once, up front, so that the limit waited for and the limit reported are the same.
    limitMs = waitLimitMs(limitMs);
    if (spin(done, limitMs))
        return true;
    sayGaveUp(limitMs, where);
    return false;
}

bool ClickDriver::spin(const std::function<bool()> &done, int limitMs) const
{
    // The callback moves the manual clock while events run; without it, work timed by that clock
    // would never come due during a wait.
    return runEventsUntil(done, limitMs, [this] {
        if (m_clock)
            m_clock->advance(50);
    });
}

::testing::AssertionResult ClickDriver::untilSees(const QString &text, int limitMs) const
{
    QElapsedTimer t;
    t.start();
    if (spin([&] { return sees(text); }, limitMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << seconds(t.elapsed()) << " to see \"" << text.toStdString() << "\""
                                         << onScreen();
}

::testing::AssertionResult ClickDriver::untilGone(const QString &text, int limitMs) const
{
    QElapsedTimer t;
    t.start();
    // Gone means no longer seen: an enabled view that is now covered or faded out counts, while a
    // disabled one still in sight does not.
    if (spin([&] { return !sees(text); }, limitMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << seconds(t.elapsed()) << " for \"" << text.toStdString() << "\" to go"
                                         << onScreen();
}

::testing::AssertionResult ClickDriver::untilTappable(const QString &text, QWidget *within, Spot *found) const
{
    const QPointer<QWidget> inside = within;
    QElapsedTimer t;
    t.start();
    Spot spot;
    // A view to search that has gone ends the wait.
    if (!spin([&] { return (within && !inside) || (spot = find(text, within)); }, kScreenWaitMs) || !spot)
        return notFound(text, inside, t.elapsed());
    // On failure found is left as it was.
    if (found)
        *found = spot;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClickDriver::untilClickable(const Spot &spot) const
{
    QElapsedTimer t;
    t.start();
    QString why;
    // A deleted widget ends the wait early, but why is then "gone", so the second test still makes
    // it a failure.
    if (spin([&] { return (why = whyNotClickable(spot)).isEmpty() || !spot.widget; }, kScreenWaitMs) && why.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(spot.widget).toStdString() << ": " << why.toStdString() << " after "
                                         << seconds(t.elapsed()) << onScreen();
}

void ClickDriver::waitForStillScreen() const
{
    // The result is dropped: a screen that never rests holds up the caller for the limit, and then
    // the input goes on.
    spin([] { return !View::isAnyViewAnimating(); }, kScreenWaitMs);
}

void ClickDriver::settle() const
{
    QElapsedTimer t;
    t.start();
    // A quarter second of the clock covers the platform's short animations and zero-delay steps.
    for (int i = 0; i < 10; ++i) {
        if (m_clock)
            m_clock->advance(50);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Without a manual clock timers run in real time, and the ten turns above can end within a few
    // milliseconds when nothing is queued, so this fills up the quarter second.
    if (!m_clock) {
        while (t.elapsed() < 250)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    endTestOnKeptFailure();
}

} // namespace tw::test
