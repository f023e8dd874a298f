/*
 * Shows the start-up page over the main window and takes it away again. setDataWindow() is the way
 * in: it lays the page on the window, fills in icon and name and starts the exit, which
 * splashExitFor() picks by the date. Both exits, the doors and the fade, finish in removeView(),
 * which detaches everything and, after a delay, tells the owner to release the splash. The
 * completion handlers hold guarded pointers, as the controller may be gone by the time they run.
 */
#include "shell/SplashViewController.h"

#include "platform/core/Clock.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "shell/ShellImages.h"
#include "platform/ui/WhiteLabel.h"

#include <QPainter>

namespace tw {

namespace {

// The doors lie on the window itself, not in the page, so they have to be moved down by this much
// to cover it.
constexpr float kStatusBar = 20;
constexpr float kReflectionGap = 4;
constexpr float kReflectionShare = 0.4f;
// The doors wait, then swing; the main view comes forward meanwhile.
constexpr double kDoorDelay = 0.3, kDoorSeconds = 1.7;
// The reflection goes in a sixth of the page's time, so it is gone before the icon above it has
// noticeably faded.
constexpr double kReflectionFade = 0.15, kPageFade = 0.9;

// The lowest share of the picture, upside down.
QImage reflectionOf(const QImage &icon)
{
    // Fractions are cut off: a picture 512 rows high gives 204. The flip puts the icon's lowest
    // row at the top, where the reflection meets it.
    const int rows = int(icon.height() * kReflectionShare);
    return icon.copy(0, icon.height() - rows, icon.width(), rows).mirrored(false, true);
}

// Black from alpha 0.3 at the top to opaque at the bottom.
QImage darkening(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.3f));
    gradient.setColorAt(1, Qt::black);
    p.fillRect(img.rect(), gradient);
    return img;
}

} // namespace

SplashViewController::SplashViewController() = default;

void SplashViewController::loadView()
{
    auto *page = new View(Device::applicationFrame());
    page->setBackgroundColor(Qt::black);
    page->setUserInteractionEnabled(false);
    // 43 points tall (not 51), so that it ends where the maker's line begins.
    m_aplication = whiteLabel(CGRectMake(60, 22, 199, 43), QString(), UIFont::fontWithName(QStringLiteral("Helvetica-Bold"), 43));
    m_aplication->setTextAlignment(UITextAlignment::Center);
    page->addSubview(m_aplication);
    page->addSubview(whiteLabel(CGRectMake(83, 65, 71, 20), localizedString(QStringLiteral("Designed by")),
                                UIFont::fontWithName(QStringLiteral("Helvetica"), 14)));
    auto *logo = new ImageView(shellImage(QStringLiteral("Quillmere_outline")));
    logo->setFrame(CGRectMake(157, 67, 96, 18));
    logo->setContentMode(UIViewContentMode::ScaleAspectFit);
    page->addSubview(logo);
    // Made without a picture; setIconName() supplies it, and the reflection is built from it
    // there.
    m_iconView = new ImageView;
    m_iconView->setFrame(CGRectMake(60, 107, 200, 200));
    page->addSubview(m_iconView);
    page->addSubview(whiteLabel(CGRectMake(89, 400, 141, 21), localizedString(QStringLiteral("Maker host name")),
                                UIFont::fontWithName(QStringLiteral("Helvetica"), 16)));
    setView(page);
}

void SplashViewController::setDataWindow(Window *window, const QString &iconName, const QString &applicationName, QObject *owner,
                                         bool captureMode)
{
    m_window = window;
    window->addSubview(view());
    view()->setFrame(Device::applicationFrame());
    window->bringSubviewToFront(view());
    // Icon, name and capture mode all have to be set before fadeOut(): the doors are cut from a
    // picture of the finished page, the fade needs the reflection's two views, and capture mode is
    // what stops the exit.
    setIconName(iconName);
    setApplicationName(applicationName);
    defaultImageCaptureMode(captureMode);
    fadeOut();
    // removeView() reads the owner when an exit has ended, so it must be set by then.
    m_class = owner;
}

void SplashViewController::setIconName(const QString &name)
{
    // Asking for the view loads it if needed; before that m_iconView does not exist.
    // setApplicationName() does the same for its label.
    view();
    m_iconView->setImage(shellImage(name));
    setShadowImage();
}

void SplashViewController::setApplicationName(const QString &name)
{
    view();
    m_aplication->setText(name);
}

