#pragma once
// The storage home's way into the Evernote screens (defined with them).
#include "platform/ui/ViewController.h"

namespace tw {

// The Evernote notebook list, with the home list's baseViewController
// (the screen the sign-in sheet is presented from on the pad; may be null).
ViewControllerPtr makeEvernoteNotebookScreen(const ViewControllerPtr &base);

} // namespace tw
