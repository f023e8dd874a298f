#pragma once
// The file a download is written to: a private temporary file beside the
// destination, renamed over it only when the download completed, removed
// otherwise (also when dropped unfinished). The rename replaces the old file
// in one step, so readers see the old file or the whole new one. Unlike a
// settings file, a download is not synced to the disk before the rename:
// the bytes can be fetched again, and syncing 100 MB costs as much as a
// third of the transfer.
#include <QString>
#include <QTemporaryFile>

namespace tw {

class DownloadFile {
public:
    explicit DownloadFile(const QString &destination);
    ~DownloadFile();
    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;

    bool open();
    qint64 write(const QByteArray &data) { return m_file.write(data); }
    qint64 size() const { return m_file.size(); }
    // Closes the file and renames it over the destination; on failure the
    // temporary file is removed and the old destination kept.
    bool commit();
    void cancelWriting();
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

private:
    QString m_destination;
    QTemporaryFile m_file;
    QString m_error;
};

} // namespace tw
