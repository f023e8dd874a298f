#pragma once
namespace tw {

class ScreenGallery;

// The notes screens with fixture state: "evernote-notebooks",
// "evernote-notebooks-empty", "evernote-sign-in", "evernote-notes".
void registerEvernoteScreens(ScreenGallery &gallery);

} // namespace tw
