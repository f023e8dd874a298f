/*
 * Hands a setting screen to presentSettingScreen() together with the popover slot it may fill, and
 * reports a popover closed by the user. The slot can be empty, so it is tested before each use.
 */
#include "printdialog/PrintSettingPopover.h"

#include "platform/ui/NavigationController.h"
#include "printdialog/FormControls.h"

namespace tw {

PrintSettingPopover::PrintSettingPopover(Closed closed) : m_closed(std::move(closed)) {}

void PrintSettingPopover::present(ViewController &presenter, ViewControllerPtr content, View *from, float popoverHeight)
{
    presentSettingScreen(presenter, m_popover, this, std::move(content), from, UIPopoverArrowDirectionLeft, popoverHeight);
}

void PrintSettingPopover::dismiss(bool animated)
{
    if (m_popover)
        m_popover->dismissPopoverAnimated(animated);
}

PopoverController *PrintSettingPopover::visible() const
{
    return m_popover && m_popover->isPopoverVisible() ? m_popover.get() : nullptr;
}

void PrintSettingPopover::popoverControllerDidDismissPopover(PopoverController *popover)
{
    // The callback gets the top screen of a navigation controller, or null for any other content.
    auto *nav = dynamic_cast<NavigationController *>(popover->contentViewController().get());
    m_closed(nav ? nav->topViewController() : nullptr);
}

} // namespace tw
