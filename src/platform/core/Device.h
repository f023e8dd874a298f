#pragma once
// The device the screens are laid out for. The idiom (phone or pad) is chosen
// once at launch (`--idiom phone|pad`, pad by default) and asked at the point
// of use; the orientation follows the main window's aspect. Sizes are in
// points: the canvas of the idiom in portrait, a 20-point status bar on top
// (none in a desktop window), the application frame below it.
//
// On a desktop the canvas takes the size its window gives it
// (setCanvasSize): a pad lays its screens out at the window's own size, a
// phone keeps its 320 x 480 points, each point drawn as several pixels.
#include "platform/graphics/Geometry.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace tw {

enum class UIUserInterfaceIdiom { Phone = 0, Pad = 1 };

enum class UIInterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3, // home button on the left: the canvas turned clockwise
    LandscapeRight = 4,
};

inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o)
{
    return o == UIInterfaceOrientation::LandscapeLeft || o == UIInterfaceOrientation::LandscapeRight;
}
inline bool UIInterfaceOrientationIsPortrait(UIInterfaceOrientation o) { return !UIInterfaceOrientationIsLandscape(o); }

// How the canvas opens in a desktop window whose contents may fill an area
// of the screen: in which orientation, at what size in points, and how many
// of the screen's pixels one point takes.
struct DesktopPresentation {
    UIInterfaceOrientation orientation = UIInterfaceOrientation::Portrait;
    CGSize canvas;
    float scale = 1;
    QSize window() const { return QSize(int(canvas.width * scale), int(canvas.height * scale)); }
};

class Device {
public:
    static UIUserInterfaceIdiom idiom();
    static void setIdiom(UIUserInterfaceIdiom idiom);
    static bool isPad() { return idiom() == UIUserInterfaceIdiom::Pad; }

    // "phone" or "pad"; nothing for any other text.
    static std::optional<UIUserInterfaceIdiom> idiomFromName(const QString &name);
    static QString nameOfIdiom(UIUserInterfaceIdiom idiom);

    static UIInterfaceOrientation orientation();
    static void setOrientation(UIInterfaceOrientation orientation);
    // Landscape when the size is wider than high, else portrait.
    static UIInterfaceOrientation orientationForAspect(float width, float height);

    // The canvas: the size a desktop window gave it, else the device's
    // screen in the current orientation.
    static CGRect screenBounds();
    // The device's screen: 768 x 1024 on pad, 320 x 480 on phone, turned in landscape.
    static CGRect screenBoundsInOrientation(UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation);
    // The size a desktop window lays the canvas out at; nothing goes back to the device's screen.
    static void setCanvasSize(std::optional<CGSize> size);
    static std::optional<CGSize> canvasSize();

    // The presentation on a screen whose free area (the screen's pixels a
    // window's contents may fill) is area. A pad opens in the screen's
    // orientation at its screen's size, cut to the area, one pixel a point;
    // a phone opens upright at its 320 x 480 points, each point the most
    // pixels in quarter steps that the area holds, at least one.
    static DesktopPresentation desktopPresentation(UIUserInterfaceIdiom idiom, QSize area);
    static constexpr float statusBarHeight = 20;
    // A desktop window shows no status bar (Window::setStatusBarHidden):
    // the application frame is then the whole canvas.
    static bool isStatusBarHidden();
    static void setStatusBarHidden(bool hidden);
    // The screen less the status bar, where one is shown.
    static CGRect applicationFrame();

    // The machine name ("hw.machine").
    static QString machine();
    static bool isMultitaskingSupported() { return true; }
};

} // namespace tw
