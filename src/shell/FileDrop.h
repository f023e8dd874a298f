#pragma once
// Files dropped on the application's window: the window takes a drag that
// carries local files and hands the files to the home menu
// (RootViewController::handOffFiles), which sends each where it belongs.
// Anything else dropped (text, a web address) is left to the view under it.
class QWidget;

namespace tw {

class RootViewController;

// Installs the drop handling on the top-level widget (the window's canvas,
// before a desktop frame takes it in, so that the frame passes drops on).
void acceptFileDrops(QWidget *window, RootViewController *home);

} // namespace tw
