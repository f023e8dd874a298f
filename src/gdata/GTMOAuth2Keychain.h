#pragma once
// The keychain item that keeps an OAuth 2 sign-in: a generic password whose
// service is the item name, with account and generic attribute "OAuth",
// holding the authentication's persistence string. Over the desktop keyring
// (KeyChainUtility); without a Secret Service nothing is kept anywhere.
//
// Storing replaces the item's password in place, so a failed write never
// loses the sign-in that was stored before.
#include "platform/core/Error.h"
#include "platform/keychain/KeyChainUtility.h"

#include <QString>
#include <memory>

namespace tw {

class GTMOAuth2Authentication;

class GTMOAuth2Keychain {
public:
    virtual ~GTMOAuth2Keychain() = default;

    // One shared instance, made on first use; a test may replace it.
    static std::shared_ptr<GTMOAuth2Keychain> defaultKeychain();
    static void setDefaultKeychain(std::shared_ptr<GTMOAuth2Keychain> keychain);

    static KeyChainGenericItem keychainQueryForService(const QString &service, const QString &account);

    // The stored password; null when absent, empty or not UTF-8.
    virtual QString passwordForService(const QString &service, const QString &account, Error *error = nullptr);
    virtual bool removePasswordForService(const QString &service, const QString &account, Error *error = nullptr);
    // Stores password, replacing what was there. An empty password deletes
    // the item and answers false with kErrorBadArguments.
    virtual bool setPassword(const QString &password, const QString &service, const QString &account, Error *error = nullptr);

    static QString keyForService(const QString &service, const QString &account);

    // A sign-in's item: service = name, account kAccountName. Kept here so
    // that code without screens reads and removes it.
    static constexpr const char *kAccountName = "OAuth";
    // An authentication with the provider's endpoints and the client,
    // filled from the item when there is one (else it cannot authorize).
    static std::shared_ptr<GTMOAuth2Authentication> authForGoogleFromKeychainForName(const QString &name, const QString &clientID,
                                                                                     const QString &clientSecret);
    // Clears the access token and merges the item into auth; true when found.
    static bool authorizeFromKeychainForName(const QString &name, const std::shared_ptr<GTMOAuth2Authentication> &auth);
    static bool removeAuthFromKeychainForName(const QString &name);
    // Writes auth's persistence string in place when it can authorize;
    // otherwise removes the item and answers false.
    static bool saveParamsToKeychainForName(const QString &name, const std::shared_ptr<GTMOAuth2Authentication> &auth);

    static QString errorDomain(); // "<prefix>.GTMOAuthKeychain"
    // An empty service, account or password.
    static constexpr int kErrorBadArguments = -1301;
    // Keychain statuses of the phone platform that our failures map to.
    static constexpr int kStatusItemNotFound = -25300;
    static constexpr int kStatusNotAvailable = -25291; // no Secret Service answers
    static constexpr int kStatusAuthFailed = -25293; // the keyring refused (locked, prompt dismissed)
};

} // namespace tw
