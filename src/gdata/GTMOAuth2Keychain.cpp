/*
 * Keeps a sign-in's persistence string in the desktop keyring and ties the stored item to the
 * authentication it belongs to. The functions that take an item name go through the replaceable
 * shared keychain, whose virtual methods check the names, call KeyChainUtility and turn a bare
 * failure into a status code. A successful load or save also leaves an observer with the
 * authentication, so that a grant refused later removes the item under the same name.
 */
#include "gdata/GTMOAuth2Keychain.h"

#include "gdata/GDataConfig.h"
#include "gdata/GTMOAuth2Authentication.h"
#include "gdata/GTMOAuth2SignIn.h"
#include "platform/core/NotificationCenter.h"

#include <mutex>

namespace tw {

namespace {

// Guards g_default, and is held only while the pointer is read, made or replaced, not during a
// keyring call.
std::mutex g_defaultMutex;
std::shared_ptr<GTMOAuth2Keychain> g_default;

void setError(Error *error, int code)
{
    if (error)
        *error = Error{GTMOAuth2Keychain::errorDomain(), code, {}, {}, {}};
}

// The status of a failed keychain call: nothing there, or no keyring at all.
int failureStatus(int statusWithKeyring)
{
    // Asked only after a call has failed: without a Secret Service the answer is -25291, whatever
    // status the caller proposed.
    return KeyChainUtility::isAvailable() ? statusWithKeyring : GTMOAuth2Keychain::kStatusNotAvailable;
}

// Runs first in each of the three item methods, so an empty service or account ends with -1301
// before the keyring is touched.
bool hasNames(const QString &service, const QString &account, Error *error)
{
    if (!service.isEmpty() && !account.isEmpty())
        return true;
    setError(error, GTMOAuth2Keychain::kErrorBadArguments);
    return false;
}

} // namespace

std::shared_ptr<GTMOAuth2Keychain> GTMOAuth2Keychain::defaultKeychain()
{
    std::lock_guard lock(g_defaultMutex);
    if (!g_default)
        g_default = std::make_shared<GTMOAuth2Keychain>();
    return g_default;
}

void GTMOAuth2Keychain::setDefaultKeychain(std::shared_ptr<GTMOAuth2Keychain> keychain)
{
    std::lock_guard lock(g_defaultMutex);
    g_default = std::move(keychain);
}

QString GTMOAuth2Keychain::errorDomain() { return gdataconfig::errorDomainPrefix() + QStringLiteral(".GTMOAuthKeychain"); }

KeyChainGenericItem GTMOAuth2Keychain::keychainQueryForService(const QString &service, const QString &account)
{
    return {service, account, QStringLiteral("OAuth")};
}

QString GTMOAuth2Keychain::passwordForService(const QString &service, const QString &account, Error *error)
{
    if (!hasNames(service, account, error))
        return {};
    const QString password = KeyChainUtility::password(keychainQueryForService(service, account));
    // An empty password counts as absent. The null string returned for it matters, because
    // authorizeFromKeychainForName tests isNull to learn whether an item was found.
    if (password.isEmpty()) {
        setError(error, failureStatus(kStatusItemNotFound));
        return {};
    }
    return password;
}

bool GTMOAuth2Keychain::removePasswordForService(const QString &service, const QString &account, Error *error)
{
    if (!hasNames(service, account, error))
        return false;
    if (KeyChainUtility::removeFromKeyChain(keychainQueryForService(service, account)))
        return true;
    setError(error, failureStatus(kStatusItemNotFound));
    return false;
}

bool GTMOAuth2Keychain::setPassword(const QString &password, const QString &service, const QString &account, Error *error)
{
    if (!hasNames(service, account, error))
        return false;
    if (password.isEmpty()) {
        // No error pointer is passed: whether or not an item existed, the caller sees
        // kErrorBadArguments.
        removePasswordForService(service, account);
        setError(error, kErrorBadArguments);
        return false;
    }
    if (KeyChainUtility::appendPassword(password, keychainQueryForService(service, account)))
        return true;
    setError(error, failureStatus(kStatusAuthFailed));
    return false;
}

QString GTMOAuth2Keychain::keyForService(const QString &service, const QString &account)
{
    return gdataconfig::errorDomainPrefix() + QStringLiteral(".GTMOAuth2.") + service + account;
}

namespace {

const QString kItemAccount = QString::fromLatin1(GTMOAuth2Keychain::kAccountName);

// A revoked grant removes the item it was read from or written to.
void removeItemWhenSignInRequired(const QString &name, const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    // The observer listens to this auth alone and captures only the name, so it does not keep auth
    // alive.
    auto token = std::make_shared<NotificationCenter::Token>(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(GTMOAuth2Authentication::kGTMOAuth2SignInRequired),
        [name](const Notification &) { GTMOAuth2Keychain::defaultKeychain()->removePasswordForService(name, kItemAccount); },
        auth.get()));
    // The token lives in auth's properties. A later load or save uses the same key, so auth holds
    // one such token at a time, for the latest name.
    auth->setProperty(QStringLiteral("GTMOAuth2KeychainItemWatch"), QVariant::fromValue(token));
}

} // namespace

std::shared_ptr<GTMOAuth2Authentication>
GTMOAuth2Keychain::authForGoogleFromKeychainForName(const QString &name, const QString &clientID, const QString &clientSecret)
{
    auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
        QStringLiteral("Google"), GTMOAuth2SignIn::googleTokenURL(), GTMOAuth2SignIn::nativeClientRedirectURI(), clientID,
        clientSecret);
    // The result is not needed here: auth is returned either way, and canAuthorize tells the
    // caller whether tokens were found.
    authorizeFromKeychainForName(name, auth);
    return auth;
}

bool GTMOAuth2Keychain::authorizeFromKeychainForName(const QString &name, const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    // Merging alone would not do this: an item that holds a refresh token carries no access token,
    // so the old one would survive.
    auth->setAccessToken({});
    if (name.isEmpty())
        return false;
    const QString stored = defaultKeychain()->passwordForService(name, kItemAccount);
    if (stored.isNull())
        return false;
    auth->setKeysForResponseString(stored);
    removeItemWhenSignInRequired(name, auth);
    return true;
}

bool GTMOAuth2Keychain::removeAuthFromKeychainForName(const QString &name)
{
    return !name.isEmpty() && defaultKeychain()->removePasswordForService(name, kItemAccount);
}

bool GTMOAuth2Keychain::saveParamsToKeychainForName(const QString &name, const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    if (name.isEmpty())
        return false;
    if (!auth->canAuthorize()) {
        removeAuthFromKeychainForName(name);
        return false;
    }
    // A failed write returns before the watch is replaced, so one set by an earlier load or save
    // stays.
    if (!defaultKeychain()->setPassword(auth->persistenceResponseString(), name, kItemAccount))
        return false;
    removeItemWhenSignInRequired(name, auth);
    return true;
}

} // namespace tw
