/*
 * Builds the pieces the setting screens have in common, from single labels and fields to the whole
 * root view with its Done button. A screen's loadView calls loadFormView first and adds its own
 * controls to the view it gets back. presentSettingScreen is the other end: it takes a ready
 * controller and brings it up in the way the device calls for.
 */
#include "printdialog/FormControls.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

namespace tw {

Label *newFormLabel(const QString &key, CGRect frame)
{
    auto *label = new Label(frame);
    label->setText(localizedString(key));
    label->setFont(UIFont::systemFontOfSize(15));
    label->setShadowColor(UIColor::whiteColor());
    label->setShadowOffset(CGSizeMake(0, 1));
    label->setTextColor(QColor::fromRgbF(76 / 255.0f, 86 / 255.0f, 107 / 255.0f));
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

TextField *newFormField(CGRect frame, bool editable)
{
    auto *field = new TextField(frame);
    field->setBorderStyle(UITextBorderStyle::RoundedRect);
    field->setEnabled(editable);
    return field;
}

QColor formBackgroundColor() { return QColor(219, 226, 237); }

BarButtonItemPtr newDoneItem(ViewController &owner, std::function<void()> action)
{
    // The button item is shared and can outlive the screen, and the action may hold a bare pointer
    // to it, as the page screen's does. A press after the owner is gone therefore does nothing.
    const QPointer<QObject> alive(&owner);
    return std::make_shared<BarButtonItem>(localizedString("Done"), UIBarButtonItemStyle::Done,
                                           [alive, action = std::move(action)] {
                                               if (alive)
                                                   action();
                                           });
}

View *loadFormView(ViewController &owner, std::function<void()> done)
{
    auto *view = new View(Device::applicationFrame());
    view->setBackgroundColor(formBackgroundColor());
    owner.setView(view);
    owner.navigationItem().setRightBarButtonItem(newDoneItem(owner, std::move(done)));
    return view;
}

void presentSettingScreen(ViewController &presenter, std::unique_ptr<PopoverController> &popover,
                          PopoverControllerDelegate *delegate, ViewControllerPtr content, View *from, unsigned arrows,
                          float popoverHeight)
{
    auto nav = std::make_shared<NavigationController>(std::move(content));
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    if (!Device::isPad()) {
        // The popover argument stays as it was on phone.
        presenter.presentViewController(nav, true);
        return;
    }
    // This destroys a popover still held from an earlier call. The caller's pointer owns the new
    // one and has to keep it while it is shown.
    popover = std::make_unique<PopoverController>(nav);
    popover->setDelegate(delegate);
    // Only the height is the caller's choice; the width is taken from the content.
    popover->setPopoverContentSize(CGSizeMake(nav->contentSizeForViewInPopover().width, popoverHeight));
    popover->presentPopoverFromRect(from->frame(), presenter.view(), arrows, true);
}

} // namespace tw
