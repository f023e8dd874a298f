/*
 * Holds a user's OAuth credentials and turns parameters into signed requests. A caller adds the
 * store's oauthParameters() to an MPOAuthURLRequest, then passes signingKey() and
 * signatureMethod() to urlRequestSignedWithSecret(), which sorts, joins and signs the parameters
 * and puts them in a query or a form body. The token parameter and the signing key both follow the
 * tokens held at that moment, so both must be taken with no token change in between. Credential
 * changes reach the keychain only in a store that was given both URLs.
 */
#include "dropbox/MPOAuth.h"

#include "dropbox/DBBase64.h"
#include "dropbox/MPURLEscaping.h"

#include <QMessageAuthenticationCode>
#include <QUuid>

#include <algorithm>

namespace tw {

// ---- parameters

QString MPURLRequestParameter::URLEncodedParameterString() const
{
    return stringByAddingURIPercentEscapes(name) + u'=' + (value.isNull() ? QString() : stringByAddingURIPercentEscapes(value));
}

// The value decides between equal names, so repeated parameters get a fixed order too. The
// comparison is by text, not by number: "a=10" sorts before "a=2".
bool MPURLRequestParameter::operator<(const MPURLRequestParameter &other) const
{
    const int byName = QString::compare(name, other.name, Qt::CaseSensitive);
    if (byName != 0)
        return byName < 0;
    return QString::compare(value, other.value, Qt::CaseSensitive) < 0;
}

// Walks the text with one index, first to the next "=" and then to the next "&". "a=1&b" gives a
// with "1", then b without a value. As a name runs up to the next "=", "a&b=2" gives one parameter
// named "a&b", where dictionaryWithQueryString() would skip "a" and return b.
std::vector<MPURLRequestParameter> MPURLRequestParameter::parametersFromString(const QString &query)
{
    std::vector<MPURLRequestParameter> parameters;
    qsizetype at = 0;
    while (at < query.size() && int(parameters.size()) < kMaxQueryPairs) {
        qsizetype eq = query.indexOf(u'=', at);
        if (eq < 0)
            eq = query.size();
        const QString name = query.mid(at, eq - at);
        at = eq + 1;
        qsizetype amp = query.indexOf(u'&', at);
        if (amp < 0)
            amp = query.size();
        // When no "=" was left, the index is already past the end, and the value stays null.
        const QString raw = at < query.size() ? query.mid(at, amp - at) : QString();
        at = amp + 1;
        parameters.emplace_back(name, raw.isEmpty() ? QString() : percentUnescape(raw));
    }
    return parameters;
}

StringPairs MPURLRequestParameter::parameterDictionaryFromString(const QString &query)
{
    StringPairs pairs;
    for (const MPURLRequestParameter &p : parametersFromString(query)) {
        // Replacing in place keeps the position of a name's first appearance while its last value
        // wins.
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto &pair) { return pair.first == p.name; });
        if (it != pairs.end())
            it->second = p.value;
        else
            pairs.append({p.name, p.value});
    }
    return pairs;
}

std::vector<MPURLRequestParameter> MPURLRequestParameter::parametersFromDictionary(const StringPairs &dictionary)
{
    std::vector<MPURLRequestParameter> parameters;
    for (const auto &pair : dictionary)
        parameters.emplace_back(pair.first, pair.second);
    return parameters;
}

QString MPURLRequestParameter::parameterStringForParameters(const std::vector<MPURLRequestParameter> &parameters)
{
    QStringList parts;
    parts.reserve(qsizetype(parameters.size()));
    for (const MPURLRequestParameter &p : parameters)
        parts << p.URLEncodedParameterString();
    return parts.join(u'&');
}

QString MPURLRequestParameter::parameterStringForDictionary(const StringPairs &dictionary)
{
    return parameterStringForParameters(parametersFromDictionary(dictionary));
}

// ---- credential store

MPOAuthCredentialConcreteStore::MPOAuthCredentialConcreteStore(const QHash<QString, QString> &credentials, const QUrl &baseURL,
                                                               const QUrl &authenticationURL)
    : m_store(credentials), m_baseURL(baseURL), m_authenticationURL(authenticationURL)
{
}

// Null and empty differ here: an empty but non-null value is stored, a null one deletes. Passing
// {} to the token setters therefore means removal, and so does passing a secret that a reply did
// not contain.
void MPOAuthCredentialConcreteStore::setToken(const QString &name, const QString &value)
{
    if (value.isNull())
        removeCredentialNamed(name);
    else
        m_store.insert(name, value);
}

// Unlike setToken(), this writes through to the keychain. The store takes the value whatever the
// keychain call returns.
void MPOAuthCredentialConcreteStore::setCredential(const QString &value, const QString &name)
{
    m_store.insert(name, value);
    addToKeychainUsingName(name, value);
}

void MPOAuthCredentialConcreteStore::removeCredentialNamed(const QString &name)
{
    m_store.remove(name);
    removeValueFromKeychainUsingName(name);
}

