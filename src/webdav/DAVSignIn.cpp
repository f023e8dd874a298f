/*
 * Decides which credentials a request may send and when the user is asked for others. A
 * connection's challenge comes to answer, which supplies a credential or records the refusal; once
 * that connection has failed, askAfterFailure turns the recorded refusal into a prompt, and its
 * retry leads to a new connection that asks answer again. The caller runs reset before a new
 * request and succeeded after a good one, because m_refused, m_typed and m_typedAnswered carry
 * over between these calls.
 */
#include "webdav/DAVSignIn.h"

#include "webdav/WebDAVLogging.h"

#include <QNetworkReply>
#include <QPointer>

namespace tw {

DAVSignIn::DAVSignIn() : m_context(std::make_unique<QObject>()) {}

void DAVSignIn::reset()
{
    m_refused.reset();
    m_typed.reset();
    m_typedAnswered = false;
    // Destroying the old object clears the QPointer held by a waiting prompt callback, so a late
    // answer cannot touch the new request.
    m_context = std::make_unique<QObject>();
}

std::optional<URLCredential> DAVSignIn::answer(const URLAuthenticationChallenge &challenge)
{
    if (challenge.previousFailureCount == 0) {
        if (m_typed && m_typed->isForURL(challenge.url)) {
            m_typedAnswered = true;
            return m_typed;
        }
        // Once something has been typed, the stored password is no longer tried. A wrong stored
        // password is sent at failure count 0, comes back with count 1, and ends in the refusal
        // below.
        if (!m_typed && m_account) {
            if (auto stored = m_account->credentialFor(challenge))
                return stored;
        }
    }
    m_refused = challenge;
    return std::nullopt;
}

bool DAVSignIn::askAfterFailure(const Error &failure, std::function<void(bool typed)> retry)
{
    const bool refusedChallenge =
        failure.domain == URLConnection::errorDomain() && failure.code == QNetworkReply::AuthenticationRequiredError;
    if (!refusedChallenge || !m_refused || !m_prompt)
        return false;
    const URLAuthenticationChallenge challenge = *m_refused;
    m_refused.reset();
    m_typed.reset();
    m_typedAnswered = false;
    const QPointer<QObject> alive = m_context.get();
    // The account's name is offered only to its own server; for another host the prompt starts
    // with an empty name.
    const QString userName = m_account && m_account->isOwnServer(challenge.url) ? m_account->userName() : QString();
    m_prompt(challenge, userName, [this, alive, challenge, retry](std::optional<URLCredential> typed) {
        if (!alive)
            return;
        if (typed) {
            typed->host = challenge.url.host();
            typed->port = challenge.url.port(challenge.url.scheme() == QLatin1String("https") ? 443 : 80);
            // Must be in place before retry runs, since the new connection takes its credential
            // from here through answer.
            m_typed = typed;
        }
        retry(typed.has_value());
    });
    return true;
}

void DAVSignIn::succeeded()
{
    // Without m_typedAnswered, a typed sign-in that was never sent could be stored as accepted.
    if (!m_typedAnswered || !m_typed || !m_account)
        return;
    const QUrl server(m_account->serverURL());
    if (!m_typed->isForURL(server))
        return;
    QString user = m_typed->user;
    const int type = m_account->strageType();
    if (type == NetworkStrageSupportModel::iDisk || type == NetworkStrageSupportModel::iDiskPublic)
        user = NetworkStrageSupportModel::convertMobileMeUserName(user);
    if (!m_account->updateUserName(user, m_typed->password))
        qCWarning(lcWebDAV) << "the accepted sign-in for" << server.host() << "could not be stored";
    m_typedAnswered = false;
}

Error DAVSignIn::cancelled()
{
    Error error;
    error.domain = URLConnection::errorDomain();
    error.code = QNetworkReply::OperationCanceledError;
    error.localizedDescription = QStringLiteral("The sign-in was cancelled.");
    return error;
}

Error DAVSignIn::naming(const Error &failure, const QUrl &url)
{
    Error named = failure;
    const QString what = failure.localizedDescription.isEmpty() ? failure.description() : failure.localizedDescription;
    // Both values go into one arg call, so a "%1" inside the host or message is not replaced in
    // turn. Domain and code stay as they were.
    named.localizedDescription = QStringLiteral("%1: %2").arg(url.host(), what);
    return named;
}

} // namespace tw
