/*
 * Holds one process-wide opener and passes chosen files to it, so installing a new one replaces
 * the last.
 */
#include "webdav/FileViewerRoute.h"

#include "webdav/QMDownloadControllerBase.h"
#include "webdav/WebDAVLogging.h"

namespace tw {

namespace {

FileViewerOpener &installedOpener()
{
    // Created on first use, so the opener can be installed at any point during start-up.
    static FileViewerOpener opener;
    return opener;
}

} // namespace

void setFileViewerOpener(FileViewerOpener opener) { installedOpener() = std::move(opener); }

bool openInFileViewer(ViewController &from, const FileToShow &file)
{
    const FileViewerOpener &opener = installedOpener();
    if (!opener) {
        qCWarning(lcWebDAV) << "no file viewer to show" << (file.download ? file.download->contentPath() : file.path);
        return false;
    }
    opener(from, file);
    return true;
}

} // namespace tw
