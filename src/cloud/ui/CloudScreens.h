#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The cloud lists and the preview, in fixture states: signed out (empty),
// a listed folder with folders and files, an empty folder, and a preview
// showing a downloaded page.
void registerCloudScreens(ScreenGallery &gallery);

} // namespace tw
