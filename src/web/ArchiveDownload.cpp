/*
 * Brings one archive into a fresh temporary folder, from the network or from a local file. The
 * constructor only posts a start to the event loop; that opens the target file first, then either
 * copies in one go or creates a connection whose callbacks append to the file. Success, failure
 * and cancel all end in finish(), which closes the file, keeps or removes the folder, and calls
 * done once. Destroying an unfinished download removes the folder without calling done.
 */
#include "web/ArchiveDownload.h"

#include "platform/core/AppHome.h"
#include "web/WebLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

namespace tw {

namespace {

// The name the archive keeps: the last component of the URL's path, when
// it is a plain name.
QString fileNameOf(const QUrl &url)
{
    const QString name = QFileInfo(url.path()).fileName();
    // The name is appended to the private folder's path, so one that names a folder or nothing is
    // replaced. A URL path ending in a slash gives an empty name and so "archive.zip".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return QStringLiteral("archive.zip");
    return name;
}

} // namespace

ArchiveDownload::ArchiveDownload(const QUrl &url, Progress progress, Done done, qint64 maxBytes)
    : m_progress(std::move(progress)), m_done(std::move(done)), m_maxBytes(maxBytes)
{
    // Answers come from the event loop, never from inside the constructor.
    QTimer::singleShot(0, this, [this, url] {
        // cancel() may have been called before the event loop got here; nothing must be opened
        // then.
        if (m_finished)
            return;
        if (!openFile(fileNameOf(url)))
            return;
        if (url.isLocalFile()) {
            copyLocal(url.toLocalFile());
            return;
        }
        URLRequest request;
        request.url = url;
        request.timeoutMs = 60000;
        m_connection = std::make_unique<URLConnection>(request, this);
    });
}

ArchiveDownload::~ArchiveDownload()
{
    // The connection goes first because its callbacks write to the file that is closed next.
    m_connection.reset();
    if (!m_finished) {
        m_file.close();
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
    }
}

void ArchiveDownload::cancel()
{
    if (m_finished)
        return;
    if (m_connection)
        m_connection->cancel();
    finish({}, false);
}

bool ArchiveDownload::openFile(const QString &name)
{
    QTemporaryDir folder(AppHome::tmp() + QStringLiteral("/archive-XXXXXX"));
    // The folder must outlive this local object; from here on finish() or the destructor removes
    // it, or the caller owns it.
    folder.setAutoRemove(false);
    if (!folder.isValid()) {
        finish(QStringLiteral("no private folder for the download"), false);
        return false;
    }
    // Set before the file is opened, so that finish() can remove the folder when opening fails.
    m_folder = folder.path();
    m_file.setFileName(m_folder + QLatin1Char('/') + name);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        finish(m_file.errorString(), false);
        return false;
    }
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void ArchiveDownload::copyLocal(const QString &path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        finish(source.errorString(), false);
        return;
    }
    if (source.size() > m_maxBytes) {
        finish(QStringLiteral("the archive is larger than %1 MiB").arg(m_maxBytes >> 20), false);
        return;
    }
    m_expected = source.size();
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || m_file.write(chunk) != chunk.size()) {
            finish(m_file.errorString(), false);
            return;
        }
    }
    finish({}, true);
}

void ArchiveDownload::didReceiveResponse(URLConnection &, const URLResponse &response)
{
    if (response.statusCode < 200 || response.statusCode > 299) {
        m_connection->cancel();
        finish(QStringLiteral("the server answered %1").arg(response.statusCode), false);
        return;
    }
    bool known = false;
    const qint64 length = response.header("Content-Length").toLongLong(&known);
    // A missing or unreadable length becomes -1, which passes the test below; the running count in
    // didReceiveData() then enforces the limit alone.
    m_expected = known ? length : -1;
    if (m_expected > m_maxBytes) {
        m_connection->cancel();
        finish(QStringLiteral("the archive is larger than %1 MiB").arg(m_maxBytes >> 20), false);
    }
}

void ArchiveDownload::didReceiveData(URLConnection &, const QByteArray &data)
{
    // Counted before writing, so the piece that crosses the limit is not stored: with a limit of
    // 100, 90 received and 20 arriving, 110 ends the download.
    m_received += data.size();
    if (m_received > m_maxBytes) {
        m_connection->cancel();
        finish(QStringLiteral("the archive is larger than %1 MiB").arg(m_maxBytes >> 20), false);
        return;
    }
    if (m_file.write(data) != data.size()) {
        m_connection->cancel();
        finish(m_file.errorString(), false);
        return;
    }
    if (m_progress)
        m_progress(m_received, m_expected);
}

void ArchiveDownload::didFinishLoading(URLConnection &) { finish({}, true); }

void ArchiveDownload::didFailWithError(URLConnection &, const Error &error)
{
    finish(error.localizedDescription.isEmpty() ? error.description() : error.localizedDescription, false);
}

void ArchiveDownload::finish(const QString &error, bool keep)
{
    if (m_finished)
        return;
    // Set before done runs, so a cancel() from inside it, or a late callback, finds the download
    // already over.
    m_finished = true;
    m_file.close();
    Result result;
    if (keep) {
        result.path = m_file.fileName();
    } else {
        // The folder is still unnamed when the end comes before openFile() made it. QDir takes an
        // empty path for the working directory, which must not be removed.
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
        result.error = error;
        if (!error.isEmpty())
            qCInfo(lcWeb) << "archive download failed:" << error;
    }
    if (m_done)
        m_done(result);
}

} // namespace tw
