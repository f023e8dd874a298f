/*
 * Limits rotation to portrait except on a pad, and announces a pop that is about to uncover the
 * home menu.
 */
#include "shell/TidewrenNavigationController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "shell/ShellKeys.h"

namespace tw {

bool TidewrenNavigationController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

bool TidewrenNavigationController::shouldPopItem(NavigationItem &)
{
    const auto &stack = viewControllers();
    // With two screens stacked, index 0 is the one being uncovered; the size test keeps the index
    // from falling below zero.
    if (stack.size() >= 2 && stack[stack.size() - 2]->title() == localizedString(QStringLiteral("Main")))
        NotificationCenter::defaultCenter().post(TidewrenCaptureNotification, this, true);
    return true;
}

} // namespace tw
