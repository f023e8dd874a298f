#pragma once
// Finds printers by Bonjour browsing, keeps the list of services found,
// resolves one service to an IPv4 address, port and TXT values, and builds
// the printer-information dictionary of a found service.
//
// A service is named everywhere by its Bonjour information dictionary
// {"Domain", "Type", "Name"}, with the type and domain in their dotted forms
// ("_ipp._tcp.", "local.").
#include "engine/query/Snmp.h"
#include "platform/net/DnsSd.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tw {

inline const QString oKarunDiscoverPrinterUpdateListNotification = QStringLiteral("oKarunDiscoverPrinterUpdateListNotification");
// Observed by the discovery list; nothing posts it.
inline const QString oKarunDiscoverPrinterUpdateList2Notification =
    QStringLiteral("oKarunDiscoverPrinterUpdateList2Notification");

namespace BonjourKey {
inline const QString Domain = QStringLiteral("Domain");
inline const QString Type = QStringLiteral("Type");
inline const QString Name = QStringLiteral("Name");
} // namespace BonjourKey

// The service types and the flag bits of startDiscover() that select them.
namespace BonjourType {
inline const QString Printer = QStringLiteral("_printer._tcp."); // 1: LPR
inline const QString PdlDatastream = QStringLiteral("_pdl-datastream._tcp."); // 2: raw port
inline const QString RioUsbPrint = QStringLiteral("_riousbprint._tcp."); // 4: shared USB
inline const QString Ipp = QStringLiteral("_ipp._tcp."); // 8: IPP
} // namespace BonjourType

// The TXT values a resolution keeps. A value that is absent, or is not UTF-8
// text, is null.
struct BonjourTxt {
    QString rp, pdl, product, usbMFG;
};

// The TXT values a resolution keeps, from its record.
BonjourTxt bonjourTxtOf(const DnsSdTxtRecord &txt);

// The printer kind that a service's TXT values name, by the kind table's
// rules. modelName may be replaced by the name in a kind's model list
// (ESC/Page-S), and duplex cleared with it.
int bonjourKindFromTxt(const BonjourTxt &txt, QString &modelName, bool &duplex);

// Whether a value from the network may go into a protocol line or frame (a
// resource path, a queue name): not empty, and no control character (C0,
// DEL, C1) that could end or split a line. Blanks are kept: real queues have
// them; a value that goes into a URI is percent-encoded there.
bool isSafeProtocolToken(const QString &value);

class oKarunDiscoverPrinter {
public:
    oKarunDiscoverPrinter();
    ~oKarunDiscoverPrinter();
    oKarunDiscoverPrinter(const oKarunDiscoverPrinter &) = delete;
    oKarunDiscoverPrinter &operator=(const oKarunDiscoverPrinter &) = delete;

    // Browses the types whose bits are set (15: all four). Events arrive on
    // this thread's event loop; after each change that is not followed at
    // once by more, "oKarunDiscoverPrinterUpdateListNotification" is posted
    // with this object as sender. NO when no browser could be started.
    bool startDiscover(int flags);
    void stopDiscover();

    int serviceCount() const;
    QString nameAtIndex(int index) const; // null outside the list
    QVariantMap serviceAtIndex(int index) const; // empty outside the list
    int serviceIndex(const QString &name) const; // serviceCount() when absent

    void setTimeout(const QVariant &seconds);
    double timeOut() const { return m_timeOut; }

    // One resolution, and a second one when the first finds no address.
    QString printerAddress(const QVariantMap &bonjourInformation, int *port);
    // One resolution on the calling thread, waiting at most timeOut(); the
    // dotted IPv4 address, or null. *port gets the service's port (-1 when
    // it did not resolve).
    QString printerAddressSub(const QVariantMap &bonjourInformation, int *port);

    // Results of the last resolution. rpString() is null when the service
    // has no "rp" or one that is unsafe in a protocol line.
    QString rpString() const;
    QString address() const { return m_address; }
    int port() const { return m_port; }
    QString pdl() const { return m_txt.pdl; }
    QString product() const { return m_txt.product; }
    QString hostName() const { return m_hostName; }
    QString manufacture() const { return m_txt.usbMFG; }
    bool result() const { return m_result; }
    bool isRun() const { return m_isRun; }
    bool flag() const { return m_flag; }
    const QVariantMap &serviceDetails() const { return m_serviceDetails; }

    // The printer-information dictionary of a service; empty when it does
    // not resolve. snmp reaches the printer when it is asked over SNMP.
    // *answered tells whether the printer described itself, over SNMP or
    // in its service's TXT record.
    QVariantMap printerInformation(const QVariantMap &bonjourInformation, const SnmpOptions &snmp = {}, bool *answered = nullptr);
    // Information built from the last resolution's TXT values alone.
    QVariantMap printerInformationFromAirPort() const;
    // Information of a printer shared by a computer over IPP.
    QVariantMap printerInformationSharedPrinter() const;

    // 0 for nil, 2 for "_riousbprint._tcp.", 3 for "_ipp._tcp.", else 1.
    static int bonjourCategory(const QVariant &bonjourInformation);
    static QString bonjourDomain(const QVariantMap &bonjourInformation);
    // For an IPP service, the part of the name after the first " @ " (the
    // computer that shares the printer); else empty.
    static QString bonjourHost(const QVariantMap &bonjourInformation);

private:
    QVariantMap informationOfService(const QVariantMap &bonjourInformation, const SnmpOptions &snmp, bool &described);
    void browserEvent(const DnsSdBrowser::Event &event);
    QString modelNameFromTxt() const;

    std::vector<std::unique_ptr<DnsSdBrowser>> m_browsers;
    QVariantList m_services;
    QVariantMap m_serviceDetails;
    bool m_updatePending = false;

    QString m_address;
    int m_port = 0;
    QString m_hostName;
    BonjourTxt m_txt;
    bool m_result = false;
    bool m_isRun = false;
    bool m_flag = true;
    double m_timeOut = 5.0;
};

} // namespace tw
