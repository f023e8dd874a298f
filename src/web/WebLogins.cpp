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
    const QUrl server = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    return QStringLiteral("Web Login %1 %2").arg(server.toString(QUrl::FullyEncoded), realm);
}

std::optional<SiteLogin> WebLogins::stored(const QUrl &url, const QString &realm)
{
    const QString secret = KeyChainUtility::password(keyOf(url, realm));
    const qsizetype split = secret.indexOf(kSeparator);
    if (split < 0)
        return std::nullopt;
    return SiteLogin{secret.left(split), secret.mid(split + 1)};
}

WebLogins::Decision WebLogins::challenged(const QUrl &url, const QString &realm)
{
    const QString key = keyOf(url, realm);
    int &answers = m_answers[key];
    m_lastKey.clear();
    m_lastTyped.reset();
    if (answers >= kMaxAnswers) {
        qCInfo(lcWeb) << "login refused" << kMaxAnswers << "times; no more answers for" << url.host() << realm;
        m_typed.erase(key);
        return {Next::GiveUp, {}};
    }
    std::optional<SiteLogin> login;
    if (auto typed = m_typed.find(key); typed != m_typed.end()) {
        login = typed->second;
        m_lastTyped = typed->second;
        m_typed.erase(typed);
    } else if (answers == 0) {
        login = stored(url, realm);
    }
    if (!login)
        return {Next::Ask, {}};
    ++answers;
    m_lastKey = key;
    return {Next::Answer, *login};
}

void WebLogins::typed(const QUrl &url, const QString &realm, const SiteLogin &login)
{
    m_typed[keyOf(url, realm)] = login;
}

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
    if (m_lastTyped && !KeyChainUtility::appendPassword(m_lastTyped->user + kSeparator + m_lastTyped->password, m_lastKey))
        qCInfo(lcWeb) << "no keychain: the login is not kept";
    m_lastKey.clear();
    m_lastTyped.reset();
}

} // namespace tw
