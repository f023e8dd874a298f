#pragma once
// The one place that decides which encoder prints a printer kind and which
// transport carries a job, and that makes them by name. The engine asks a
// PrintFactory; tests hand it one that records and fakes.
#include "engine/raster/Printer.h"
#include "engine/transport/Sender.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tw {

// The encoder class of a printer kind (PrinterKind.h); empty for kinds
// outside the table, which print nothing.
QString encoderClassName(int kind, bool color);
// The transport class of a kind and port: the base Sender when the encoder
// owns its connection, "ipp" for IPP kinds, else by port: 9000-9999
// "Port9100", 10000 "riousb", any other "Lpr".
QString transportClassName(int kind, int port);

// Finds a saved Bonjour printer's address inside a job.
class PrinterResolver {
public:
    struct Service {
        QString address; // dotted IPv4
        int port = 0;
        QString rp; // the TXT "rp" value, null when absent
    };
    virtual ~PrinterResolver() = default;
    // One attempt for {"Domain", "Type", "Name"}, waiting at most timeoutSeconds.
    virtual std::optional<Service> resolve(const QVariantMap &bonjourInformation, double timeoutSeconds) = 0;
};

class PrintFactory {
public:
    virtual ~PrintFactory() = default;
    virtual std::shared_ptr<Sender> makeTransport(const QString &className);
    // Null for an empty name and for a name the factory does not know.
    virtual std::shared_ptr<Printer> makeEncoder(const QString &className, Sender *sender);
    virtual std::unique_ptr<PrinterResolver> makeResolver();
};

} // namespace tw
