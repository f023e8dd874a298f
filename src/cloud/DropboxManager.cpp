/*
 * Keeps one Dropbox session for the process and reports to the rest of the program through it. The
 * session is looked up again on each use, so one installed later by makeSharedSession is picked up
 * at once. Refused tokens come back through the delegate call and leave as a notification.
 */
#include "cloud/DropboxManager.h"

#include "dropbox/DropboxSettings.h"
#include "platform/core/NotificationCenter.h"

#include <QCoreApplication>

namespace tw {

DropboxManager &DropboxManager::sharedManager()
{
    // Never destroyed: the shared session keeps a plain pointer to it.
    static DropboxManager *const instance = new DropboxManager;
    return *instance;
}

DropboxManager::DropboxManager() : m_context(std::make_unique<QObject>())
{
    // A QObject belongs to the thread that made it, and the first sharedManager call may come from
    // another one.
    if (QCoreApplication::instance())
        m_context->moveToThread(QCoreApplication::instance()->thread());
    makeSharedSession();
}

void DropboxManager::makeSharedSession()
{
    auto session =
        std::make_shared<DBSession>(DropboxSettings::appKey(), DropboxSettings::appSecret(), QString::fromLatin1(kDBRootDropbox));
    // Set before the session is shared, so no user of it finds it without a delegate.
    session->setDelegate(this);
    DBSession::setSharedSession(std::move(session));
}

bool DropboxManager::isLinked() const
{
    const auto session = DBSession::sharedSession();
    return session && session->isLinked();
}

void DropboxManager::linkDropBox()
{
    const auto session = DBSession::sharedSession();
    if (session && !session->isLinked())
        session->link();
}

void DropboxManager::unlinkAll()
{
    if (const auto session = DBSession::sharedSession())
        session->unlinkAll();
}

void DropboxManager::sessionDidReceiveAuthorizationFailure(DBSession &, const QString &)
{
    dispatchToMain(m_context.get(), [] { NotificationCenter::defaultCenter().post(DropboxManagerAuthFailurNotification); });
}

} // namespace tw
