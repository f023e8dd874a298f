/*
 * Looks after a download's temporary file and passes its events to the delegate and the progress
 * bar. freshDownloadPath makes a new folder under the tmp directory and returns a path inside it;
 * setContentPath wraps a path in a shared DownloadedFile, whose destructor deletes the file and
 * then its folder. The report and show methods do nothing when no delegate or bar is set.
 */
#include "webdav/QMDownloadControllerBase.h"

#include "platform/core/AppHome.h"
#include "webdav/WebDAVLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tw {

namespace {

const QLatin1String kFolderPrefix("download-");
const QString kFolderPattern = kFolderPrefix + QStringLiteral("XXXXXX");

// Whether folder is one that freshDownloadPath made.
bool isDownloadFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // Canonical paths are compared because tmp may be reached through a symbolic link.
    return info.fileName().startsWith(kFolderPrefix) &&
        QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(AppHome::tmp()).canonicalFilePath();
}

} // namespace

DownloadedFile::~DownloadedFile()
{
    const QFileInfo info(m_path);
    if (info.isDir() && !info.isSymLink())
        return;
    // exists() follows links and is false for a dangling one, so isSymLink is needed to remove
    // that too.
    if (info.exists() || info.isSymLink())
        QFile::remove(m_path);
    if (isDownloadFolder(info.absolutePath()))
        QDir().rmdir(info.absolutePath()); // only when empty
}

QMDownloadControllerBase::~QMDownloadControllerBase()
{
    setContentPath({});
    setDownloadProgress(nullptr);
    setDelegate(nullptr);
}

void QMDownloadControllerBase::setContentPath(const QString &path)
{
    // Wrapping the same path again would release the old DownloadedFile, whose destructor could
    // delete the file the new one names.
    if (path == contentPath())
        return;
    m_file = path.isEmpty() ? nullptr : std::make_shared<DownloadedFile>(path);
}

bool QMDownloadControllerBase::isFileName(const QString &name)
{
    // Accepts a single path component only, so "a/b" and ".." cannot lead out of the download
    // folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/') &&
        !name.contains(u'\\') && !name.contains(QChar(0));
}

QString QMDownloadControllerBase::freshDownloadPath(const QString &name)
{
    if (!isFileName(name))
        return {};
    QTemporaryDir folder(AppHome::tmp() + u'/' + kFolderPattern);
    if (!folder.isValid()) {
        qCWarning(lcWebDAV) << "cannot make a download folder:" << folder.errorString();
        return {};
    }
    // Otherwise the folder would vanish when this function returns.
    folder.setAutoRemove(false); // QTemporaryDir makes it 0700
    return folder.filePath(name);
}

void QMDownloadControllerBase::removeStaleDownloadFolders() { AppHome::removeStaleTmpFolders(kFolderPattern); }

void QMDownloadControllerBase::reportFinish()
{
    if (auto *d = delegate())
        d->downloadControllerDonwloadDidFinish(*this, contentPath());
}

void QMDownloadControllerBase::reportProgress(float progress)
{
    if (auto *d = delegate())
        d->downloadControllerDownlaodProgress(*this, progress);
}

void QMDownloadControllerBase::reportFailure(const Error &error)
{
    if (auto *d = delegate())
        d->downloadControllerDownloadFaildWithError(*this, error);
}

void QMDownloadControllerBase::showProgress(float progress)
{
    if (auto *bar = downloadProgress())
        bar->setProgress(progress);
}

void QMDownloadControllerBase::showBusy()
{
    if (auto *bar = downloadProgress())
        bar->setBusy();
}

} // namespace tw
