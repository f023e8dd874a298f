/*
 * Copies a list of files into a folder, one after another, and reports which names were added and
 * which files failed. importIntoDocuments() queues the work on the global thread pool, where
 * copyIntoFolder() handles each path through copyFile(). The outcome then goes back to the main
 * thread, first as a notification and then to the callback. A mutex shared by all calls keeps
 * imports from overlapping.
 */
#include "web/DocumentsImport.h"

#include "platform/core/FreeName.h"
#include "platform/core/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

#include <mutex>

namespace tw {

namespace {

// Copies source into target through a temporary file renamed at the end.
QString copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // Until commit() the target doesn't exist under its own name; each early return below destroys
    // the uncommitted QSaveFile, which discards the temporary file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            return in.errorString();
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            return out.errorString();
    }
    return out.commit() ? QString() : out.errorString();
}

} // namespace

DocumentsImportResult copyIntoFolder(const QStringList &paths, const QString &folder)
{
    DocumentsImportResult result;
    QDir().mkpath(folder);
    for (const QString &path : paths) {
        const QFileInfo source(path);
        const QString name = source.fileName();
        if (!source.isFile()) {
            result.failed << name + QStringLiteral(": not a file");
            continue;
        }
        // The name is chosen only after the previous copy was committed, so two paths that both
        // end in "a.txt" get different names within one call.
        const QString target = freeNameInFolder(folder, name);
        if (const QString error = copyFile(path, QDir(folder).filePath(target)); !error.isEmpty()) {
            result.failed << name + QStringLiteral(": ") + error;
            continue;
        }
        result.added << target;
    }
    return result;
}

void importIntoDocuments(const QStringList &paths, const QString &folder, QPointer<QObject> context,
                         std::function<void(const DocumentsImportResult &)> done)
{
    QThreadPool::globalInstance()->start([paths, folder, context, done = std::move(done)] {
        // One import at a time, so that two never take the same free name.
        static std::mutex importing;
        std::unique_lock lock(importing);
        const DocumentsImportResult result = copyIntoFolder(paths, folder);
        // Released before the result is handed over, so a waiting import needn't wait for the main
        // thread. The notification is skipped when nothing was added, but done still runs and
        // receives the failures.
        lock.unlock();
        dispatchToMain(context, [folder, result, done] {
            if (!result.added.isEmpty())
                NotificationCenter::defaultCenter().post(DocumentsFolderDidChangeNotification, nullptr, folder);
            if (done)
                done(result);
        });
    });
}

} // namespace tw
