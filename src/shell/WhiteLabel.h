#pragma once
// White text on no background, shrunk to fit its width: the splash and the
// information page write on their own dark pictures.
#include "platform/ui/Label.h"

namespace tw {

Label *whiteLabel(CGRect frame, const QString &text, const UIFont &font);

} // namespace tw