// The one place that decides whether the keychain takes part. Adding, finding and removing all
// give up when this returns nothing, which happens as soon as either URL is empty.
std::optional<KeyChainInternetItem> MPOAuthCredentialConcreteStore::keychainItem(const QString &name) const
{
    if (m_baseURL.isEmpty() || m_authenticationURL.isEmpty())
        return std::nullopt;
    return KeyChainInternetItem{m_authenticationURL.host(), m_baseURL.host(), name, QStringLiteral("oaut")};
}

bool MPOAuthCredentialConcreteStore::addToKeychainUsingName(const QString &name, const QString &value) const
{
    const auto item = keychainItem(name);
    return item && KeyChainUtility::appendPassword(value, *item);
}

// The caller's item is written only when a value was found; otherwise it keeps its former
// contents.
QString MPOAuthCredentialConcreteStore::findValueFromKeychainUsingName(const QString &name, KeyChainInternetItem *found) const
{
    const auto item = keychainItem(name);
    if (!item)
        return {};
    QString value = KeyChainUtility::password(*item);
    if (found && !value.isNull())
        *found = *item;
    return value;
}

bool MPOAuthCredentialConcreteStore::removeValueFromKeychainUsingName(const QString &name) const
{
    const auto item = keychainItem(name);
    return item && KeyChainUtility::removeFromKeyChain(*item);
}

// Each {} is a null string, so the keychain items go as well. The consumer key and secret stay,
// and a new token exchange can start from them.
void MPOAuthCredentialConcreteStore::discardOAuthCredentials()
{
    setRequestToken({});
    setRequestTokenSecret({});
    setAccessToken({});
    setAccessTokenSecret({});
    setSessionHandle({});
}

// Must choose in the same order as oauthTokenParameter(), access token before request token.
// Otherwise a request would name one token and be signed with the secret of the other.
QString MPOAuthCredentialConcreteStore::tokenSecret() const
{
    if (!accessToken().isEmpty())
        return accessTokenSecret();
    if (!requestToken().isEmpty())
        return requestTokenSecret();
    return QStringLiteral("");
}

// The "&" stays even when there is no token secret: before the first token the key is the escaped
// consumer secret followed by "&".
QString MPOAuthCredentialConcreteStore::signingKey() const
{
    return stringByAddingURIPercentEscapes(consumerSecret()) + u'&' + stringByAddingURIPercentEscapes(tokenSecret());
}

// Without a clock set by setClock(), the system's UTC time is used.
QString MPOAuthCredentialConcreteStore::timestamp() const
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    return QString::number(now.toSecsSinceEpoch());
}

MPURLRequestParameter MPOAuthCredentialConcreteStore::oauthConsumerKeyParameter() const
{
    return {QStringLiteral("oauth_consumer_key"), consumerKey()};
}

std::optional<MPURLRequestParameter> MPOAuthCredentialConcreteStore::oauthTokenParameter() const
{
    const QString token = !accessToken().isEmpty() ? accessToken() : requestToken();
    if (token.isEmpty())
        return std::nullopt;
    return MPURLRequestParameter(QStringLiteral("oauth_token"), token);
}

MPURLRequestParameter MPOAuthCredentialConcreteStore::oauthSignatureMethodParameter() const
{
    return {QStringLiteral("oauth_signature_method"), signatureMethod()};
}

MPURLRequestParameter MPOAuthCredentialConcreteStore::oauthTimestampParameter() const
{
    return {QStringLiteral("oauth_timestamp"), timestamp()};
}

