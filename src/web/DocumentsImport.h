#pragma once
// Files brought into the Documents folder from elsewhere on the machine
// ("Add Files…" in the Documents list, files dropped on the window). Each is
// copied, never moved, under its own name, or "name (2).ext", "name (3).ext"
// ... when that name is taken, so nothing already there is replaced. Only
// regular files are copied; the copy runs on a worker thread and is written
// under a temporary name first, so the list never shows half a file.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace tw {

// Posted on the main thread, object the folder, when files were copied in.
inline const QString DocumentsFolderDidChangeNotification = QStringLiteral("TidewrenDocumentsFolderDidChangeNotification");

struct DocumentsImportResult {
    QStringList added; // the names given in the folder, in the order of the paths
    QStringList failed; // "<file name>: why" for each file not copied
};

// Copies synchronously (the worker's part, and for tests).
DocumentsImportResult copyIntoFolder(const QStringList &paths, const QString &folder);

// Copies on a worker thread; done runs on the main thread, unless context is
// gone by then, after the notification.
void importIntoDocuments(const QStringList &paths, const QString &folder, QPointer<QObject> context,
                         std::function<void(const DocumentsImportResult &)> done);

} // namespace tw
