#pragma once
// The provider's account-password sign-in ("ClientLogin"), a retired
// protocol kept for the service's password path: a form POST of the e-mail
// address and password, answered with "key=value" lines of which "Auth" is
// the token. The fetcher is returned unstarted; its credential is bound to
// the sign-in host.
#include "gdata/GTMHTTPFetcher.h"

#include <QList>
#include <QPair>

namespace tw {

// Escapes everything but ALPHA DIGIT - . _ ~ (so "&", "=", "+" and blanks
// cannot change the form) over UTF-8.
QString percentEscapedFormValue(const QString &value);

class GDataAuthenticationFetcher {
public:
    static constexpr const char *kSignInHostKey = "GDataSignInHost";
    using Parameters = QList<QPair<QString, QString>>;

    // The default sign-in host: the setting, else the provider's.
    static QString defaultSignInDomain();

    // Null when the user name or the password is empty. An empty domain is
    // the default; one beginning "localhost:" is spoken over http.
    static std::shared_ptr<GTMHTTPFetcher> authTokenFetcherWithUsername(const QString &username, const QString &password,
                                                                        const QString &service, const QString &source,
                                                                        const QString &signInDomain, const QString &accountType,
                                                                        const Parameters &additionalParameters = {},
                                                                        const HTTPHeaders &customHeaders = {});
};

} // namespace tw
