#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The file viewer, its PDF page view and the storage home.
void registerFilesScreens(ScreenGallery &gallery);

} // namespace tw
