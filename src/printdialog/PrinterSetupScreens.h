#pragma once
// The printer setup screens in the screen gallery, with fixture printers.
namespace tw {

class ScreenGallery;
void registerPrinterSetupScreens(ScreenGallery &gallery);

} // namespace tw
