// The Evernote kind of the cloud download controller.
#include "cloud/CloudDownloadController.h"

namespace tw {

bool CloudDownloadController::startEvernote(const QString &, std::shared_ptr<EvernoteManager>)
{
    m_dlType = kDownloadIdle;
    return false;
}

void CloudDownloadController::cancelEvernote()
{
    m_evernoteObserver.reset();
    m_evernoteManager.reset();
}

void CloudDownloadController::CDC_EvernoteManagerGetNoteDidEndNotification(const Notification &) {}

} // namespace tw
