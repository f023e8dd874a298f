/*
 * Keeps the process-wide picture of the device being presented and works out screen rectangles
 * from it. The idiom, orientation and status bar flag are independent atomics, while the optional
 * canvas size sits behind a mutex. screenBounds() prefers the canvas and otherwise derives the
 * size from idiom and orientation; applicationFrame() then takes the status bar off that.
 */
#include "platform/core/Device.h"

#include <QMutex>
#include <QSysInfo>
#include <atomic>

namespace tw {

namespace {
// Relaxed order is enough for these three because no other data is published through them; a
// reader may see one change before another.
std::atomic<UIUserInterfaceIdiom> currentIdiom{UIUserInterfaceIdiom::Pad};
std::atomic<UIInterfaceOrientation> currentOrientation{UIInterfaceOrientation::Portrait};
std::atomic<bool> statusBarHidden{false};
QMutex canvasLock;
// Width and height must be read as a pair, hence the lock instead of two atomics.
std::optional<CGSize> windowCanvas; // guarded by canvasLock
} // namespace

UIUserInterfaceIdiom Device::idiom() { return currentIdiom.load(std::memory_order_relaxed); }
void Device::setIdiom(UIUserInterfaceIdiom idiom) { currentIdiom.store(idiom, std::memory_order_relaxed); }

std::optional<UIUserInterfaceIdiom> Device::idiomFromName(const QString &name)
{
    if (name == QLatin1String("phone"))
        return UIUserInterfaceIdiom::Phone;
    if (name == QLatin1String("pad"))
        return UIUserInterfaceIdiom::Pad;
    return std::nullopt;
}

QString Device::nameOfIdiom(UIUserInterfaceIdiom idiom)
{
    return idiom == UIUserInterfaceIdiom::Phone ? QStringLiteral("phone") : QStringLiteral("pad");
}

UIInterfaceOrientation Device::orientation() { return currentOrientation.load(std::memory_order_relaxed); }
void Device::setOrientation(UIInterfaceOrientation o) { currentOrientation.store(o, std::memory_order_relaxed); }

UIInterfaceOrientation Device::orientationForAspect(float width, float height)
{
    // A square area counts as portrait.
    return width > height ? UIInterfaceOrientation::LandscapeLeft : UIInterfaceOrientation::Portrait;
}

CGRect Device::screenBoundsInOrientation(UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation)
{
    const CGSize portrait = idiom == UIUserInterfaceIdiom::Pad ? CGSizeMake(768, 1024) : CGSizeMake(320, 480);
    if (UIInterfaceOrientationIsLandscape(orientation))
        return CGRectMake(0, 0, portrait.height, portrait.width);
    return CGRectMake(0, 0, portrait.width, portrait.height);
}

CGRect Device::screenBounds()
{
    {
        const QMutexLocker lock(&canvasLock);
        // While a canvas is set, changes of idiom or orientation do not alter the bounds.
        if (windowCanvas)
            return CGRectMake(0, 0, windowCanvas->width, windowCanvas->height);
    }
    return screenBoundsInOrientation(idiom(), orientation());
}

void Device::setCanvasSize(std::optional<CGSize> size)
{
    const QMutexLocker lock(&canvasLock);
    windowCanvas = size;
}

std::optional<CGSize> Device::canvasSize()
{
    const QMutexLocker lock(&canvasLock);
    return windowCanvas;
}

DesktopPresentation Device::desktopPresentation(UIUserInterfaceIdiom idiom, QSize area)
{
    DesktopPresentation p;
    p.canvas = screenBoundsInOrientation(idiom, p.orientation).size;
    if (area.isEmpty())
        return p; // no screen to fit: the device's own
    if (idiom == UIUserInterfaceIdiom::Pad) {
        // A pad turns to suit the area and is cut to it, never scaled: 1920 by 1000 gives a
        // landscape canvas of 1024 by 768, and 1000 by 700 gives 1000 by 700.
        p.orientation = orientationForAspect(float(area.width()), float(area.height()));
        const CGSize screen = screenBoundsInOrientation(idiom, p.orientation).size;
        p.canvas = CGSizeMake(std::min(screen.width, float(area.width())), std::min(screen.height, float(area.height())));
        return p;
    }
    const float fits = std::min(float(area.width()) / p.canvas.width, float(area.height()) / p.canvas.height);
    // Rounds down to a quarter step so that the scaled canvas still fits: a 320 by 480 canvas in
    // 1440 by 900 could grow 1.875 times and gets 1.75. The scale stays at 1 when the area is
    // smaller than the canvas.
    p.scale = std::max(1.0f, std::floor(fits * 4) / 4);
    return p;
}

bool Device::isStatusBarHidden() { return statusBarHidden.load(std::memory_order_relaxed); }
void Device::setStatusBarHidden(bool hidden) { statusBarHidden.store(hidden, std::memory_order_relaxed); }

CGRect Device::applicationFrame()
{
    const CGRect screen = screenBounds();
    const float bar = isStatusBarHidden() ? 0 : statusBarHeight;
    // The top moves down by the bar and the height shrinks by as much, which keeps the bottom edge
    // on the screen's.
    return CGRectMake(0, bar, screen.size.width, screen.size.height - bar);
}

QString Device::machine() { return QSysInfo::currentCpuArchitecture(); }

} // namespace tw
