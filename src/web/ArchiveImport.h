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
//               const QString shown = import->addTo(*folder);
//               // load `shown` (empty when nothing was stored), titled
//               // import->lastFileName(); then show skippedAlert() when it
//               // has a message
//           },
//           [&] { import->cancel(); });
//     The editor saves the tree after the first handler returns.
//
// The extracted files live in a private folder under tmp/ until addTo(),
// cancel() or the import's end. An archive under tmp/ (a download) is
// deleted with them; one anywhere else (a saved file) is never touched.
// Cancelling adds nothing and writes no setting.
#include "web/ZipReader.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tw {

struct WebBookMarkNode;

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
    // recorded as a saved file. Answers the path of the last stored file
    // (empty when none was stored) and removes the temporaries.
    QString addTo(const WebBookMarkNode &folder);
    QString lastFileName() const { return m_lastFileName; }

    // Drops the extraction (pending or done) and removes the temporaries.
    void cancel();

    ArchiveSkippedAlert skippedAlert() const;

private:
    struct Extracted;
    void removeTemporaries();

    QString m_archivePath;
    std::unique_ptr<QObject> m_context; // answers of a dropped extraction go with it
    std::shared_ptr<Extracted> m_extracted;
    QList<UnzipSkip> m_skipped;
    // What the extraction answered: whether it could be read at all, and why
    // it yielded nothing; whether it yielded files.
    std::optional<UnzipArchiveProblem> m_problem;
    bool m_hadFiles = false;
    QString m_lastFileName;
};

} // namespace tw
