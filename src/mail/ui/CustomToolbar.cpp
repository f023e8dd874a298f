/*
 * Clears the background so that what lies behind the items shows through.
 */
#include "mail/ui/CustomToolbar.h"

namespace tw {

CustomToolbar::CustomToolbar(CGRect frame) : Toolbar(frame) { setBackgroundColor(Qt::transparent); }

} // namespace tw
