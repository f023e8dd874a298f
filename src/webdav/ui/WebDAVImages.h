#pragma once
// The storage screens' pictures, drawn once and kept at 32 points: the
// server kinds ("iDisk.png", "iDiskPublic.png", "WebDAV.png", "Boxnet.png",
// "CloudMe.png") and the saved-file row ("web_home1.png"). Other names give
// the bookmark screens' pictures (folders, file kinds).
#include "platform/graphics/UIImage.h"

#include <QString>

namespace tw {

UIImage storageImage(const QString &name);

} // namespace tw
