#include "mail/ui/MailScreens.h"

namespace tw {

void registerMailScreens(ScreenGallery &)
{
}

} // namespace tw
