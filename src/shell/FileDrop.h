#pragma once
// Files dropped on the application's window: the window takes a drag that
// carries local files wherever it is dropped, over any view, and hands the
// files to the home menu (RootViewController::handOffFiles), which sends each
// where it belongs. Any other drag (text, a web address) is refused over the
// whole window, the views that take drops of their own (web views, text
// fields) included.
class QWidget;

namespace tw {

class RootViewController;

// Installs the drop handling for the top-level widget (the window's canvas,
// before a desktop frame takes it in, so that the frame passes drops on).
void acceptFileDrops(QWidget *window, RootViewController *home);

} // namespace tw
