#pragma once
// The dialog's rules that depend on the print mode (engine/job/JobCodes.h).
#include "engine/job/JobCodes.h"

#include <QString>

#include <optional>

namespace tw {

// Sepia can be chosen, and is applied, for pictures only: camera, photos,
// calendar and card.
inline bool modeAllowsSepia(unsigned mode)
{
    return mode == ModeCamera || mode == ModePhotos || mode == ModeCalendar || mode == ModeCard;
}

// Whether the dialog counts the content's pages before it prints. A mail's
// HTML body and its attachments are drawn from their web view's capture,
// which the dialog does not make: their pages are not counted, and their
// job prints at least its first sheet (the header, the attachment's name).
inline bool modeCountsItsPages(unsigned mode, bool isHTMLText)
{
    return mode != ModeMailAttachment && !(mode == ModeMail && isHTMLText);
}

// Ink-jet kinds take the " ESCPR" twins of the picture lists.
bool isInkjet(int printerKind);

// What selects the format list of "Main Format".
struct FormatListChoice {
    unsigned mode = 0;
    int printerKind = 0;
    bool isHTMLText = false; // mode 7
    bool tmpFileMode = false; // mode 8: NO keeps the list in use
    bool urlIsImage = false; // mode 6
};

// The "Main Format" key of the mode's list; nothing when the list in use stays.
std::optional<QString> formatListKey(const FormatListChoice &c);

} // namespace tw
