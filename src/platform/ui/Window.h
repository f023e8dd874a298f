#pragma once
// The application's window: the canvas of the device idiom at its logical
// size in points (768 x 1024 on pad, 320 x 480 on phone, turned in
// landscape), a 20-point status bar (hidden in the desktop program), the
// root screen in the application frame below it, and in front of
// everything the modal screens, popovers and alerts. The first window made
// is the key window.
//
// On a desktop the canvas sits in a top-level frame (WindowFrame) that
// gives it its size; offscreen tests and the gallery use the canvas itself.
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QScreen;

namespace tw {

class ActivityIndicatorView;

class Window : public View {
    Q_OBJECT
public:
    Window();
    ~Window() override;

    static Window *keyWindow();
    void makeKeyWindow();
    // Key, shown, and the root screen's appear calls.
    void makeKeyAndVisible();

    ViewController *rootViewController() const { return m_root.get(); }
    void setRootViewController(ViewControllerPtr root);

    // Turns the canvas to the orientation, with the rotation calls and then
    // UIApplicationDidChangeStatusBarOrientationNotification, when the top
    // screen allows it; answers whether it turned.
    bool setInterfaceOrientation(UIInterfaceOrientation orientation);

    View *statusBar() const { return m_statusBar; }
    // A phone's status bar has no place in a desktop window: hidden, the
    // root screen takes the whole canvas (Device::applicationFrame).
    void setStatusBarHidden(bool hidden);
    void setNetworkActivityIndicatorVisible(bool visible);
    bool isNetworkActivityIndicatorVisible() const;

    // The topmost screen on show: the last presented one, else the root.
    ViewController *topViewController() const;

    // A key of a desktop keyboard that no view took: Return and Escape go to
    // the frontmost layer of the window, an alert, a popover, a presented
    // screen or the root screen (the screens' returnKeyPressed and
    // escapeKeyPressed; a presented screen's Done where nothing else took
    // Escape); a layer behind the frontmost never hears it. Escape reaches
    // the layers even from a web page that has the focus. Answers whether
    // one acted.
    bool answerKey(int key);

protected:
    // The canvas takes every press its views passed on: a graphics view that
    // shows the canvas sends the release only to an item that took the press,
    // and the views that passed the touch on still wait for its end.
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Shift+Tab move between the views a person can reach
    // (KeyFocus.h), from wherever the focus is, and the focus ring follows
    // them; Return presses a focused button as Space does.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Where Qt moves the focus on its own (the focused view hides, the window
    // activates) the focus stays with the window: a field that took it would
    // start editing unasked.
    bool focusNextPrevChild(bool next) override;

private:
    // The root or presented screen whose view is layer or lies in it.
    ViewController *screenShownIn(const QWidget *layer) const;

    View *m_statusBar = nullptr;
    ActivityIndicatorView *m_activity = nullptr;
    ViewControllerPtr m_root;
};

// A desktop window that holds a Window's canvas as its one child, so that
// what the canvas holds (web views too) draws through the window's own
// back buffer. It asks for the keyboard when it is first shown. A pad's
// canvas is laid out at the window's size: resizing lays its screens out
// again and turns them when the window changes aspect.
// A phone's window keeps the canvas's 320 x 480 points (the application
// draws a point as several pixels). It opens at the size given, or as
// Device::desktopPresentation says for its screen.
class WindowFrame : public QWidget {
    Q_OBJECT
public:
    explicit WindowFrame(Window *canvas, QSize opening = {});
    ~WindowFrame() override;

    // The part of a screen a window's contents may fill: its free area less
    // room for the window's own frame and title bar.
    static QSize contentArea(QSize freeArea);
    static QSize contentArea(const QScreen *screen);

Q_SIGNALS:
    // Once, after the first paint of the window's contents.
    void firstFrameDrawn();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOutCanvas();

    Window *m_canvas;
    bool m_drawn = false;
    bool m_activated = false; // asked for the keyboard when first shown
    bool m_forwardingKey = false; // a key the frame handed to the canvas, which may come back up
};

} // namespace tw
