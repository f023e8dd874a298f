#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The memo list and editor, the calendar options and the splash, with fixture content.
void registerNoteScreens(ScreenGallery &gallery);

} // namespace tw
