/*
 * Browses for printer services by running a local event loop for a limited time, either to list
 * everything found or to wait for one name. Listing stops the browsing first, then resolves the
 * services one after another. The discovery object holds the values of the service in hand, so the
 * order of calls on it matters.
 */
#include "Discover.h"

#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "engine/query/oKarunInformation.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Values.h"

#include <QEventLoop>
#include <QTimer>

namespace tw {

namespace {

// The kind a service's information would carry without asking it over SNMP.
int kindOf(oKarunDiscoverPrinter &discovery, const QVariantMap &service)
{
    if (oKarunDiscoverPrinter::bonjourCategory(service) == 3 &&
        (discovery.pdl().isNull() || discovery.pdl().contains(QLatin1StringView("application/pdf"))))
        return 100;
    return intForKey(discovery.printerInformationFromAirPort(), oKarunKey::InformationPrinterKind);
}

} // namespace

int runDiscover(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    bool ok = arguments.size() <= 2;
    const double seconds = arguments.size() == 2 ? arguments[1].toDouble(&ok) : 3.0;
    // At most a day: the time becomes a timer's milliseconds.
    if (!ok || !(seconds >= 0 && seconds <= 86400)) {
        err << "usage: printjob --discover [SECONDS]\n";
        return 2;
    }
    oKarunDiscoverPrinter discovery;
    if (!discovery.startDiscover(15)) {
        err << "printjob: cannot browse (is avahi-daemon running?)\n";
        return 1;
    }
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    discovery.stopDiscover();

    for (int i = 0; i < discovery.serviceCount(); ++i) {
        const QVariantMap service = discovery.serviceAtIndex(i);
        out << discovery.nameAtIndex(i) << '\t' << stringForKey(service, BonjourKey::Type) << '\t';
        int port = 0;
        const QString address = discovery.printerAddress(service, &port);
        // A service that cannot be resolved still gets its line and does not change the exit code.
        if (address.isNull()) {
            out << "unresolved\n";
            continue;
        }
        out << address << ':' << port << "\tkind " << kindOf(discovery, service);
        if (!discovery.rpString().isNull())
            out << "\trp " << discovery.rpString();
        out << '\n';
    }
    return 0;
}

// The wait ends at the first list update that contains the name, or when the time is up. seconds
// is not checked here: its milliseconds must fit an int.
QVariantMap findBonjourService(const QString &name, double seconds)
{
    oKarunDiscoverPrinter discovery;
    if (!discovery.startDiscover(15))
        return {};
    QEventLoop loop;
    // The list changes on this thread; stop as soon as the name is in it.
    auto token = NotificationCenter::defaultCenter().addObserver(
        oKarunDiscoverPrinterUpdateListNotification,
        [&](const Notification &) {
            // An index below the count means found. The lambda holds discovery and loop by
            // reference, so both must outlive the observer; token, declared after them, is
            // destroyed first.
            if (discovery.serviceIndex(name) < discovery.serviceCount())
                loop.quit();
        },
        &discovery);
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return discovery.serviceAtIndex(discovery.serviceIndex(name));
}

} // namespace tw
