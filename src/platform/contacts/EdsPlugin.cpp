// The plug-in tw_eds: the desktop's address books through libebook (see
// DesktopAddressBook.h).
#include "platform/contacts/DesktopAddressBook.h"

#include <QFileInfo>

#include <libebook/libebook.h>

namespace {

// How long a remote address book may take to reach its server before it
// answers from its cache. A book on this computer has nothing to reach, yet
// a wait for it to say so lasts the whole time: it is not waited for.
constexpr guint32 kRemoteConnectSeconds = 15;
constexpr guint32 kNoWait = guint32(-1);

guint32 connectSeconds(ESource *source)
{
    auto *book = static_cast<ESourceBackend *>(e_source_get_extension(source, E_SOURCE_EXTENSION_ADDRESS_BOOK));
    return g_strcmp0(e_source_backend_get_backend_name(book), "local") == 0 ? kNoWait : kRemoteConnectSeconds;
}

QString takeMessage(GError *error)
{
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return message;
}

// The contacts of one address book; false when it could not be read.
bool readBook(ESource *source, const char *query, QList<tw::eds::Card> *cards)
{
    GError *error = nullptr;
    EClient *client = e_book_client_connect_sync(source, connectSeconds(source), nullptr, &error);
    if (!client) {
        g_warning("address book %s: %s", e_source_get_uid(source), qPrintable(takeMessage(error)));
        return false;
    }
    GSList *contacts = nullptr;
    const bool ok = e_book_client_get_contacts_sync(E_BOOK_CLIENT(client), query, &contacts, nullptr, &error);
    if (!ok)
        g_warning("address book %s: %s", e_source_get_uid(source), qPrintable(takeMessage(error)));
    for (GSList *l = contacts; l; l = l->next) {
        EContact *contact = E_CONTACT(l->data);
        gchar *vcard = e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30);
        const char *uid = static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_UID));
        cards->append(
            {QString::fromUtf8(e_source_get_uid(source)) + u'/' + QString::fromUtf8(uid ? uid : ""), QByteArray(vcard)});
        g_free(vcard);
    }
    g_slist_free_full(contacts, g_object_unref);
    g_object_unref(client);
    return ok;
}

// Whether a session bus is named: without one GLib would try to start a bus
// of its own for the display, which outlives this process.
bool hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"));
}

class EdsReader final : public tw::eds::Reader {
public:
    bool readCards(QList<tw::eds::Card> *cards, QString *error) const override
    {
        if (!hasSessionBus()) {
            *error = QStringLiteral("no session bus");
            return false;
        }
        GError *gerror = nullptr;
        // The connection the registry and the books use: GLib ends the
        // process with SIGTERM when its session bus closes, which must not
        // take the application with it.
        GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
        if (!bus) {
            *error = takeMessage(gerror);
            return false;
        }
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &gerror);
        if (!registry) {
            g_object_unref(bus);
            *error = takeMessage(gerror);
            return false;
        }
        EBookQuery *all = e_book_query_any_field_contains("");
        gchar *query = e_book_query_to_string(all);
        GList *sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_ADDRESS_BOOK);
        for (GList *l = sources; l; l = l->next)
            readBook(E_SOURCE(l->data), query, cards);
        g_list_free_full(sources, g_object_unref);
        g_free(query);
        e_book_query_unref(all);
        g_object_unref(registry);
        g_object_unref(bus);
        return true;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) const tw::eds::Reader *twEdsReader()
{
    static const EdsReader reader;
    return &reader;
}
