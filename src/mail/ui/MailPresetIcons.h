#pragma once
// The provider icons of the account list and the chooser, drawn here: a
// rounded square in the provider's colour with its initial.
#include "platform/graphics/UIImage.h"

#include <QString>

namespace tw {

// The icon an account's "IconImageName" names; a neutral one for a name it does not know.
UIImage mailPresetIcon(const QString &iconImageName);

} // namespace tw
