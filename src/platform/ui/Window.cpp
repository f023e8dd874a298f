#include "platform/ui/Window.h"

#include "platform/core/NotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Transition.h"

#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>
#include <QResizeEvent>

namespace tw {

namespace {
QPointer<Window> theKeyWindow;
}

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

WindowFrame::WindowFrame(Window *canvas)
    : m_view(new QGraphicsView(this)), m_scene(new QGraphicsScene(this)), m_canvas(canvas)
{
    m_view->setScene(m_scene);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setBackgroundBrush(Qt::black);
    m_scene->addWidget(canvas);
    m_view->viewport()->installEventFilter(this);
    setWindowTitle(canvas->windowTitle());
    resize(fittedSize(canvas->bounds().size));
}

// The canvas's size, made smaller where the screen's free area is smaller,
// keeping the canvas's aspect (a 1024-point pad on a 900-pixel screen).
QSize WindowFrame::fittedSize(CGSize canvas) const
{
    QSize size(int(canvas.width), int(canvas.height));
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return size;
    // Room for the window's frame and title bar, which the free area does not leave out.
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    if (room.width() <= 0 || room.height() <= 0)
        return size;
    const qreal scale = std::min({qreal(1), qreal(room.width()) / size.width(), qreal(room.height()) / size.height()});
    return QSize(int(size.width() * scale), int(size.height() * scale));
}

WindowFrame::~WindowFrame() = default;

bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_drawn && watched == m_view->viewport() && event->type() == QEvent::Paint) {
        m_drawn = true;
        // Told after this paint has been drawn.
        QMetaObject::invokeMethod(this, &WindowFrame::firstFrameDrawn, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void WindowFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    m_canvas->setInterfaceOrientation(Device::orientationForAspect(float(width()), float(height())));
    m_scene->setSceneRect(m_canvas->rect());
    // The scale from the frame's own size: the view's viewport may not have its new size yet.
    const qreal scale = std::min(qreal(width()) / m_canvas->width(), qreal(height()) / m_canvas->height());
    m_view->setTransform(QTransform::fromScale(scale, scale));
    m_view->centerOn(m_scene->sceneRect().center());
}

} // namespace tw
