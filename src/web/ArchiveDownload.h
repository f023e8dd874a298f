#pragma once
// Fetches an archive the browser caught into a private file under the
// application's tmp/ folder, without blocking: progress as the bytes come,
// cancel at any time, and a cap (256 MiB) past which the download stops
// and fails. The file is the caller's once done() reports it; on failure or
// cancel it is removed. A file: URL is copied the same way (a saved file).
#include "platform/net/URLConnection.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace tw {

class ArchiveDownload : public QObject, public URLConnectionDelegate {
public:
    static constexpr qint64 kMaxBytes = qint64(256) << 20;

    struct Result {
        QString path; // the private copy; empty on failure or cancel
        QString error; // empty on success and on cancel
    };
    using Progress = std::function<void(qint64 received, qint64 expected)>; // expected -1 when unknown
    using Done = std::function<void(const Result &)>;

    // Starts at once; the answer comes on this thread's event loop. The
    // file keeps the last path component of the URL's path as its name.
    ArchiveDownload(const QUrl &url, Progress progress, Done done, qint64 maxBytes = kMaxBytes);
    ~ArchiveDownload() override;

    // Stops the download and removes its file; done() reports a cancel.
    void cancel();

    // The connection's answers.
    void didReceiveResponse(URLConnection &, const URLResponse &response) override;
    void didReceiveData(URLConnection &, const QByteArray &data) override;
    void didFinishLoading(URLConnection &) override;
    void didFailWithError(URLConnection &, const Error &error) override;

private:
    bool openFile(const QString &name);
    void copyLocal(const QString &path);
    void finish(const QString &error, bool keep);

    Progress m_progress;
    Done m_done;
    qint64 m_maxBytes;
    qint64 m_expected = -1;
    qint64 m_received = 0;
    QString m_folder;
    QFile m_file;
    std::unique_ptr<URLConnection> m_connection;
    bool m_finished = false;
};

} // namespace tw
