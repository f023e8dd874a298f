/*
 * Holds the rules of the home ring as plain functions without widgets. The restrictions and the
 * camera decide the entries, their number picks a table of positions, and an offset shifts the
 * icons along that table. Frames are worked out for the device's own screen, and RingFit carries
 * them to a home view of another size and points back again. Drags yield single steps, and the
 * offset is reduced before it is stored.
 */
#include "shell/HomeMenu.h"

#include "shell/ShellKeys.h"

#include <algorithm>
#include <array>

namespace tw {

Restrictions loadRestrictions(const UserDefaults &defaults)
{
    if (defaults.stringForKey(kPasscodeKey).isEmpty())
        return {};
    // The values fill the struct by position, so their order has to follow its fields: web,
    // server, camera, documents, mail.
    return {defaults.boolForKey(kRestrictionWebKey), defaults.boolForKey(kRestrictionServerKey),
            defaults.boolForKey(kRestrictionCameraKey), defaults.boolForKey(kRestrictionDocumentsKey),
            defaults.boolForKey(kRestrictionMailKey)};
}

QList<MenuEntry> menuEntries(const Restrictions &allowed, bool cameraAvailable)
{
    struct Row {
        const char *name, *image;
        bool shown;
    };
    // The desktop always has a clipboard and a way to hand documents on.
    const std::array<Row, 14> table{{
        {"Contacts", "main1", true},
        {"Camera", "main2", cameraAvailable && allowed.camera},
        {"Album", "main3", true},
        {"Web", "main9", allowed.web},
        {"Mail", "main13", allowed.mail},
        {"Server", "main11", allowed.server},
        {"Documents_iTunes", "main12", allowed.documents},
        {"Clipboard", "main10", true},
        {"Note", "main6", true},
        {"Calendar", "main7", true},
        {"Card", "main8", true},
        {"Add Printer", "main4", true},
        {"Setup", "main5", true},
        {"LaunchOption", "main10", true},
    }};
    // Rows keep their table order, and hidden ones leave no gap. With nine rows fixed and five
    // conditional, the count stays within 9 to 14, the range ringPositions() covers.
    QList<MenuEntry> entries;
    for (const Row &row : table)
        if (row.shown)
            entries.append({QString::fromLatin1(row.name), QString::fromLatin1(row.image)});
    return entries;
}

int indexOfEntry(const QList<MenuEntry> &entries, const QString &name)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return i;
    return -1;
}

