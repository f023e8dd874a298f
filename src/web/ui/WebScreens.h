#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The browser, the bookmark and history screens and the bookmark editor.
void registerWebScreens(ScreenGallery &gallery);

} // namespace tw
