#pragma once
#include "platform/ui/ScreenGallery.h"

namespace tw {

// The shell's screens: the home ring with 14 and with 9 entries, the photo
// picker with three photos, the busy overlay, the text-entry alert and the
// home menu's release alert.
void registerShellScreens(ScreenGallery &gallery);
// The contact pickers (both lists, and the person list alone) and the camera.
void registerPickerScreens(ScreenGallery &gallery);

// A camera that answers as present (for the ring's Camera entry) and gives
// nothing; tests and the gallery install it.
void installStandInCamera(bool present);

} // namespace tw