// Each call makes a new value, so the parameter that is signed must be the one that is sent;
// calling again for the same request would give another nonce.
MPURLRequestParameter MPOAuthCredentialConcreteStore::oauthNonceParameter() const
{
    return {QStringLiteral("oauth_nonce"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
}

// A credential stored as "versionParameter" overrides the default "1.0".
MPURLRequestParameter MPOAuthCredentialConcreteStore::oauthVersionParameter() const
{
    const QString ready = credentialNamed(QStringLiteral("versionParameter"));
    if (!ready.isEmpty())
        return {QStringLiteral("oauth_version"), ready};
    return {QStringLiteral("oauth_version"), QStringLiteral("1.0")};
}

// The order here does not matter for the signature, as the request sorts all parameters before
// signing. The token is left out altogether while the store has none, rather than sent empty.
std::vector<MPURLRequestParameter> MPOAuthCredentialConcreteStore::oauthParameters() const
{
    std::vector<MPURLRequestParameter> parameters;
    parameters.reserve(6);
    parameters.push_back(oauthConsumerKeyParameter());
    if (auto token = oauthTokenParameter())
        parameters.push_back(*token);
    parameters.push_back(oauthSignatureMethodParameter());
    parameters.push_back(oauthTimestampParameter());
    parameters.push_back(oauthNonceParameter());
    parameters.push_back(oauthVersionParameter());
    return parameters;
}

// ---- signatures

QString absoluteNormalizedString(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    if (url.path().isEmpty() && url.query().isEmpty())
        return text + u'/';
    return text;
}

// Used to pick the configuration entry for an authentication URL. An IP address has to equal the
// domain text exactly, since its parts are not nested like host names.
bool domainMatches(const QUrl &url, const QString &domain)
{
    const QString host = url.host();
    if (isIPAddress(host))
        return host == domain;
    if (host.size() > domain.size()) {
        const qsizetype at = host.indexOf(domain);
        return at >= 0 && at == host.size() - domain.size();
    }
    // Lets a domain written with a leading dot match the bare host: ".example.com" has 12
    // characters, "example.com" has 11, and the text after the first character is compared without
    // regard to case.
    if (domain.size() == host.size() + 1)
        return domain.mid(1).compare(host, Qt::CaseInsensitive) == 0;
    return false;
}

// The parameter string arrives sorted and with its names and values escaped, and is escaped once
// more as a whole. That way its own "&" and "=" cannot be confused with the two "&" that separate
// the three parts.
QString MPOAuthSignatureParameter::signatureBaseString(const QString &parameterString, const MPOAuthURLRequest &request)
{
    return request.HTTPMethod() + u'&' + stringByAddingURIPercentEscapes(absoluteNormalizedString(request.url())) + u'&' +
        stringByAddingURIPercentEscapes(parameterString);
}

// The key is the finished signing key, already escaped and joined by signingKey(). The digest is
// 20 raw bytes and is turned into text before it can become a parameter value.
QString MPOAuthSignatureParameter::HMAC_SHA1SignatureForText(const QString &text, const QString &secret)
{
    const QByteArray digest = QMessageAuthenticationCode::hash(text.toUtf8(), secret.toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(dbBase64Encode(digest));
}

MPURLRequestParameter MPOAuthSignatureParameter::make(const QString &text, const QString &secret,
                                                      const MPOAuthURLRequest &request, const QString &method)
{
    if (method == QLatin1String("HMAC-SHA1"))
        return {kName, HMAC_SHA1SignatureForText(signatureBaseString(text, request), secret)};
    // PLAINTEXT sends the signing key itself as the signature; the text and the request play no
    // part in it.
    if (method == QLatin1String("PLAINTEXT"))
        return {kName, secret};
    throw MPOAuthException(
        QStringLiteral("Unsupported Signature Method"),
        QStringLiteral("The signature method \"%1\" is not currently support by MPOAuthConnection").arg(method));
}

// ---- request

MPOAuthURLRequest::MPOAuthURLRequest(const QUrl &url, std::vector<MPURLRequestParameter> parameters)
    : m_url(url), m_parameters(std::move(parameters))
{
    if (m_parameters.empty())
        m_parameters.reserve(10);
}

// The query is read in its encoded form so that an escaped "&" inside a value (%26) is not taken
// for a separator; parametersFromString() unescapes each value after splitting.
MPOAuthURLRequest::MPOAuthURLRequest(const URLRequest &request)
    : m_url(request.url.adjusted(QUrl::RemoveQuery)), m_method(QString::fromLatin1(request.httpMethod)),
      m_parameters(MPURLRequestParameter::parametersFromString(request.url.query(QUrl::FullyEncoded)))
{
}

void MPOAuthURLRequest::addParameters(const std::vector<MPURLRequestParameter> &parameters)
{
    m_parameters.insert(m_parameters.end(), parameters.begin(), parameters.end());
}

URLRequest MPOAuthURLRequest::urlRequestSignedWithSecret(const QString &secret, const QString &method)
{
    // Sorting has to come before joining, because the signature covers the joined text. The member
    // itself is reordered, so parameters() returns the sorted order afterwards.
    std::sort(m_parameters.begin(), m_parameters.end());
    QString parameterString = MPURLRequestParameter::parameterStringForParameters(m_parameters);
    const MPURLRequestParameter signature = MPOAuthSignatureParameter::make(parameterString, secret, *this, method);
    // The signature is added to the text only and not to m_parameters, so it never becomes part of
    // what a later signing covers.
    parameterString += u'&' + signature.URLEncodedParameterString();

    URLRequest request;
    request.httpMethod = m_method.toLatin1();
    if (m_method == QLatin1String("GET")) {
        // The text that was signed is used for the query as it is, instead of being rebuilt from
        // the parameters.
        request.url = QUrl(m_url.toString(QUrl::FullyEncoded) + u'?' + parameterString, QUrl::TolerantMode);
    } else if (m_method == QLatin1String("POST")) {
        request.url = m_url;
        request.body = parameterString.toUtf8();
        // The length counts the bytes of the encoded body, not the characters of the string.
        request.setValue(QByteArray::number(request.body.size()), "Content-Length");
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
    } else {
        // Reached only after signing, so an unsupported signature method is reported before an
        // unsupported HTTP method.
        throw MPOAuthException(QStringLiteral("UnhandledHTTPMethodException"),
                               QStringLiteral("The requested HTTP method, %1, is not supported").arg(m_method));
    }
    return request;
}

} // namespace tw
