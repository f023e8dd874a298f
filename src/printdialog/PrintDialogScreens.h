#pragma once
// The print dialog's entries in the screen gallery.
namespace tw {

class ScreenGallery;
void registerPrintDialogScreens(ScreenGallery &gallery);

} // namespace tw
