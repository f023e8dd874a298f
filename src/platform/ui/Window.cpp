#include "platform/ui/Window.h"

#include "platform/core/NotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Transition.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace tw {

namespace {

QPointer<Window> theKeyWindow;

// The least window a pad's screens are laid out in: the portrait panes side by side.
constexpr int kLeastPadWidth = 768;
constexpr int kLeastPadHeight = 576;

// Tab or Shift+Tab, to move between fields: not in a text editor that types its tabs.
bool movesFocus(const QKeyEvent &event, const QWidget *focus)
{
    if ((event.key() != Qt::Key_Tab && event.key() != Qt::Key_Backtab)
        || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const auto *plain = qobject_cast<const QPlainTextEdit *>(focus);
    const auto *rich = qobject_cast<const QTextEdit *>(focus);
    return !(plain && !plain->isReadOnly() && !plain->tabChangesFocus())
        && !(rich && !rich->isReadOnly() && !rich->tabChangesFocus());
}

bool isTextEntry(const QWidget *w)
{
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (auto *rich = qobject_cast<const QTextEdit *>(w))
        return !rich->isReadOnly();
    return false;
}

} // namespace

Window::Window() : View(Device::screenBounds())
{
    setBackgroundColor(UIColor::blackColor());
    setWindowTitle(QStringLiteral("Tidewren"));
    m_statusBar = new View(CGRectMake(0, 0, frame().size.width, Device::statusBarHeight));
    m_statusBar->setBackgroundColor(UIColor::blackColor());
    m_statusBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_activity = new ActivityIndicatorView(UIActivityIndicatorViewStyle::White);
    m_activity->setFrame(CGRectMake(4, 2, 16, 16));
    m_activity->setHidesWhenStopped(true);
    m_statusBar->addSubview(m_activity);
    addSubview(m_statusBar);
    if (!theKeyWindow)
        theKeyWindow = this;
    // Tab is taken before the focused view, which would follow Qt's own focus chain.
    qApp->installEventFilter(this);
}

Window::~Window()
{
    // The root screen keeps its view; the window must not take it along.
    if (m_root && m_root->isViewLoaded())
        m_root->view()->removeFromSuperview();
}

Window *Window::keyWindow() { return theKeyWindow; }

void Window::makeKeyWindow() { theKeyWindow = this; }

void Window::makeKeyAndVisible()
{
    makeKeyWindow();
    if (!parentWidget())
        show();
    if (m_root && !m_root->isAppeared()) {
        Transition t;
        t.arriving = m_root;
        runTransition(std::move(t));
    }
}

void Window::setRootViewController(ViewControllerPtr root)
{
    if (m_root == root)
        return;
    const bool shown = m_root && m_root->isAppeared();
    auto old = m_root;
    m_root = std::move(root);
    Transition t;
    t.leaving = shown ? old : nullptr;
    t.arriving = shown ? m_root : nullptr;
    t.animated = false;
    t.animate = [this, old] {
        if (old && old->isViewLoaded())
            old->view()->removeFromSuperview();
        if (!m_root)
            return;
        View *view = m_root->view();
        view->setFrame(Device::applicationFrame());
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        insertSubview(view, 0);
    };
    runTransition(std::move(t));
}

ViewController *Window::topViewController() const
{
    ViewController *top = m_root.get();
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

void Window::mousePressEvent(QMouseEvent *event)
{
    View::mousePressEvent(event);
    event->accept();
}

bool Window::answerKey(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
        return false;
    if (const QList<AlertView *> alerts = AlertView::visibleAlerts(); !alerts.isEmpty())
        return alerts.last()->answerKey(key);
    if (const QList<PopoverController *> popovers = PopoverController::visiblePopovers(); !popovers.isEmpty())
        return popovers.last()->answerKey(key);
    ViewController *top = topViewController();
    if (!top)
        return false;
    return key == Qt::Key_Escape ? top->escapeKeyPressed() : top->returnKeyPressed();
}

void Window::keyPressEvent(QKeyEvent *event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && answerKey(event->key()))
        event->accept();
    else
        View::keyPressEvent(event);
}

bool Window::focusNextPrevChild(bool)
{
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool Window::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        const auto &key = *static_cast<QKeyEvent *>(event);
        if ((target == this || isAncestorOf(target)) && movesFocus(key, target)) {
            moveFocusBetweenFields(key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return View::eventFilter(watched, event);
}

void Window::moveFocusBetweenFields(bool next)
{
    QWidget *current = focusWidget();
    QList<QWidget *> fields;
    for (QWidget *w : findChildren<QWidget *>()) {
        if (!isTextEntry(w) || !w->isVisible() || !w->isEnabled())
            continue;
        QWidget *hit = childAt(w->mapTo(this, w->rect().center()));
        if (hit == w || w->isAncestorOf(hit))
            fields << w;
    }
    if (fields.isEmpty())
        return;
    std::stable_sort(fields.begin(), fields.end(), [this](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(this, QPoint(0, 0)), pb = b->mapTo(this, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    const int n = int(fields.size());
    const int at = int(fields.indexOf(current));
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    fields[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool Window::setInterfaceOrientation(UIInterfaceOrientation orientation)
{
    const UIInterfaceOrientation from = Device::orientation();
    ViewController *top = topViewController();
    if (orientation == from || (top && !top->shouldAutorotateToInterfaceOrientation(orientation)))
        return false;
    if (m_root)
        m_root->sendWillRotate(orientation, kTransitionSeconds);
    Device::setOrientation(orientation);
    setFrame(Device::screenBounds());
    if (m_root) {
        m_root->sendWillAnimateRotation(orientation, kTransitionSeconds);
        m_root->sendDidRotate(from);
    }
    NotificationCenter::defaultCenter().post(UIApplicationDidChangeStatusBarOrientationNotification, this);
    return true;
}

void Window::setNetworkActivityIndicatorVisible(bool visible)
{
    if (visible)
        m_activity->startAnimating();
    else
        m_activity->stopAnimating();
}

bool Window::isNetworkActivityIndicatorVisible() const { return m_activity->isAnimating(); }

WindowFrame::WindowFrame(Window *canvas, QSize opening) : m_canvas(canvas)
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setWindowTitle(canvas->windowTitle());
    canvas->setParent(this);
    canvas->installEventFilter(this);
    setFocusProxy(canvas);
    canvas->setFocus(Qt::OtherFocusReason);
    QSize size = opening;
    if (size.isEmpty()) {
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const CGSize canvasSize = Device::desktopPresentation(Device::idiom(), contentArea(screen)).canvas;
        size = QSize(int(canvasSize.width), int(canvasSize.height));
    }
    if (Device::isPad()) {
        setMinimumSize(size.boundedTo(QSize(kLeastPadWidth, kLeastPadHeight)));
        resize(size);
    } else {
        setFixedSize(size);
    }
    layOutCanvas();
}

WindowFrame::~WindowFrame()
{
    if (Device::isPad())
        Device::setCanvasSize(std::nullopt);
}

QSize WindowFrame::contentArea(QSize freeArea) { return (freeArea - QSize(16, 48)).expandedTo(QSize(0, 0)); }

QSize WindowFrame::contentArea(const QScreen *screen)
{
    return screen ? contentArea(screen->availableGeometry().size()) : QSize();
}

bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_drawn && watched == m_canvas && event->type() == QEvent::Paint) {
        m_drawn = true;
        // Told after this paint has been drawn.
        QMetaObject::invokeMethod(this, &WindowFrame::firstFrameDrawn, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// A key the frame itself gets (nothing in the canvas has the focus, as
// when the focused popover has gone) goes to the canvas, as if it had it.
bool WindowFrame::event(QEvent *event)
{
    // A key the canvas let pass comes back up here: it stays.
    const QWidget *focus = QApplication::focusWidget();
    if (event->type() != QEvent::KeyPress || focus == m_canvas || m_canvas->isAncestorOf(focus))
        return QWidget::event(event);
    m_canvas->setFocus(Qt::OtherFocusReason);
    QCoreApplication::sendEvent(m_canvas, event);
    return true;
}

void WindowFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutCanvas();
}

// A pad's canvas takes the window's size (turned to its aspect, where the
// screen on top allows it); a phone's keeps its own.
void WindowFrame::layOutCanvas()
{
    if (!Device::isPad()) {
        m_canvas->setFrame(Device::screenBounds());
        return;
    }
    Device::setCanvasSize(CGSizeMake(float(width()), float(height())));
    if (!m_canvas->setInterfaceOrientation(Device::orientationForAspect(float(width()), float(height()))))
        m_canvas->setFrame(Device::screenBounds());
}

} // namespace tw
