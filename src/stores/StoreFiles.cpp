/*
 * Replaces a file as a whole and clears out a directory, for stores that keep their contents on
 * disk.
 */
#include "stores/StoreFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tw {

bool writeFileAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    // A short write or a failed commit answers false; without a successful commit, QSaveFile
    // leaves an existing target untouched.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

void emptyFolder(const QString &path)
{
    QDir dir(path);
    dir.mkpath(QStringLiteral("."));
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QFileInfo item(dir.filePath(name));
        if (item.isDir() && !item.isSymLink())
            QDir(item.filePath()).removeRecursively();
        else
            QFile::remove(item.filePath());
    }
}

} // namespace tw
