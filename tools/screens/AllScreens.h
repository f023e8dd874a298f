#pragma once
// Every module's screens, registered in a gallery: the screens tool draws
// and checks them, the key walk presses keys on them.
namespace tw {
class ScreenGallery;
}

// Every module with screens adds its registration in AllScreens.cpp.
void registerAllScreens(tw::ScreenGallery &gallery);
