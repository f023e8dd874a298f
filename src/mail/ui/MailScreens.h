#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The mail client's screens with fixture records, drawn without the network.
void registerMailScreens(ScreenGallery &gallery);

} // namespace tw
