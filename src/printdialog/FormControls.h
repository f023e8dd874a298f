#pragma once
// The labels and fields of the small setting screens, in one look: grey-blue
// 15-point text with a white shadow, and rounded display-only fields.
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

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
// The root view of a setting screen, the application frame's size, with a
// Done button on the right of the navigation bar.
View *loadFormView(ViewController &owner, std::function<void()> done);

} // namespace tw
