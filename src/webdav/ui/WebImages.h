#pragma once
// The file lists', bookmark and storage screens' pictures, made once and
// kept: the bundle's images by name (the folder "folder_24.png", the file
// kinds "web_pdf.png", "web_zip.png" ..., the saved files "web_home1.png",
// the server kinds "WebDAV.png", "iDisk.png" ...), else drawn: the history
// clock ("history.png") and the page of a bookmark (any other name).
#include "platform/graphics/UIImage.h"

#include <QString>

namespace tw {

UIImage webImage(const QString &name);
// The icon of a saved file by its kind, read from its stored name.
UIImage savedFileImage(const QString &savedName);

} // namespace tw
