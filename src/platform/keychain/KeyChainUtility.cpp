/*
 * Stores, finds and deletes passwords in the desktop keyring through libsecret's blocking calls.
 * The password calls first refuse empty key strings, then turn their argument into a Query, a
 * schema with the attributes to match, and hand it to lookup(), store() or clear(). Those three
 * ask service() for the keyring each time, so a closed connection is noticed on every call. GLib
 * objects are held in unique_ptr, and failures come back as false or a null string.
 */
#include "platform/keychain/KeyChainUtility.h"

#include <QStringDecoder>

#include <libsecret/secret.h>

#include <memory>

namespace tw {

namespace {

const SecretSchema *schema()
{
    // The static lives as long as the process, so Query can keep a bare pointer and schemaName()
    // can hand out the name. A null attribute name ends the list. With SECRET_SCHEMA_NONE
    // libsecret matches the schema name too, so items under another schema are not found.
    static const SecretSchema s = {"org.tidewren.GenericPassword",
                                   SECRET_SCHEMA_NONE,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

const SecretSchema *internetSchema()
{
    static const SecretSchema s = {"org.tidewren.InternetPassword",
                                   SECRET_SCHEMA_NONE,
                                   {{"security-domain", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

const SecretSchema *genericItemSchema()
{
    static const SecretSchema s = {"org.tidewren.GenericPasswordItem",
                                   SECRET_SCHEMA_NONE,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"generic", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

struct GLibDeleter {
    void operator()(GError *e) const { g_error_free(e); }
    void operator()(SecretValue *v) const { secret_value_unref(v); }
    void operator()(GHashTable *t) const { g_hash_table_unref(t); }
    void operator()(SecretService *s) const { g_object_unref(s); }
};
using Error = std::unique_ptr<GError, GLibDeleter>;
using Value = std::unique_ptr<SecretValue, GLibDeleter>;
using Attributes = std::unique_ptr<GHashTable, GLibDeleter>;
using Service = std::unique_ptr<SecretService, GLibDeleter>;

// An item's schema and the attributes that find it.
struct Query {
    const SecretSchema *schema;
    Attributes attributes;
};

Query queryOf(const QString &identifier)
{
    // The UTF-8 copy must outlive the build call, which reads a plain C string and copies it into
    // the table. The closing nullptr ends the variable argument list.
    const QByteArray service = identifier.toUtf8();
    return {schema(), Attributes(secret_attributes_build(schema(), "service", service.constData(), nullptr))};
}

Query queryOf(const KeyChainInternetItem &item)
{
    const QByteArray domain = item.securityDomain.toUtf8(), server = item.server.toUtf8(), account = item.account.toUtf8(),
                     type = item.type.toUtf8();
    // All four attributes are passed even when empty, so an item is found only by the values it
    // was stored with. Leaving one out would also match items that differ in it.
    return {
        internetSchema(),
        Attributes(secret_attributes_build(internetSchema(), "security-domain", domain.constData(), "server", server.constData(),
                                           "account", account.constData(), "type", type.constData(), nullptr))};
}

Query queryOf(const KeyChainGenericItem &item)
{
    const QByteArray service = item.service.toUtf8(), account = item.account.toUtf8(), generic = item.generic.toUtf8();
    return {genericItemSchema(),
            Attributes(secret_attributes_build(genericItemSchema(), "service", service.constData(), "account",
                                               account.constData(), "generic", generic.constData(), nullptr))};
}

// The Secret Service on the session bus, with a session open for passing
// secrets; nullptr when none answers. libsecret keeps one instance for the
// process, so this is cheap after the first call. The calls go to the
// service itself, never to libsecret's file backend. While the session bus
// that libsecret reached is gone, none answers.
Service service()
{
    GError *error = nullptr;
    Service s(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    Error owned(error);
    if (!s)
        return s;
    // GIO ends the whole process (SIGTERM) when the session bus of a
    // connection goes away. A lost keyring is answered with false instead,
    // like every other keyring failure, so the connection the service uses,
    // whichever bus it reached, is told not to.
    GDBusConnection *bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(s.get()));
    // Set before the closed check, so that a bus that drops between the two does not end the
    // process. The connection is borrowed from the proxy and is not freed here.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    if (g_dbus_connection_is_closed(bus))
        s.reset();
    return s;
}

QString decodeUtf8(const char *bytes, gsize length)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString does the decoding, so hasError() can be asked only afterwards.
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes.
    QString text = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError())
        return {};
    // Null is kept for failure, so a stored empty secret comes back as an empty string that is not
    // null.
    return text.isNull() ? QStringLiteral("") : text;
}

QString lookup(const Query &query)
{
    const Service keyring = service();
    if (!keyring)
        return {};
    GError *error = nullptr;
    // A missing item gives null without an error, a refusal gives null with one; both end as a
    // null string. The error is taken over right after the call so that each later return frees
    // it.
    Value value(secret_service_lookup_sync(keyring.get(), query.schema, query.attributes.get(), nullptr, &error));
    Error owned(error);
    if (!value)
        return {};
    gsize length = 0;
    // The bytes belong to the secret value, so they are decoded before it goes out of scope.
    const gchar *bytes = secret_value_get(value.get(), &length);
    return decodeUtf8(bytes, length);
}

bool store(const QString &password, const Query &query)
{
    const Service keyring = service();
    if (!keyring)
        return false;
    const QByteArray secret = password.toUtf8();
    Value value(secret_value_new(secret.constData(), secret.size(), "text/plain"));
    // Storing under the same attributes replaces the existing item's secret.
    GError *error = nullptr;
    const gboolean stored = secret_service_store_sync(keyring.get(), query.schema, query.attributes.get(),
                                                      SECRET_COLLECTION_DEFAULT, "", value.get(), nullptr, &error);
    Error owned(error);
    return stored && !error;
}

bool clear(const Query &query)
{
    // The lookup decides whether there is anything to remove: a null or empty answer ends here
    // with false and the item, if any, stays. The service is then asked for again, since the
    // connection may have closed in between.
    if (lookup(query).isEmpty())
        return false;
    const Service keyring = service();
    if (!keyring)
        return false;
    GError *error = nullptr;
    const gboolean removed = secret_service_clear_sync(keyring.get(), query.schema, query.attributes.get(), nullptr, &error);
    Error owned(error);
    return removed && !error;
}

} // namespace

const char *KeyChainUtility::schemaName() { return schema()->name; }
const char *KeyChainUtility::internetSchemaName() { return internetSchema()->name; }

QString KeyChainUtility::password(const QString &identifier)
{
    return identifier.isEmpty() ? QString() : lookup(queryOf(identifier));
}

bool KeyChainUtility::appendPassword(const QString &password, const QString &identifier)
{
    // The tests run left to right and stop at the first failure, so no query is built for an empty
    // string.
    return !password.isEmpty() && !identifier.isEmpty() && store(password, queryOf(identifier));
}

bool KeyChainUtility::removeFromKeyChain(const QString &identifier)
{
    return !identifier.isEmpty() && clear(queryOf(identifier));
}

QString KeyChainUtility::password(const KeyChainInternetItem &item)
{
    // Only the account is required; the other three fields may be empty and are then matched as
    // empty.
    return item.account.isEmpty() ? QString() : lookup(queryOf(item));
}

bool KeyChainUtility::appendPassword(const QString &password, const KeyChainInternetItem &item)
{
    return !password.isEmpty() && !item.account.isEmpty() && store(password, queryOf(item));
}

bool KeyChainUtility::removeFromKeyChain(const KeyChainInternetItem &item)
{
    return !item.account.isEmpty() && clear(queryOf(item));
}

namespace {
// The generic attribute may be empty. It still takes part in the search, so an item stored without
// it is found only without it.
bool isComplete(const KeyChainGenericItem &item) { return !item.service.isEmpty() && !item.account.isEmpty(); }
} // namespace

QString KeyChainUtility::password(const KeyChainGenericItem &item)
{
    return isComplete(item) ? lookup(queryOf(item)) : QString();
}

bool KeyChainUtility::appendPassword(const QString &password, const KeyChainGenericItem &item)
{
    return !password.isEmpty() && isComplete(item) && store(password, queryOf(item));
}

bool KeyChainUtility::removeFromKeyChain(const KeyChainGenericItem &item) { return isComplete(item) && clear(queryOf(item)); }

// The reference is dropped at once and the answer holds only for this moment, so the password
// calls still test for themselves.
bool KeyChainUtility::isAvailable() { return bool(service()); }

} // namespace tw
