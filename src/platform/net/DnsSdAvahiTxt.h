#pragma once
// The strings of an Avahi TXT list in the record's order (Avahi keeps the
// list reversed). For the DNS-SD plug-in, and for the fuzz target that reads
// TXT records as the plug-in does; only what links Avahi includes it.
#include <QByteArray>
#include <QList>

#include <avahi-common/strlst.h>

namespace tw::dnssd {

inline QList<QByteArray> txtStrings(AvahiStringList *list)
{
    QList<QByteArray> items;
    for (AvahiStringList *l = list; l; l = avahi_string_list_get_next(l))
        items.prepend(
            QByteArray(reinterpret_cast<const char *>(avahi_string_list_get_text(l)), qsizetype(avahi_string_list_get_size(l))));
    return items;
}

} // namespace tw::dnssd
