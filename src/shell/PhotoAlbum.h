#pragma once
// The saved-photos album: JPEG files in a Tidewren folder of the desktop's
// pictures folder (the one `xdg-user-dir PICTURES` names). Saving runs on a
// worker thread; its answer comes back on the main thread.
#include "platform/graphics/UIImage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tw {

QString savedPhotosAlbumFolder();

// done(path, error) on the main thread, unless context is gone by then:
// the file written, or why nothing was (error empty on success).
void writeImageToSavedPhotosAlbum(const UIImage &image, QPointer<QObject> context,
                                  std::function<void(const QString &path, const QString &error)> done);

} // namespace tw
