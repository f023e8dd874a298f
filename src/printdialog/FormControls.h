#pragma once
// The labels and fields of the small setting screens, in one look: grey-blue
// 15-point text with a white shadow, and rounded display-only fields.
#include "platform/core/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <functional>

namespace tw {

// A label showing the localized text of key.
Label *newFormLabel(const QString &key, CGRect frame);
// A rounded field; display only unless editable.
TextField *newFormField(CGRect frame, bool editable);
// The light background of the setting screens.
QColor formBackgroundColor();
// A Done button (done style) that runs action while owner lives.
BarButtonItemPtr newDoneItem(ViewController &owner, std::function<void()> action);
// The height of the popover a setting screen is shown in on pad, its
// navigation bar included (the media list's is taller).
inline constexpr float kSettingPopoverHeight = 480;
// The picker at the foot of a setting screen's view (below the fields on
// pad, as far as the popover has room), with its selection indicator, fed
// and answered by owner.
template <class Owner> PickerView *addFootPicker(View *view, Owner *owner)
{
    constexpr float kPickerHeight = 216;
    const float y = Device::isPad() ? std::min(240.0f, kSettingPopoverHeight - NavigationController::kBarHeight - kPickerHeight)
                                    : view->frame().size.height - kPickerHeight - NavigationController::kBarHeight;
    auto *picker = new PickerView(CGRectMake(0, y, 320, kPickerHeight));
    picker->setShowsSelectionIndicator(true);
    picker->setDataSource(owner);
    picker->setDelegate(owner);
    view->addSubview(picker);
    picker->reloadAllComponents();
    return picker;
}
// The root view of a setting screen, the application frame's size, with a
// Done button on the right of the navigation bar.
View *loadFormView(ViewController &owner, std::function<void()> done);
// Shows content in a black-bar navigation controller: on pad in a new
// popover (kept in popover, told to delegate) of the given height, anchored
// at from; on phone modally over presenter.
void presentSettingScreen(ViewController &presenter, std::unique_ptr<PopoverController> &popover,
                          PopoverControllerDelegate *delegate, ViewControllerPtr content, View *from, unsigned arrows,
                          float popoverHeight);

} // namespace tw
