#include "platform/ui/Window.h"

#include "platform/core/NotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/KeyFocus.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Transition.h"
#include "platform/ui/WebView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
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
    if ((event.key() != Qt::Key_Tab && event.key() != Qt::Key_Backtab) ||
        (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const auto *plain = qobject_cast<const QPlainTextEdit *>(focus);
    const auto *rich = qobject_cast<const QTextEdit *>(focus);
    return !(plain && !plain->isReadOnly() && !plain->tabChangesFocus()) &&
        !(rich && !rich->isReadOnly() && !rich->tabChangesFocus());
}

// A web page takes every key it is given, Escape too; the window's layers hear that one first.
bool inWebPage(const QWidget *focus)
{
    for (const QWidget *w = focus; w; w = w->parentWidget())
        if (qobject_cast<const WebView *>(w))
            return true;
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
    // The window holds the focus until the keys or a click put it on a view.
    setFocus(Qt::OtherFocusReason);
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

ViewController *Window::screenShownIn(const QWidget *layer) const
{
    for (ViewController *screen = m_root.get(); screen; screen = screen->presentedViewController()) {
        if (screen->isViewLoaded() && (layer == screen->view() || layer->isAncestorOf(screen->view())))
            return screen;
    }
    return nullptr;
}

bool Window::answerKey(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
        return false;
    // The window's own subviews lie back to front; the frontmost layer that is
    // an alert, a popover or a screen answers. Others (a busy cover, a
    // snapshot) let the key through, as they would a look.
    const QList<View *> layers = subviews();
    for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
        const View *layer = *it;
        if (layer->QWidget::isHidden())
            continue;
        for (AlertView *alert : AlertView::visibleAlerts()) {
            if (alert->isShownIn(layer))
                return alert->answerKey(key);
        }
        for (PopoverController *popover : PopoverController::visiblePopovers()) {
            if (popover->isShownIn(layer))
                return popover->answerKey(key);
        }
        if (ViewController *screen = screenShownIn(layer)) {
            if (key != Qt::Key_Escape)
                return screen->returnKeyPressed();
            return screen->escapeKeyPressed() || (screen != m_root.get() && screen->doneKeyPressed());
        }
    }
    return false;
}

void Window::keyPressEvent(QKeyEvent *event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && answerKey(event->key())) {
        KeyFocus::logKey(*event, "is answered by the frontmost layer of", this);
        event->accept();
    } else
        View::keyPressEvent(event);
}

bool Window::focusNextPrevChild(bool)
{
    setFocus(Qt::OtherFocusReason);
    return true;
}

// The filter sees the whole application's objects, the web engine's among
// them, whose type information that library keeps to itself: it reads no
// watched object, only the focus widget it may be (a key's and a focus
// change's first receiver) or the window itself.
bool Window::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::FocusIn)
        return View::eventFilter(watched, event);
    QWidget *focus = QApplication::focusWidget();
    QWidget *target = watched == this ? this : (focus && watched == focus ? focus : nullptr);
    if (!target || (target != this && !isAncestorOf(target)))
        return View::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto &key = *static_cast<QKeyEvent *>(event);
        if (key.key() == Qt::Key_Escape && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && target != this &&
            inWebPage(target) && answerKey(Qt::Key_Escape))
            return true;
        if (movesFocus(key, target)) {
            KeyFocus::moveFocus(this, key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier));
            KeyFocus::logKey(key, "moves the focus to", QApplication::focusWidget());
            return true;
        }
        // A control that a layer has come over since it took the focus (a
        // sheet, a busy cover) is no longer pressed: the key goes to the
        // window, as if nothing had the focus.
        if (target != this && KeyFocus::isTabStop(target) && !KeyFocus::isTextEntry(target) &&
            !KeyFocus::isReachable(this, target)) {
            KeyFocus::logKey(key, "finds covered", target);
            setFocus(Qt::OtherFocusReason);
            if ((key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
                answerKey(key.key());
            return true;
        }
        // Qt's own buttons (bar buttons, an alert's buttons) take Space
        // themselves; Return presses them too.
        auto *button = qobject_cast<QAbstractButton *>(target);
        if (button && button->hasFocus() && key.key() != Qt::Key_Space && KeyFocus::pressesFocused(key)) {
            if (!key.isAutoRepeat()) {
                KeyFocus::logKey(key, "presses", button);
                button->click();
            }
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // The ring shows where the keys put the focus, until it goes elsewhere.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            FocusRing::follow(KeyFocus::isTabStop(target) ? target : nullptr);
        } else if (reason == Qt::ActiveWindowFocusReason && target != FocusRing::host() && target != this &&
                   !KeyFocus::isTextEntry(target)) {
            // Qt hands an activated window's focus to the first view of its own
            // chain: a key pressed then would press a control no ring shows.
            setFocus(Qt::OtherFocusReason);
        } else if (target != FocusRing::host()) {
            FocusRing::follow(nullptr);
        }
    }
    return View::eventFilter(watched, event);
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

void Window::setStatusBarHidden(bool hidden)
{
    Device::setStatusBarHidden(hidden);
    m_statusBar->setHidden(hidden);
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setFrame(Device::applicationFrame());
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
    // The keys reach the window from its first showing: without a window
    // manager nobody else gives it the keyboard.
    if (event->type() == QEvent::Show && !m_activated) {
        m_activated = true;
        activateWindow();
    }
    // A key the canvas let pass comes back up here, as one the frame
    // handed it does even when the canvas could not take the focus: it stays.
    const QWidget *focus = QApplication::focusWidget();
    if (event->type() != QEvent::KeyPress || m_forwardingKey || focus == m_canvas || m_canvas->isAncestorOf(focus))
        return QWidget::event(event);
    m_canvas->setFocus(Qt::OtherFocusReason);
    m_forwardingKey = true;
    QCoreApplication::sendEvent(m_canvas, event);
    m_forwardingKey = false;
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
