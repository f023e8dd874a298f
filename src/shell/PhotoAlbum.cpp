#include "shell/PhotoAlbum.h"

#include "platform/core/NotificationCenter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThreadPool>

namespace tw {

namespace {

constexpr float kAlbumQuality = 0.9f;

// A new file of the album, named for the moment; an existing one is never replaced.
bool openNewFile(QFile &file, const QString &folder, QString *error)
{
    const QString stem = QStringLiteral("IMG_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? stem + QStringLiteral(".jpg") : QStringLiteral("%1_%2.jpg").arg(stem).arg(n);
        file.setFileName(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (!file.exists()) {
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
            return false;
        }
    }
    *error = folder + QStringLiteral(": no free file name");
    return false;
}

// Answers the written file, or sets error.
QString save(const UIImage &image, QString *error)
{
    const QString folder = savedPhotosAlbumFolder();
    if (!QDir().mkpath(folder)) {
        *error = folder + QStringLiteral(": cannot be created");
        return {};
    }
    const QByteArray jpeg = image.JPEGRepresentation(kAlbumQuality);
    if (jpeg.isEmpty()) {
        *error = QStringLiteral("The photo could not be encoded.");
        return {};
    }
    QFile file;
    if (!openNewFile(file, folder, error))
        return {};
    if (file.write(jpeg) != jpeg.size() || !file.flush()) {
        *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        file.remove();
        return {};
    }
    return file.fileName();
}

} // namespace

// Qt reads the same user-dirs.dirs entry as xdg-user-dir; where none is set it takes
// ~/Pictures, not the home folder itself.
QString savedPhotosAlbumFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Tidewren");
}

void writeImageToSavedPhotosAlbum(const UIImage &image, QPointer<QObject> context,
                                  std::function<void(const QString &path, const QString &error)> done)
{
    QThreadPool::globalInstance()->start([image, context, done = std::move(done)] {
        QString error;
        const QString path = save(image, &error);
        dispatchToMain(context, [done, path, error] { done(path, error); });
    });
}

} // namespace tw
