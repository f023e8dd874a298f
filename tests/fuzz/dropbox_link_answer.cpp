// The link answer of the storage service: the URL the service's page opens
// in the application ("db-<key>://1/connect?oauth_token=...&uid=..."), the
// input being everything after "db-<key>://". A session with a link pending
// takes it: whatever the URL, an answer of another scheme or version is not
// the session's, a session links at most the one user the answer names with
// a token and a secret, and the pending link ends with any answer of its
// own. The keyring is out of reach (no session bus), so a link is refused
// there, as without a Secret Service. The query reader alone sees the input
// too.
#include "FuzzSupport.h"
#include "dropbox/DBSession.h"
#include "dropbox/DropboxCategories.h"
#include "dropbox/DropboxSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {
std::unique_ptr<tw::DBSession> g_session;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir home;
    qputenv("TIDEWREN_HOME", home.path().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path().toUtf8() + "/no-bus");
    static QCoreApplication app(*argc, *argv);
    tw::DBSession::setURLOpener([](const QUrl &) {});
    g_session =
        std::make_unique<tw::DBSession>(tw::DropboxSettings::appKey(), QStringLiteral("app secret"), QStringLiteral("dropbox"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString rest = QString::fromUtf8(tw::fuzz::bytes(data, size));
    const tw::StringPairs pairs = tw::dictionaryWithQueryString(rest);
    tw::fuzz::check(pairs.size() <= tw::kMaxQueryPairs);
    for (const auto &[name, value] : pairs)
        tw::fuzz::check(!name.contains(u'&'));

    tw::DBSession &session = *g_session;
    session.link();
    tw::fuzz::check(session.isLinkPending());
    const bool ours = rest.startsWith(QLatin1String("1/"));
    tw::fuzz::check(session.handleOpenURL(session.appScheme() + QStringLiteral("://") + rest) == ours);
    tw::fuzz::check(session.userIds().size() <= 1);
    if (session.isLinked())
        session.unlinkAll();
    return 0;
}
