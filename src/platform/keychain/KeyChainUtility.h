#pragma once
// One password per identifier in the desktop's keyring, through the Secret
// Service (libsecret's synchronous calls). An item carries the attribute
// "service" = identifier under this application's own schema, so items of
// other applications are never read, replaced or removed. Empty strings are
// refused without any D-Bus call.
//
// Every call is synchronous and safe from any thread; none needs an event
// loop. A call may block while the Secret Service asks the user to unlock
// the keyring. Without a Secret Service every call answers false or a null
// string: passwords are never kept anywhere else.
#include <QString>

namespace tw {

// An Internet-password item, found by all four attributes (under a schema
// of its own, apart from the identifier items above). An empty account is
// refused like an empty identifier.
struct KeyChainInternetItem {
    QString securityDomain;
    QString server;
    QString account;
    QString type; // the item type, a four-character code ("oaut")
};

// A generic-password item found by service, account and its generic
// attribute (under a schema of its own). An empty service or account is
// refused like an empty identifier.
struct KeyChainGenericItem {
    QString service;
    QString account;
    QString generic;
};

class KeyChainUtility {
public:
    // The stored password; a null string when the identifier is empty, no
    // item exists, the item cannot be read or is not UTF-8.
    static QString password(const QString &identifier);
    // Adds the item or replaces its password; false when either string is
    // empty or the keyring refuses.
    static bool appendPassword(const QString &password, const QString &identifier);
    // Deletes the item; false when the identifier is empty, no (non-empty)
    // password is stored for it or the keyring refuses.
    static bool removeFromKeyChain(const QString &identifier);
    // The same three operations on Internet-password items.
    static QString password(const KeyChainInternetItem &item);
    static bool appendPassword(const QString &password, const KeyChainInternetItem &item);
    static bool removeFromKeyChain(const KeyChainInternetItem &item);
    // And on generic-password items; storing again replaces the item's
    // password in place.
    static QString password(const KeyChainGenericItem &item);
    static bool appendPassword(const QString &password, const KeyChainGenericItem &item);
    static bool removeFromKeyChain(const KeyChainGenericItem &item);

    // True when a Secret Service answers on the session bus, so that
    // screens can tell the user that passwords cannot be kept.
    static bool isAvailable();

    // The schema names that the items carry in their "xdg:schema" attribute.
    static const char *schemaName();
    static const char *internetSchemaName();
};

} // namespace tw
