#pragma once
// The archive import that the browser and the file viewer share: the files
// of a ZIP archive become saved files in a new folder of the saved-file
// tree ("File Lists"), under folders that follow the archive's own.
//
// How to call it, on the main thread:
//
//   auto import = std::make_unique<ArchiveImport>(archivePath);
//   import->extract([this](bool hasFiles) { ... });   // later, on the main thread
//     hasFiles false: nothing to import; show skippedAlert(), which says
//     why, and drop the import.
//     hasFiles true: open the bookmark editor in its archive mode
//     (AddBookMarkController::UnzipMode) on the saved-file tree, with
//       editor->setUnzipHandlers(
//           [&](const WebBookMarkNodePtr &folder) {      // the folder the editor made
//               import->addTo(folder, progress, [&](const QString &shown) {
//                   // load `shown` (empty when nothing was stored), titled
//                   // import->lastFileName(); then show skippedAlert() when
//                   // it has a message
//               });
//           },
//           [&] { import->cancel(); });
//     (addArchiveFiles() in web/ui does this with a progress panel.)
//
// addTo() stores the files on a worker and records them in the tree once
// all are stored, writing the settings once for the whole import. The
// extracted files live in a private folder under tmp/ until the import
// ends or is cancelled. An archive under tmp/ (a download) is deleted with
// them; one anywhere else (a saved file) is never touched.
// Cancelling adds nothing and writes no setting, unless the files were
// being added: then the files stored so far are removed, the folder the
// editor made goes from the tree, and the tree is written without it.
#include "web/ZipReader.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tw {

struct WebBookMarkNode;
using WebBookMarkNodePtr = std::shared_ptr<WebBookMarkNode>;

// An alert listing the entries that were not imported, each with its reason;
// for an archive that yielded nothing, first why (not an archive, damaged,
// ZIP64, no files).
struct ArchiveSkippedAlert {
    QString title;
    QString message; // empty: files were imported and nothing was skipped
};

class ArchiveImport {
public:
    explicit ArchiveImport(QString archivePath);
    ~ArchiveImport();
    ArchiveImport(const ArchiveImport &) = delete;
    ArchiveImport &operator=(const ArchiveImport &) = delete;

    // Extracts the archive on a worker; done(whether any file came out)
    // runs on the main thread unless the import is cancelled or gone first.
    void extract(std::function<void(bool hasFiles)> done);
    // The extracted files, in the archive's order (empty before extract() answers).
    QList<UnzipEntry> files() const;

    // Adds each extracted file under folder: its archive folders found or
    // made below folder, the file stored in the saved-file store and
    // recorded as a saved file. The files are stored on a worker;
    // progress(stored, of) and then done(the path of the last stored file,
    // empty when none was) run on the main thread, done after the tree has
    // been saved and the temporaries removed. Neither runs once the import
    // is cancelled or gone.
    void addTo(WebBookMarkNodePtr folder, std::function<void(qint64 done, qint64 total)> progress,
               std::function<void(const QString &shown)> done);
    QString lastFileName() const { return m_lastFileName; }

    // Drops the extraction (pending or done), stops an addTo() under way
    // (see above) and removes the temporaries.
    void cancel();

    ArchiveSkippedAlert skippedAlert() const;

private:
    struct Extracted;
    struct Stored;
    void removeTemporaries();
    QString record(Stored &stored);

    QString m_archivePath;
    std::unique_ptr<QObject> m_context; // answers of a dropped extraction go with it
    std::shared_ptr<Extracted> m_extracted;
    QList<UnzipSkip> m_skipped;
    // What the extraction answered: whether it could be read at all, and why
    // it yielded nothing; whether it yielded files.
    std::optional<UnzipArchiveProblem> m_problem;
    bool m_hadFiles = false;
    QString m_lastFileName;
    WebBookMarkNodePtr m_folder; // the folder being filled
    std::shared_ptr<Stored> m_stored; // what the worker is storing
};

} // namespace tw
