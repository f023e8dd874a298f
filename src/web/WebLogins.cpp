/*
 * Picks the reply to each login request and learns from what follows whether the server took it.
 * challenged() remembers the login it hands out as the last answer; a further request for the same
 * key counts as a refusal, while pageLoaded() files that answer under the logins taken. The maps
 * share one key per server and realm.
 */
#include "web/WebLogins.h"

#include "platform/keychain/KeyChainUtility.h"
#include "web/WebLogging.h"

namespace tw {

namespace {

// The keychain keeps the user name and the password as one secret; a user
// name typed in one line holds no line break.
constexpr QChar kSeparator = QLatin1Char('\n');

} // namespace

QString WebLogins::keyOf(const QUrl &url, const QString &realm)
{
    // A user name inside the address is dropped too, so it does not split one server into several
    // keys.
    const QUrl server = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    return QStringLiteral("Web Login %1 %2").arg(server.toString(QUrl::FullyEncoded), realm);
}

std::optional<SiteLogin> WebLogins::stored(const QUrl &url, const QString &realm)
{
    const QString secret = KeyChainUtility::password(keyOf(url, realm));
    // The first break is the separator, so a password may itself hold line breaks. A secret
    // without a break yields no login.
    const qsizetype split = secret.indexOf(kSeparator);
    if (split < 0)
        return std::nullopt;
    return SiteLogin{secret.left(split), secret.mid(split + 1)};
}

std::optional<SiteLogin> WebLogins::login(const QUrl &url, const QString &realm) const
{
    if (const auto taken = m_taken.find(keyOf(url, realm)); taken != m_taken.end())
        return taken->second;
    return stored(url, realm);
}

WebLogins::Decision WebLogins::challenged(const QUrl &url, const QString &realm)
{
    const QString key = keyOf(url, realm);
    int &answers = m_answers[key];
    m_lastKey.clear();
    m_lastLogin.reset();
    m_lastTyped = false;
    if (answers >= kMaxAnswers) {
        qCInfo(lcWeb) << "login refused" << kMaxAnswers << "times; no more answers for" << url.host() << realm;
        // A login still waiting would otherwise answer the first request after startOver().
        m_typed.erase(key);
        return {Next::GiveUp, {}};
    }
    std::optional<SiteLogin> login;
    if (auto typed = m_typed.find(key); typed != m_typed.end()) {
        login = typed->second;
        m_lastTyped = true;
        // A typed login is used once; after a refusal the person has to type again.
        m_typed.erase(typed);
    } else if (answers == 0) {
        // The kept login is tried only as the first answer. If refused, the count is 1 and the
        // person is asked.
        login = this->login(url, realm);
    }
    if (!login)
        return {Next::Ask, {}};
    ++answers;
    m_lastKey = key;
    m_lastLogin = login;
    return {Next::Answer, *login};
}

void WebLogins::typed(const QUrl &url, const QString &realm, const SiteLogin &login) { m_typed[keyOf(url, realm)] = login; }

void WebLogins::startOver()
{
    m_answers.clear();
    m_typed.clear();
}

void WebLogins::pageLoaded()
{
    if (m_lastKey.isEmpty())
        return;
    m_answers.erase(m_lastKey);
    m_taken[m_lastKey] = *m_lastLogin;
    // Only a typed login is written; one that came from memory or the keychain is not added again.
    if (m_lastTyped && !KeyChainUtility::appendPassword(m_lastLogin->user + kSeparator + m_lastLogin->password, m_lastKey))
        qCInfo(lcWeb) << "no keychain: the login is kept until the browser closes";
    m_lastKey.clear();
    m_lastLogin.reset();
    m_lastTyped = false;
}

} // namespace tw
