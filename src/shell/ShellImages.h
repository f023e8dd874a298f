#pragma once
// The shell's pictures, made once and kept: the ring's icons ("main1" ...
// "main13", "@2x" on pad; from the desktop's icon theme by their standard
// names where it has them large enough, else our own drawings under
// resources/icons/ring), the entries' previews ("Preview<entry>", the
// entry's icon), the check marks, the add button, the home backgrounds and
// the information page's icon (the application's), logo and touch spot.
// Unknown names give a neutral tile, so a screen never shows a hole.
#include "platform/graphics/UIImage.h"

#include <QString>

namespace tw {

UIImage shellImage(const QString &name);

} // namespace tw
