#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The network storage screens.
void registerWebDAVScreens(ScreenGallery &gallery);
// Saves server accounts of several kinds, without passwords (the gallery has
// no keychain), for the pages that list them.
void galleryAccounts();

} // namespace tw
