#pragma once
// The home menu's model without widgets: which entries the ring shows (by
// the device and the restrictions lock), where each icon sits on the ring,
// how a drag turns it, and the ring position kept across launches.
#include "platform/core/Device.h"
#include "platform/core/UserDefaults.h"
#include "platform/graphics/Geometry.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace tw {

// The five sources the restrictions lock can switch off; true = allowed.
struct Restrictions {
    bool web = true, server = true, camera = true, documents = true, mail = true;
    bool operator==(const Restrictions &) const = default;
};
// Everything is allowed while "Passcode" is absent or empty; otherwise each
// source follows its "Restriction ..." switch (absent reads as off).
Restrictions loadRestrictions(const UserDefaults &defaults);

// One entry of the ring: its name (identifier and string-table key) and icon.
struct MenuEntry {
    QString name;
    QString image;
};

inline const QString kLaunchOptionEntry = QStringLiteral("LaunchOption");
inline const QString kClipboardEntry = QStringLiteral("Clipboard");

// The entries in display order: 9 to 14, "LaunchOption" (invisible) last.
QList<MenuEntry> menuEntries(const Restrictions &allowed, bool cameraAvailable);
int indexOfEntry(const QList<MenuEntry> &entries, const QString &name); // -1 when absent
// The icon's file name: "<image>.png", "<image>@2x.png" on pad.
QString menuImageName(const QString &image, UIUserInterfaceIdiom idiom);

// A ring position on the 320-point phone layout: frame origin and side.
struct RingPosition {
    float x, y, s;
};
// The positions of a menu of entryCount entries (one per visible icon,
// front first); counts without a table of their own use the table of 13.
QList<RingPosition> ringPositions(int entryCount);
// The icon's frame for the device: phone as the table says, pad scaled for
// portrait or landscape.
CGRect ringIconFrame(RingPosition p, UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation);
// The ring position of the icon at index for the offset among P positions
// (a negative offset counts as the last position).
int ringPositionOfIcon(int index, int offset, int positions);
// The least legible size of a name under an icon: 11 points on pad, shown
// a pixel a point; 9 on phone, whose window shows a point as 1.5 pixels or more.
float ringLabelLeastFontSize(UIUserInterfaceIdiom idiom);
// The name's font size under an icon of height h: the ring's own, at least the least legible.
float ringLabelFontSize(float h, UIUserInterfaceIdiom idiom);

// The ring in a home view of another size than on the device's own screen
// (a desktop window's): the device's layout scaled to fit and centred.
struct RingFit {
    float scale = 1;
    CGPoint offset;
    CGRect map(CGRect deviceRect) const;
    CGPoint unmap(CGPoint point) const; // a point of the home view on the device's screen
};
RingFit ringFit(CGSize deviceHome, CGSize home);

// The initial offset, the stored "Current Icon Position", or 0 when that is
// outside 0 .. entries - 1.
inline constexpr int kInitialRingOffset = 10;
int ringOffsetForLaunch(const QVariant &stored, int entryCount);
// The offset as stored: reduced modulo the number of positions.
int ringOffsetToStore(int offset, int positions);

// A drag on the ring: where it started (last step), where the finger is,
// seconds since the last step, and whether the touch ended.
struct RingDrag {
    int step = 0; // -1, 0 or +1 positions
    double duration = 0; // seconds of the step's animation
};
RingDrag ringDragStep(CGPoint from, CGPoint to, double secondsSinceLast, bool ended, UIUserInterfaceIdiom idiom,
                      UIInterfaceOrientation orientation);

} // namespace tw
