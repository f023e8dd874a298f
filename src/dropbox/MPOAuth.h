#pragma once
// OAuth 1.0 building blocks: request parameters with their escaping and
// ordering, the credential store of one user, the PLAINTEXT and HMAC-SHA1
// signatures, and the request that turns a URL, a method and parameters into
// a signed HTTP request. Misuse (an unsupported signature or HTTP method)
// throws MPOAuthException.
#include "dropbox/DropboxCategories.h"
#include "platform/keychain/KeyChainUtility.h"
#include "platform/net/URLConnection.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tw {

struct MPOAuthException : std::runtime_error {
    MPOAuthException(QString name, QString reason)
        : std::runtime_error((name + QStringLiteral(": ") + reason).toStdString()), name(std::move(name)),
          reason(std::move(reason))
    {
    }
    QString name;
    QString reason;
};

// Credential names.
inline const QString kMPOAuthCredentialConsumerKey = QStringLiteral("kMPOAuthCredentialConsumerKey");
inline const QString kMPOAuthCredentialConsumerSecret = QStringLiteral("kMPOAuthCredentialConsumerSecret");
inline const QString kMPOAuthCredentialUsername = QStringLiteral("kMPOAuthCredentialUsername");
inline const QString kMPOAuthCredentialPassword = QStringLiteral("kMPOAuthCredentialPassword");
inline const QString kMPOAuthCredentialRequestToken = QStringLiteral("kMPOAuthCredentialRequestToken");
inline const QString kMPOAuthCredentialRequestTokenSecret = QStringLiteral("kMPOAuthCredentialRequestTokenSecret");
inline const QString kMPOAuthCredentialAccessToken = QStringLiteral("kMPOAuthCredentialAccessToken");
inline const QString kMPOAuthCredentialAccessTokenSecret = QStringLiteral("kMPOAuthCredentialAccessTokenSecret");
inline const QString kMPOAuthCredentialSessionHandle = QStringLiteral("kMPOAuthCredentialSessionHandle");
inline const QString kMPOAuthSignatureMethod = QStringLiteral("kMPOAuthSignatureMethod");

class MPURLRequestParameter {
public:
    MPURLRequestParameter() = default;
    MPURLRequestParameter(QString name, QString value) : name(std::move(name)), value(std::move(value)) {}

    QString name;
    QString value; // null when absent

    // "name=value", both escaped; "name=" without a value.
    QString URLEncodedParameterString() const;
    // By name, then by value, each by plain case-sensitive comparison.
    bool operator<(const MPURLRequestParameter &other) const;
    bool operator==(const MPURLRequestParameter &other) const { return name == other.name && value == other.value; }

    // Query text: the text up to the next "=" is a name (taken as it stands),
    // the text up to the next "&" its value (unescaped as UTF-8; empty gives
    // no value). At most kMaxQueryPairs pairs are read.
    static std::vector<MPURLRequestParameter> parametersFromString(const QString &query);
    static StringPairs parameterDictionaryFromString(const QString &query); // the last value of a name wins
    static std::vector<MPURLRequestParameter> parametersFromDictionary(const StringPairs &dictionary);
    static QString parameterStringForParameters(const std::vector<MPURLRequestParameter> &parameters);
    static QString parameterStringForDictionary(const StringPairs &dictionary);
};

class MPOAuthURLRequest;

class MPOAuthCredentialConcreteStore {
public:
    explicit MPOAuthCredentialConcreteStore(const QHash<QString, QString> &credentials, const QUrl &baseURL = {},
                                            const QUrl &authenticationURL = {});

    QString credentialNamed(const QString &name) const { return m_store.value(name); }
    QString consumerKey() const { return credentialNamed(kMPOAuthCredentialConsumerKey); }
    QString consumerSecret() const { return credentialNamed(kMPOAuthCredentialConsumerSecret); }
    QString username() const { return credentialNamed(kMPOAuthCredentialUsername); }
    QString password() const { return credentialNamed(kMPOAuthCredentialPassword); }
    QString requestToken() const { return credentialNamed(kMPOAuthCredentialRequestToken); }
    QString requestTokenSecret() const { return credentialNamed(kMPOAuthCredentialRequestTokenSecret); }
    QString accessToken() const { return credentialNamed(kMPOAuthCredentialAccessToken); }
    QString accessTokenSecret() const { return credentialNamed(kMPOAuthCredentialAccessTokenSecret); }
    QString sessionHandle() const { return credentialNamed(kMPOAuthCredentialSessionHandle); }
    QString signatureMethod() const { return credentialNamed(kMPOAuthSignatureMethod); }
    void setSignatureMethod(const QString &method) { m_store.insert(kMPOAuthSignatureMethod, method); }

