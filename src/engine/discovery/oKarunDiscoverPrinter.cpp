/*
 * Browses for printer services and resolves a chosen one to its address, port and TXT values.
 * startDiscover() opens a browser per selected type; their events pass through browserEvent(),
 * which edits the service list and posts the update notification. Resolution is separate from
 * browsing: printerAddress() takes a service's dictionary and leaves its results in members, which
 * the accessors read until the next resolution replaces them.
 */
#include "engine/discovery/oKarunDiscoverPrinter.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/Values.h"

#include <QStringDecoder>

namespace tw {

namespace {

// startDiscover() dereferences the result unchecked, so each bit its loop reaches needs a case
// here.
const QString *typeOfBit(int bit)
{
    switch (bit) {
    case 1:
        return &BonjourType::Printer;
    case 2:
        return &BonjourType::PdlDatastream;
    case 4:
        return &BonjourType::RioUsbPrint;
    case 8:
        return &BonjourType::Ipp;
    default:
        return nullptr;
    }
}

// These three values are a service's identity: removal compares whole dictionaries, so an added
// and a removed event must build equal ones.
QVariantMap informationOf(const DnsSdService &s)
{
    return {{BonjourKey::Domain, s.domain}, {BonjourKey::Type, s.type}, {BonjourKey::Name, s.name}};
}

// A TXT value as UTF-8 text; null when absent or not valid UTF-8.
QString txtText(const DnsSdTxtRecord &txt, const char *key)
{
    const auto bytes = txt.value(key);
    if (!bytes)
        return {};
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(*bytes);
    if (decode.hasError())
        return {};
    if (text.isNull())
        text = QLatin1StringView(""); // present but empty is not absent
    return text;
}

} // namespace

BonjourTxt bonjourTxtOf(const DnsSdTxtRecord &txt)
{
    return {txtText(txt, "rp"), txtText(txt, "pdl"), txtText(txt, "product"), txtText(txt, "usb_MFG")};
}

bool isSafeProtocolToken(const QString &value)
{
    if (value.isEmpty())
        return false;
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control) // C0, DEL and C1
            return false;
    return true;
}

oKarunDiscoverPrinter::oKarunDiscoverPrinter() = default;

// The browsers' callbacks use this object, and m_browsers is declared before the list they edit,
// so it would otherwise be destroyed after that list.
oKarunDiscoverPrinter::~oKarunDiscoverPrinter() { stopDiscover(); }

// Restarts any browsing in progress. If no browser starts, isRun() stays false and the previous
// service list is kept.
bool oKarunDiscoverPrinter::startDiscover(int flags)
{
    stopDiscover();
    // Flags 9 selects bits 1 and 8, the LPR and IPP types; bits above 8 are ignored.
    for (int bit = 1; bit <= 8; bit <<= 1) {
        if (!(flags & bit))
            continue;
        auto browser = std::make_unique<DnsSdBrowser>(*typeOfBit(bit), [this](const DnsSdBrowser::Event &e) { browserEvent(e); });
        if (browser->start()) // a browser that cannot start is skipped
            m_browsers.push_back(std::move(browser));
    }
    if (m_browsers.empty())
        return false;
    // Clearing after the browsers have started relies on their events arriving later, through the
    // event loop.
    m_services.clear();
    m_isRun = true;
    m_serviceDetails.clear();
    m_updatePending = false;
    return true;
}

// The service list is left in place, so it can still be read after browsing stops.
void oKarunDiscoverPrinter::stopDiscover()
{
    m_isRun = false;
    m_browsers.clear(); // each browser stops as it goes; no event follows
}

void oKarunDiscoverPrinter::browserEvent(const DnsSdBrowser::Event &event)
{
    switch (event.kind) {
    case DnsSdBrowser::Event::Added:
        m_services.append(informationOf(event.service));
        m_updatePending = true;
        break;
    case DnsSdBrowser::Event::Removed:
        m_services.removeAll(informationOf(event.service));
        m_updatePending = true;
        break;
    case DnsSdBrowser::Event::AllForNow:
        break;
    }
    // A burst is reported once: three additions with moreComing true, true, false give one post.
    // The pending flag outlives the event that set it, so a later event without changes can
    // release the notification.
    if (m_updatePending && !event.moreComing) {
        m_updatePending = false;
        NotificationCenter::defaultCenter().post(oKarunDiscoverPrinterUpdateListNotification, this);
    }
}

