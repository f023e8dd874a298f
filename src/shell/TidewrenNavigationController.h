#pragma once
// The application's navigation stack. Popping back to the home menu (the
// screen below is titled "Main") first posts "TidewrenCaptureNotification",
// so the home menu can take its closing snapshot before the screen leaves.
// The platform's bar routes every pop, from its back button or from code,
// through this controller, so the bar's part of the hand-off lives here too.
#include "platform/ui/NavigationController.h"

namespace tw {

class TidewrenNavigationController : public NavigationController {
    Q_OBJECT
public:
    using NavigationController::NavigationController;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    bool shouldPopItem(NavigationItem &item) override;
};

} // namespace tw
