#include "web/ui/WebScreens.h"

namespace tw {

void registerWebScreens(ScreenGallery &)
{
}

} // namespace tw