QString menuImageName(const QString &image, UIUserInterfaceIdiom idiom)
{
    return image + (idiom == UIUserInterfaceIdiom::Pad ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
}

QList<RingPosition> ringPositions(int entryCount)
{
    // Each list is one shorter than the entry count, as the last entry has no icon: 14 entries
    // give 13 positions. The order runs clockwise from the large front place at the bottom.
    switch (entryCount) {
    case 14:
        return {{105, 270, 110}, {12, 232, 88}, {3, 152, 61},  {25, 96, 43},  {50, 60, 30},   {90, 40, 28},  {130, 30, 22},
                {168, 30, 22},   {202, 40, 28}, {240, 60, 30}, {252, 96, 43}, {256, 152, 61}, {220, 232, 88}};
    case 12:
        return {{105, 270, 110}, {12, 232, 88}, {3, 152, 61},  {25, 96, 43},   {70, 60, 30},  {120, 40, 28},
                {172, 40, 28},   {220, 60, 30}, {252, 96, 43}, {256, 152, 61}, {220, 232, 88}};
    case 11:
        return {{105, 270, 110}, {12, 222, 88}, {3, 132, 61},  {30, 76, 43},   {90, 60, 30},
                {146, 50, 28},   {200, 60, 30}, {247, 76, 43}, {256, 132, 61}, {220, 222, 88}};
    case 10:
        return {{105, 270, 110}, {12, 222, 88}, {3, 132, 61},   {55, 76, 43},  {120, 50, 30},
                {170, 50, 30},   {222, 76, 43}, {256, 132, 61}, {220, 222, 88}};
    case 9:
        return {{105, 270, 110}, {12, 222, 88}, {3, 132, 61},   {70, 76, 43},
                {145, 50, 30},   {207, 76, 43}, {256, 132, 61}, {220, 222, 88}};
    default:
        return {{105, 270, 110}, {12, 232, 88}, {3, 152, 61},  {25, 96, 43},  {60, 60, 30},   {104, 40, 28},
                {149, 35, 22},   {188, 40, 28}, {230, 60, 30}, {252, 96, 43}, {256, 152, 61}, {220, 232, 88}};
    }
}

CGRect ringIconFrame(RingPosition p, UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation)
{
    if (idiom == UIUserInterfaceIdiom::Phone)
        return CGRectMake(p.x, p.y, p.s, p.s);
    if (UIInterfaceOrientationIsPortrait(orientation))
        return CGRectMake(2.2f * p.x + 32, 2.4f * p.y - 19.2f, 2.2f * p.s, 2.2f * p.s);
    // The icon grows by 1.8 but its slot by 2.6, and the bracket centres it in the slot. The front
    // place (105, 270, 110) gets x = 273 + 96 + 44 = 413, y = 463.6 and side 198.
    return CGRectMake(2.6f * p.x + 96 + (2.6f * p.s - 1.8f * p.s) / 2, 1.8f * p.y - 22.4f, 1.8f * p.s, 1.8f * p.s);
}

float ringLabelLeastFontSize(UIUserInterfaceIdiom idiom) { return idiom == UIUserInterfaceIdiom::Pad ? 11 : 9; }

// An icon 110 high gets size 17; one 43 high would get about 6.6 and is raised to 9 on phone.
float ringLabelFontSize(float h, UIUserInterfaceIdiom idiom) { return std::max(h / 110 * 17, ringLabelLeastFontSize(idiom)); }

CGRect RingFit::map(CGRect r) const
{
    return CGRectMake(offset.x + r.origin.x * scale, offset.y + r.origin.y * scale, r.size.width * scale, r.size.height * scale);
}

CGPoint RingFit::unmap(CGPoint p) const { return CGPointMake((p.x - offset.x) / scale, (p.y - offset.y) / scale); }

RingFit ringFit(CGSize deviceHome, CGSize home)
{
    RingFit fit;
    // An empty size leaves scale 1 and no offset, which also keeps unmap() from dividing by zero.
    if (deviceHome.width <= 0 || deviceHome.height <= 0 || home.width <= 0 || home.height <= 0)
        return fit;
    // The smaller ratio lets the whole ring fit. A 320 x 416 layout in a 640 x 1000 view takes
    // scale 2 and is moved down by (1000 - 832) / 2 = 84.
    fit.scale = std::min(home.width / deviceHome.width, home.height / deviceHome.height);
    fit.offset = CGPointMake((home.width - deviceHome.width * fit.scale) / 2, (home.height - deviceHome.height * fit.scale) / 2);
    return fit;
}

int ringPositionOfIcon(int index, int offset, int positions)
{
    if (positions <= 0)
        return 0;
    if (offset < 0)
        offset = positions - 1;
    // Wraps past the end: index 3 with offset 12 among 13 positions lands on 2.
    return (index + offset) % positions;
}

int ringOffsetForLaunch(const QVariant &stored, int entryCount)
{
    int offset = kInitialRingOffset;
    if (stored.isValid())
        offset = stored.toInt();
    // A short menu can rule out even the initial offset: with 9 entries, 10 is beyond 8 and
    // becomes 0.
    if (offset < 0 || offset > entryCount - 1)
        offset = 0;
    return offset;
}

int ringOffsetToStore(int offset, int positions)
{
    if (positions <= 0)
        return 0;
    // The remainder of a negative number is negative in C++, hence the second step: -1 among 13
    // positions becomes 12.
    return ((offset % positions) + positions) % positions;
}

RingDrag ringDragStep(CGPoint from, CGPoint to, double secondsSinceLast, bool ended, UIUserInterfaceIdiom idiom,
                      UIInterfaceOrientation orientation)
{
    float threshold = 30;
    CGPoint centre = CGPointMake(160, 208);
    if (idiom == UIUserInterfaceIdiom::Pad) {
        threshold = 60;
        centre = UIInterfaceOrientationIsPortrait(orientation) ? CGPointMake(384, 480) : CGPointMake(512, 352);
    }
    RingDrag drag;
    // A step lasts a little longer than the pause before it, within limits: 0.05 s gives 0.15,
    // raised to 0.2.
    drag.duration = ended ? 0.3 : std::clamp(secondsSinceLast + 0.1, 0.2, 1.5);
    // Plus one is clockwise, so the sign depends on the side of the centre the finger is on. On
    // phone, moving from (100, 100) to (140, 100) passes the threshold above the centre and gives
    // +1. Sideways movement is tested first and wins on a diagonal; a move no longer than the
    // threshold gives 0.
    if (to.x > from.x + threshold)
        drag.step = to.y < centre.y ? 1 : -1;
    else if (to.x < from.x - threshold)
        drag.step = to.y < centre.y ? -1 : 1;
    else if (to.y > from.y + threshold)
        drag.step = to.x > centre.x ? 1 : -1;
    else if (to.y < from.y - threshold)
        drag.step = to.x > centre.x ? -1 : 1;
    return drag;
}

} // namespace tw