    // A present token is kept in the store only; a null one removes the
    // credential and its keychain item.
    void setRequestToken(const QString &v) { setToken(kMPOAuthCredentialRequestToken, v); }
    void setRequestTokenSecret(const QString &v) { setToken(kMPOAuthCredentialRequestTokenSecret, v); }
    void setAccessToken(const QString &v) { setToken(kMPOAuthCredentialAccessToken, v); }
    void setAccessTokenSecret(const QString &v) { setToken(kMPOAuthCredentialAccessTokenSecret, v); }
    void setSessionHandle(const QString &v) { setToken(kMPOAuthCredentialSessionHandle, v); }
    // These two also add or update, and delete, the credential's keychain item.
    void setCredential(const QString &value, const QString &name);
    void removeCredentialNamed(const QString &name);
    void discardOAuthCredentials();

    // A credential's keychain item: an Internet password of the
    // authentication host and the base host, account = the credential's
    // name, type "oaut". A store without URLs never touches the keychain.
    bool addToKeychainUsingName(const QString &name, const QString &value) const;
    // The value, or null; with `item`, the matched item's attributes too.
    QString findValueFromKeychainUsingName(const QString &name, KeyChainInternetItem *item = nullptr) const;
    bool removeValueFromKeychainUsingName(const QString &name) const;

    QUrl baseURL() const { return m_baseURL; }
    QUrl authenticationURL() const { return m_authenticationURL; }

    QString tokenSecret() const;
    QString signingKey() const;
    QString timestamp() const; // whole seconds since 1970, 64-bit
    // The clock used for timestamps (the system clock unless set).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    MPURLRequestParameter oauthConsumerKeyParameter() const;
    std::optional<MPURLRequestParameter> oauthTokenParameter() const;
    MPURLRequestParameter oauthSignatureMethodParameter() const;
    MPURLRequestParameter oauthTimestampParameter() const;
    MPURLRequestParameter oauthNonceParameter() const; // a new upper-case UUID
    MPURLRequestParameter oauthVersionParameter() const;
    std::vector<MPURLRequestParameter> oauthParameters() const; // five, or six with a token

private:
    void setToken(const QString &name, const QString &value);
    std::optional<KeyChainInternetItem> keychainItem(const QString &name) const;

    QHash<QString, QString> m_store;
    QUrl m_baseURL;
    QUrl m_authenticationURL;
    std::function<QDateTime()> m_clock;
};

namespace MPOAuthSignatureParameter {
inline const QString kName = QStringLiteral("oauth_signature");
// "METHOD&escaped URL&escaped parameters".
QString signatureBaseString(const QString &parameterString, const MPOAuthURLRequest &request);
QString HMAC_SHA1SignatureForText(const QString &text, const QString &secret);
// The signature parameter for "HMAC-SHA1" or "PLAINTEXT"; throws "Unsupported Signature Method" otherwise.
MPURLRequestParameter make(const QString &text, const QString &secret, const MPOAuthURLRequest &request, const QString &method);
} // namespace MPOAuthSignatureParameter

// The URL's text; with no path and no query, followed by "/".
QString absoluteNormalizedString(const QUrl &url);
// True when the URL's host matches the domain by the odd rules of the token exchange.
bool domainMatches(const QUrl &url, const QString &domain);

class MPOAuthURLRequest {
public:
    MPOAuthURLRequest(const QUrl &url, std::vector<MPURLRequestParameter> parameters = {});
    // Takes a ready request apart: the URL without query, the query's parameters, the method.
    explicit MPOAuthURLRequest(const URLRequest &request);

    const QUrl &url() const { return m_url; }
    const QString &HTTPMethod() const { return m_method; }
    void setHTTPMethod(const QString &method) { m_method = method; }
    const std::vector<MPURLRequestParameter> &parameters() const { return m_parameters; }
    void addParameters(const std::vector<MPURLRequestParameter> &parameters);

    // Sorts the parameters, signs them and builds the request: GET puts them
    // in the query, POST in a form body. Throws "UnhandledHTTPMethodException"
    // for other methods.
    URLRequest urlRequestSignedWithSecret(const QString &secret, const QString &method);

private:
    QUrl m_url;
    QString m_method = QStringLiteral("GET");
    std::vector<MPURLRequestParameter> m_parameters;
};

} // namespace tw
