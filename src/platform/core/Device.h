#pragma once
// The device the screens are laid out for. The idiom (phone or pad) is chosen
// once at launch (`--idiom phone|pad`, pad by default) and asked at the point
// of use; the orientation follows the main window's aspect. Sizes are in
// points: the canvas of the idiom in portrait, a 20-point status bar on top,
// the application frame below it.
#include "platform/graphics/Geometry.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tw {

enum class UIUserInterfaceIdiom { Phone = 0, Pad = 1 };

enum class UIInterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,    // home button on the left: the canvas turned clockwise
    LandscapeRight = 4,
};

inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o)
{
    return o == UIInterfaceOrientation::LandscapeLeft || o == UIInterfaceOrientation::LandscapeRight;
}
inline bool UIInterfaceOrientationIsPortrait(UIInterfaceOrientation o) { return !UIInterfaceOrientationIsLandscape(o); }

class Device {
public:
    static UIUserInterfaceIdiom idiom();
    static void setIdiom(UIUserInterfaceIdiom idiom);
    static bool isPad() { return idiom() == UIUserInterfaceIdiom::Pad; }

    // "phone" or "pad"; nothing for any other text.
    static std::optional<UIUserInterfaceIdiom> idiomFromName(const QString &name);
    static QString nameOfIdiom(UIUserInterfaceIdiom idiom);
    // Reads "--idiom NAME" or "--idiom=NAME" from the arguments; error set
    // (and the idiom unchanged) when NAME is neither "phone" nor "pad".
    static bool setIdiomFromArguments(const QStringList &arguments, QString *error);

    static UIInterfaceOrientation orientation();
    static void setOrientation(UIInterfaceOrientation orientation);
    // Landscape when the size is wider than high, else portrait.
    static UIInterfaceOrientation orientationForAspect(float width, float height);

    // The screen in the current orientation: 768 x 1024 on pad, 320 x 480 on phone, turned in landscape.
    static CGRect screenBounds();
    static CGRect screenBoundsInOrientation(UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation);
    static constexpr float statusBarHeight = 20;
    // The screen less the status bar.
    static CGRect applicationFrame();

    // The machine name ("hw.machine").
    static QString machine();
    static bool isMultitaskingSupported() { return true; }
};

} // namespace tw
