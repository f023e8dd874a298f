// TXT records of resolved printer services, as they come off the network
// (length-prefixed strings): read by Avahi into its list, taken from it as
// the DNS-SD plug-in takes them, turned into our record, the discovery's four
// values taken from it, the printer kind they name and the check of the
// queue path ("rp") that goes into protocol lines.
#include "FuzzSupport.h"
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "engine/job/PrinterKind.h"
#include "platform/net/DnsSdAvahiTxt.h"

namespace {

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tw::fuzz::check;
    AvahiStringList *list = nullptr;
    if (avahi_string_list_parse(data, size, &list) != 0)
        return 0;
    const QList<QByteArray> strings = tw::dnssd::txtStrings(list);
    avahi_string_list_free(list);
    const tw::DnsSdTxtRecord record = tw::dnsSdTxtRecord(strings);
    for (const auto &[key, value] : record.entries())
        check(!key.isEmpty() && record.value(key).has_value());

    const tw::BonjourTxt txt = tw::bonjourTxtOf(record);
    QString model = txt.product;
    bool duplex = true;
    const int kind = tw::bonjourKindFromTxt(txt, model, duplex);
    check(tw::printerKindRow(kind) != nullptr);
    if (tw::isSafeProtocolToken(txt.rp))
        check(!txt.rp.isEmpty() && !hasControlCharacter(txt.rp));
    return 0;
}
