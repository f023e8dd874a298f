// The Evernote kind of the cloud download controller: the note is asked of
// the manager, and its content, as the service returns it, becomes the file.
#include "cloud/CloudDownloadController.h"

#include "cloud/EvernoteManager.h"
#include "evernote/EDAMRecords.h"
#include "webdav/DAVDownloadController.h"

#include <QSaveFile>

namespace tw {

namespace {

// Writes text as the whole file at path, or leaves the file as it was.
std::optional<Error> writeNoteFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return std::nullopt;
    Error error;
    error.domain = DAVDownloadController::fileErrorDomain();
    error.code = 512;
    error.localizedDescription = file.errorString();
    return error;
}

} // namespace

bool CloudDownloadController::startEvernote(const QString &guid, std::shared_ptr<EvernoteManager> evernoteManager)
{
    if (contentPath().isEmpty() || guid.isEmpty() || !evernoteManager) {
        m_dlType = kDownloadIdle;
        return false;
    }
    m_evernoteGuid = guid;
    m_evernoteManager = std::move(evernoteManager);
    // Answers of this manager only; the guid check in the handler leaves
    // those of its other requests alone.
    m_evernoteObserver = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kEvernoteGetNoteDidEnd),
        [this](const Notification &notification) { CDC_EvernoteManagerGetNoteDidEndNotification(notification); },
        m_evernoteManager.get());
    m_evernoteManager->getNoteRequest(guid);
    return true;
}

void CloudDownloadController::cancelEvernote()
{
    m_evernoteObserver.reset();
    m_evernoteManager.reset();
}

void CloudDownloadController::CDC_EvernoteManagerGetNoteDidEndNotification(const Notification &notification)
{
    const QVariantMap &info = notification.userInfo;
    if (info.value(QString::fromLatin1(kEvernoteNoteGuidKey)).toString() != m_evernoteGuid)
        return;
    cancelEvernote();
    if (const auto note = info.value(QString::fromLatin1(kEvernoteNoteKey)).value<std::shared_ptr<EDAMNote>>()) {
        if (const auto error = writeNoteFile(contentPath(), note->content()))
            queueFailure(*error);
        else
            queueFinish();
        return;
    }
    const QVariant code = info.value(QString::fromLatin1(kEvernoteErrorCodeKey));
    if (!code.isValid())
        return;
    Error error;
    error.domain = evernoteErrorDomain();
    error.code = code.toLongLong();
    queueFailure(error);
}

} // namespace tw
