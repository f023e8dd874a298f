#pragma once
// The navigation stack of the file container's list column, and of the
// viewer's folder popover that shows the same list: a navigation controller
// that turns with the pad and stays upright on the phone.
#include "platform/ui/NavigationController.h"

namespace tw {

class PopoverNavigationController : public NavigationController {
public:
    using NavigationController::NavigationController;

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override
    {
        return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
    }
};

} // namespace tw
