#pragma once
// The phone's start-up splash: a black page with the application's name,
// the maker's line and logo, the large icon with its reflection and the
// maker's host name, over the home menu. It leaves at once, by the day of
// the month (SplashRule.h): on odd days the page splits and its halves
// swing open (drawn flat: each narrows to its outer edge), on even days it
// fades out.
// Once gone it asks its owner, one second later, to release it
// (the owner's invokable releaseSplashView()). In capture mode it never
// leaves. It takes no touches: the home menu works under it.
//
// Timers, animations and the day come from Clock::current(). Main thread only.
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "shell/SplashRule.h"

#include <QPointer>

namespace tw {

class Label;
class Window;

class SplashViewController : public ViewController {
    Q_OBJECT
public:
    SplashViewController();

    // Shows the splash on window and starts its exit; owner gets releaseSplashView() after it.
    void setDataWindow(Window *window, const QString &iconName, const QString &applicationName, QObject *owner, bool captureMode);
    void setIconName(const QString &name);
    void setApplicationName(const QString &name);
    void defaultImageCaptureMode(bool capture) { m_capture = capture; }
    void fadeOut();
    void removeView();

    SplashExit openType() const { return m_openType; }
    // The door halves while the doors open (null otherwise).
    ImageView *leftDoor() const { return m_leftLayer; }
    ImageView *rightDoor() const { return m_rightLayer; }
    Label *applicationLabel() const { return m_aplication; }

protected:
    void loadView() override;

private:
    void setShadowImage();
    void openDoors();
    void fade();
    ImageView *door(const QImage &half, float x);

    ImageView *m_iconView = nullptr;
    Label *m_aplication = nullptr;
    ImageView *m_imageView1 = nullptr;
    ImageView *m_imageView2 = nullptr;
    QPointer<ImageView> m_leftLayer;
    QPointer<ImageView> m_rightLayer;
    QPointer<Window> m_window;
    SplashExit m_openType = SplashExit::Fade;
    bool m_capture = false;
    QPointer<QObject> m_class;
};

} // namespace tw
