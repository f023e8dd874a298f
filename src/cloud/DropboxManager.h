#pragma once
// The one process-wide owner of the Dropbox session: it makes the session
// with the application's key and secret (settings, DropboxSettings.h) and
// installs it as the shared session, offers linking, unlinking and the
// linked state, and turns the service's refusal of a stored token into one
// notification on the main thread.
//
// After a 401 the manager posts "DropboxManagerAuthFailurNotification" once
// per refused request and retries nothing; the account stays linked until
// the user signs out.
//
// sharedManager() is safe from any thread; everything else is called on the
// main thread, except the session's delegate call, which may come from any.
#include "dropbox/DBSession.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tw {

// Posted by the application after the session took the link's return URL
// and is linked; no object, no user information.
inline const QString DropboxManagerAuthDidFinishedNotification = QStringLiteral("DropboxManagerAuthDidFinishedNotification");
// Posted on the main thread when the service refused the stored token; no
// object, no user information.
inline const QString DropboxManagerAuthFailurNotification = QStringLiteral("DropboxManagerAuthFailurNotification");

class DropboxManager : public DBSessionDelegate {
public:
    // Made on the first call, never destroyed.
    static DropboxManager &sharedManager();

    DropboxManager(const DropboxManager &) = delete;
    DropboxManager &operator=(const DropboxManager &) = delete;

    bool isLinked() const;
    // Starts linking when the shared session is not linked; nothing otherwise.
    void linkDropBox();
    // Forgets every user's credentials, in the session and in the settings.
    void unlinkAll();
    // Makes the process-wide session afresh from the settings, reporting to this manager.
    void makeSharedSession();

    void sessionDidReceiveAuthorizationFailure(DBSession &session, const QString &userId) override;

private:
    DropboxManager();
    ~DropboxManager() override = default;

    // Lives on the main thread: failures reported from other threads are
    // posted through it.
    std::unique_ptr<QObject> m_context;
};

} // namespace tw
