#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The local documents lists and the network storage screens.
void registerWebDAVScreens(ScreenGallery &gallery);

} // namespace tw