int oKarunDiscoverPrinter::serviceCount() const { return int(m_services.size()); }

QString oKarunDiscoverPrinter::nameAtIndex(int index) const { return stringForKey(serviceAtIndex(index), BonjourKey::Name); }

QVariantMap oKarunDiscoverPrinter::serviceAtIndex(int index) const
{
    if (index < 0 || index >= m_services.size())
        return {};
    return m_services.at(index).toMap();
}

// The first exact match wins, so a name listed under two types gives the earlier entry.
int oKarunDiscoverPrinter::serviceIndex(const QString &name) const
{
    for (int i = 0; i < m_services.size(); ++i)
        if (stringForKey(m_services.at(i).toMap(), BonjourKey::Name) == name)
            return i;
    return serviceCount();
}

void oKarunDiscoverPrinter::setTimeout(const QVariant &seconds) { m_timeOut = floatValue(seconds); }

// The timeout applies to each attempt, so with the default of 5 seconds this can block for about
// 10.
QString oKarunDiscoverPrinter::printerAddress(const QVariantMap &bonjourInformation, int *port)
{
    QString address = printerAddressSub(bonjourInformation, port);
    if (address.isNull())
        address = printerAddressSub(bonjourInformation, port);
    return address;
}

QString oKarunDiscoverPrinter::printerAddressSub(const QVariantMap &bonjourInformation, int *port)
{
    // True later means that a resolution was attempted, not that it succeeded. Without a name or
    // type the early return keeps the former results.
    m_result = false;
    const DnsSdService service{stringForKey(bonjourInformation, BonjourKey::Name),
                               dnsSdWithDot(stringForKey(bonjourInformation, BonjourKey::Type)),
                               dnsSdWithDot(stringForKey(bonjourInformation, BonjourKey::Domain))};
    if (service.name.isEmpty() || service.type.isEmpty())
        return {};
    const auto resolved = dnsSdResolve(service, m_timeOut);
    m_result = true;

    // Reset before the outcome is checked, so a failed resolution cannot leave the previous
    // printer's values behind.
    m_address.clear();
    m_hostName.clear();
    m_txt = {};
    m_port = resolved ? resolved->port : -1;
    if (port)
        *port = m_port;
    if (!resolved)
        return {};
    m_txt = bonjourTxtOf(resolved->txt);
    m_hostName = resolved->hostName;
    m_address = resolved->address;
    // An empty address becomes null because printerAddress() retries on null. The port, host name
    // and TXT values are already stored by then.
    return m_address.isEmpty() ? QString() : m_address;
}

// The check happens on reading; m_txt.rp keeps the value as received.
QString oKarunDiscoverPrinter::rpString() const { return isSafeProtocolToken(m_txt.rp) ? m_txt.rp : QString(); }

// Types are compared exactly, final dot included, so "_ipp._tcp" without it falls to 1, as does a
// dictionary with no type.
int oKarunDiscoverPrinter::bonjourCategory(const QVariant &bonjourInformation)
{
    if (!isDictionary(bonjourInformation))
        return 0;
    const QString type = stringForKey(bonjourInformation.toMap(), BonjourKey::Type);
    if (type == BonjourType::RioUsbPrint)
        return 2;
    if (type == BonjourType::Ipp)
        return 3;
    return 1;
}

QString oKarunDiscoverPrinter::bonjourDomain(const QVariantMap &bonjourInformation)
{
    return stringForKey(bonjourInformation, BonjourKey::Domain);
}

QString oKarunDiscoverPrinter::bonjourHost(const QVariantMap &bonjourInformation)
{
    const QString empty = QLatin1StringView("");
    if (stringForKey(bonjourInformation, BonjourKey::Type) != BonjourType::Ipp)
        return empty;
    const QString name = stringForKey(bonjourInformation, BonjourKey::Name);
    const qsizetype at = name.indexOf(QLatin1StringView(" @ "));
    // For "Laser @ office" the separator is at 5 and the host starts at 8, giving "office". With
    // several separators the rest stays whole: "A @ B @ C" gives "B @ C".
    return at < 0 ? empty : name.mid(at + 3);
}

} // namespace tw