// The icon's reflection under it, 4 points down, darkened towards its foot.
void SplashViewController::setShadowImage()
{
    // With the icon at (60, 107) and 200 by 200, the reflection starts at y 311 and is 80 high.
    // The old pair is deleted first, so a new icon does not pile up layers, and the darkening is
    // added last to lie above the reflection.
    const CGRect icon = m_iconView->frame();
    const CGRect below =
        CGRectMake(icon.origin.x, CGRectGetMaxY(icon) + kReflectionGap, icon.size.width, icon.size.height * kReflectionShare);
    delete m_imageView1;
    delete m_imageView2;
    m_imageView1 = new ImageView(UIImage(reflectionOf(m_iconView->image().uprightImage())));
    m_imageView1->setFrame(below);
    m_imageView2 = new ImageView(UIImage(darkening(QSize(int(below.size.width), int(below.size.height)))));
    m_imageView2->setFrame(below);
    view()->addSubview(m_imageView1);
    view()->addSubview(m_imageView2);
}

void SplashViewController::fadeOut()
{
    // In capture mode the page simply stays: no exit starts, so removeView() is not reached from
    // here.
    if (m_capture)
        return;
    m_openType = splashExitFor(Clock::current().today());
    if (m_openType == SplashExit::Doors)
        openDoors();
    else
        fade();
}

ImageView *SplashViewController::door(const QImage &half, float x)
{
    auto *layer = new ImageView(UIImage(half));
    layer->setFrame(CGRectMake(x, kStatusBar, float(half.width()), float(half.height())));
    layer->setUserInteractionEnabled(false);
    m_window->addSubview(layer);
    return layer;
}

// The page as it is now, in two halves that narrow to nothing towards
// their outer edges (the swing drawn flat); the page itself is hidden at once.
void SplashViewController::openDoors()
{
    // The picture must be taken before the alpha goes to 0 below, or the doors would be blank.
    const QImage page = view()->grab().toImage();
    const int half = page.width() / 2;
    m_leftLayer = door(page.copy(0, 0, half, page.height()), 0);
    // The right door takes the remainder, so an odd width loses no column: 321 splits into 160 and
    // 161.
    m_rightLayer = door(page.copy(half, 0, page.width() - half, page.height()), float(half));
    view()->setAlpha(0);
    const QPointer<SplashViewController> alive(this);
    const CGRect left = m_leftLayer->frame(), right = m_rightLayer->frame();
    View::animateWithDuration(
        kDoorSeconds, kDoorDelay, 0,
        [this, left, right] {
            // The left door keeps its x and shrinks to width 0. The right one also moves its x to
            // its right edge, for example from 160 to 320 on a page 320 wide, so that it closes
            // outwards.
            m_leftLayer->setFrame(CGRectMake(left.origin.x, left.origin.y, 0, left.size.height));
            m_rightLayer->setFrame(CGRectMake(CGRectGetMaxX(right), right.origin.y, 0, right.size.height));
        },
        [alive](bool) {
            if (alive)
                alive->removeView();
        });
}

void SplashViewController::fade()
{
    View::beginAnimations(QStringLiteral("title0"));
    View::setAnimationCurve(UIViewAnimationCurve::EaseOut);
    View::setAnimationDuration(kReflectionFade);
    m_imageView1->setAlpha(0);
    m_imageView2->setAlpha(0);
    View::commitAnimations();
    const QPointer<SplashViewController> alive(this);
    View::beginAnimations(QStringLiteral("title"));
    View::setAnimationCurve(UIViewAnimationCurve::EaseOut);
    View::setAnimationDuration(kPageFade);
    // Only the page's animation, the longer of the two, carries the end handler, so the view is
    // not removed while it is still fading.
    View::setAnimationDidStop([alive](const QString &, bool, void *) {
        if (alive)
            alive->removeView();
    });
    view()->setAlpha(0);
    View::commitAnimations();
}

void SplashViewController::removeView()
{
    // A second call, or one before the page was shown, ends here, so the owner is told once for
    // each showing.
    if (!isViewLoaded() || !view()->superview())
        return;
    // After a fade both door pointers are null and are skipped. deleteLater() is used because this
    // runs from an animation's end handler, which may still be working with the layers.
    for (ImageView *layer : {m_leftLayer.data(), m_rightLayer.data()}) {
        if (layer) {
            layer->removeFromSuperview();
            layer->deleteLater();
        }
    }
    view()->removeFromSuperview();
    // The delayed call captures the owner and not this, so it stays valid if the splash goes
    // first. The method is found by name, so the owner must offer releaseSplashView as a slot or
    // invokable method.
    const QPointer<QObject> owner = m_class;
    performAfterDelay(kSplashReleaseDelay, [owner] {
        if (owner)
            QMetaObject::invokeMethod(owner, "releaseSplashView");
    });
}

} // namespace tw
