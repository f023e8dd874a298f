#pragma once
// White text on no background, shrunk to fit its width: the splash, the
// information page and the progress panel write on their own dark grounds.
#include "platform/ui/Label.h"

namespace tw {

Label *whiteLabel(CGRect frame, const QString &text, const UIFont &font);

} // namespace tw
