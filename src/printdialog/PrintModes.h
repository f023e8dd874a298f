#pragma once
// The print modes: what a content source prints, and the dialog's rules
// that depend on it. The mode travels unchanged to the renderer and the
// engine ("oKarun Print Mode").
#include <QString>

#include <optional>

namespace tw {

enum PrintMode : unsigned {
    ModeContacts = 0,
    ModeCamera = 1,
    ModePhotos = 2,
    ModeMemo = 3,
    ModeCalendar = 4,
    ModeCard = 5,
    ModeWeb = 6,
    ModeMail = 7,
    ModeMailAttachment = 8,
};

// Sepia can be chosen, and is applied, for pictures only: camera, photos,
// calendar and card.
inline bool modeAllowsSepia(unsigned mode)
{
    return mode == ModeCamera || mode == ModePhotos || mode == ModeCalendar || mode == ModeCard;
}

// Ink-jet kinds take the " ESCPR" twins of the picture lists.
bool isInkjet(int printerKind);

// What selects the format list of "Main Format".
struct FormatListChoice {
    unsigned mode = 0;
    int printerKind = 0;
    bool isHTMLText = false;   // mode 7
    bool tmpFileMode = false;  // mode 8: NO keeps the list in use
    bool urlIsImage = false;   // mode 6
};

// The "Main Format" key of the mode's list; nothing when the list in use stays.
std::optional<QString> formatListKey(const FormatListChoice &c);

} // namespace tw
