#pragma once
// The screen gallery: every screen registers a factory that builds it with
// fixture state, so that tools/screens can draw each one offscreen, in both
// idioms, and tests can look at it.
//
// How a module registers its screens:
//   1. In the module's _ui library, a function that adds them:
//        void registerMailScreens(ScreenGallery &gallery)
//        {
//            gallery.add("mail-accounts", [] { return std::make_shared<MailAccountsViewController>(...); });
//        }
//      A name is lower-case words joined by '-', unique in the gallery. The
//      factory runs after the idiom is set, so it may build either
//      presentation. It must not wait on the network: fixture state only.
//   2. One line in tools/screens/AllScreens.cpp, registerAllScreens(),
//      calling that function, and the module's _ui library linked to the
//      all_screens library there.
// A screen that fills in later (a web page loading) passes a ready test;
// the gallery waits for it before drawing.
#include "platform/core/Device.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QStringList>
#include <functional>
#include <vector>

namespace tw {

class Window;

class ScreenGallery {
public:
    using Factory = std::function<ViewControllerPtr()>;
    using Ready = std::function<bool(ViewController &)>;

    static ScreenGallery &shared();

    // False (and nothing added) for a name already taken or not of the form above.
    bool add(const QString &name, Factory factory, Ready ready = {});
    QStringList names() const;
    bool contains(const QString &name) const;

    // Builds the screen in a window of the idiom, in portrait (at the canvas
    // size a desktop window gives, Device::setCanvasSize, where one is set:
    // in that size's orientation), shows it, turns it to the orientation (as
    // a person turns the device; a screen that does not turn stays), lets it
    // settle (its ready test, at most readyLimitMs) and lets visit look at it
    // before it goes. False when it cannot be built.
    using Visit = std::function<void(Window &window, ViewController &screen)>;
    bool show(const QString &name, UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation, const Visit &visit,
              QString *error = nullptr, int readyLimitMs = 20000) const;
    // Builds the screen in a window of the idiom, in portrait, shows it,
    // lets it settle (its ready test, at most readyLimitMs) and draws the
    // window. A null image and the reason when it cannot.
    QImage render(const QString &name, UIUserInterfaceIdiom idiom, QString *error = nullptr, int readyLimitMs = 20000) const;

    // True when every pixel of the picture below the status bar has one colour.
    static bool isBlank(const QImage &image);

private:
    struct Entry {
        QString name;
        Factory factory;
        Ready ready;
    };
    const Entry *find(const QString &name) const;
    std::vector<Entry> m_entries;
};

// The platform layer's own screens: "controls" and "controls-lists", every
// control in its states.
void registerControlsScreens(ScreenGallery &gallery);

} // namespace tw
