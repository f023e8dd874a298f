#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The sign-in screen with a stand-in of the provider's page, and with the
// page shown when the device clock is wrong.
void registerGDataScreens(ScreenGallery &gallery);

} // namespace tw
