#pragma once
// The browser's answers to servers that ask for a login (Basic, Digest),
// per server (scheme, host, port) and realm. A login the person typed is
// sent at the server's next request for it; one the keychain keeps for the
// server and realm is sent first, before the person is asked. Every answer
// counts until the server takes one: after three refused answers the server
// and realm get no more answers and the person is no longer asked. A login
// the server took is kept in the keychain (never in the settings), and in
// memory for as long as the browser lives; the count starts again.
#include <QString>
#include <QUrl>

#include <map>
#include <optional>

namespace tw {

struct SiteLogin {
    QString user;
    QString password;
};

class WebLogins {
public:
    static constexpr int kMaxAnswers = 3;

    enum class Next { Answer, Ask, GiveUp };
    struct Decision {
        Next next = Next::Ask;
        SiteLogin login; // with Answer
    };

    // What to do with the server's request for a login at url in realm.
    Decision challenged(const QUrl &url, const QString &realm);
    // The person typed a login for the server and realm: it answers the next request.
    void typed(const QUrl &url, const QString &realm, const SiteLogin &login);
    // A page loaded after the last answer, with no further request: the
    // server took that answer.
    void pageLoaded();

    // The person asked for a page again: every server and realm may be answered anew.
    void startOver();

    // The login the server and realm took in this browser, else the keychain's.
    std::optional<SiteLogin> login(const QUrl &url, const QString &realm) const;
    // The keychain's login for the server and realm.
    static std::optional<SiteLogin> stored(const QUrl &url, const QString &realm);

private:
    static QString keyOf(const QUrl &url, const QString &realm);

    std::map<QString, int> m_answers; // refused-or-pending answers per key
    std::map<QString, SiteLogin> m_typed; // waiting for the next request
    std::map<QString, SiteLogin> m_taken; // the logins servers took
    QString m_lastKey; // the key of the last answer, until it is taken
    std::optional<SiteLogin> m_lastLogin; // that answer
    bool m_lastTyped = false; // whether the person typed it
};

} // namespace tw
