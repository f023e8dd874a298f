#pragma once
// Where the print dialog shows a setting screen (printer list, media list,
// page range): on pad in its one popover, on phone modally. A popover the
// user closes by tapping outside tells the dialog which screen was on top.
#include "platform/ui/Popover.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace tw {

class PrintSettingPopover : public PopoverControllerDelegate {
public:
    using Closed = std::function<void(ViewController *top)>;

    explicit PrintSettingPopover(Closed closed);

    void present(ViewController &presenter, ViewControllerPtr content, View *from, float popoverHeight);
    // Closes the popover without telling the dialog.
    void dismiss(bool animated);
    // The popover while it is shown.
    PopoverController *visible() const;

    void popoverControllerDidDismissPopover(PopoverController *popover) override;

private:
    Closed m_closed;
    std::unique_ptr<PopoverController> m_popover;
};

} // namespace tw
