#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The browser, the bookmark and history screens, the bookmark editor and the
// local documents lists.
void registerWebScreens(ScreenGallery &gallery);

} // namespace tw
