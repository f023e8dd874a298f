#pragma once
// The shell's pictures, drawn once and kept: the ring's icons ("main1" ...
// "main13", "@2x" on pad), the entries' previews ("Preview<entry>"), the
// check marks, the add button, the home backgrounds and the information
// page's icon, logo and touch spot. Unknown names give
// a neutral tile, so a screen never shows a hole.
#include "platform/graphics/UIImage.h"

#include <QString>

namespace tw {

UIImage shellImage(const QString &name);

} // namespace tw
