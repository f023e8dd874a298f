#pragma once
// The bookmark screens' pictures, drawn once and kept: the history clock
// ("history.png"), the folder ("folder_24.png"), the page of a bookmark
// ("page.png"), and a saved file's page marked with its extension.
#include "platform/graphics/UIImage.h"

#include <QString>

namespace tw {

UIImage webImage(const QString &name);
// The icon of a saved file by its stored name.
UIImage savedFileImage(const QString &savedName);

} // namespace tw
