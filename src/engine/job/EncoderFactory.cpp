/*
 * Maps a printer kind and port to class names, and class names to new encoder and transport
 * objects. The names come from the kind's table row and the port, and two constant maps lead from
 * a name to a maker function. The strings are the sole link between the halves, so a name in a
 * kind's row must match a key here exactly or the lookup ends in null. An encoder is built around
 * a Sender pointer, so its transport has to exist first.
 */
#include "engine/job/EncoderFactory.h"

#include "engine/job/PrinterKind.h"
#include "engine/transport/Lpr.h"
#include "engine/transport/Port9100.h"
#include "engine/encoders/cpdl/PrinterCPDLPage.h"
#include "engine/encoders/escpage/PrinterEscpage.h"
#include "engine/encoders/escpage/PrinterEscpageColor.h"
#include "engine/encoders/escpages/PrinterEscpageS.h"
#include "engine/encoders/escpr/PrinterEscpr.h"
#include "engine/encoders/escp/PrinterEscp.h"
#include "engine/encoders/escp2/PrinterEscp2.h"
#include "engine/encoders/lips/PrinterLips.h"
#include "engine/encoders/mprint/PrinterMPrint.h"
#include "engine/encoders/pcl/PrinterPCL.h"
#include "engine/encoders/pcl/PrinterPCLGray.h"
#include "engine/encoders/pcl3gui/PrinterPCL3GUI.h"
#include "engine/encoders/pdf/PrinterPDF.h"
#include "engine/encoders/postscript/PrinterPostscript.h"
#include "engine/transport/ipp.h"
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "engine/transport/riousb.h"

#include <map>

namespace tw {

namespace {

// Each instantiation has the same signature, so it fits the table as a plain function pointer. The
// raw sender pointer passes no ownership: whoever holds the transport's shared pointer has to keep
// it.
template <class T> std::shared_ptr<Printer> makePrinter(Sender *sender) { return std::make_shared<T>(sender); }

template <class T> std::shared_ptr<Sender> makeSender() { return std::make_shared<T>(); }

using EncoderMaker = std::shared_ptr<Printer> (*)(Sender *);
using TransportMaker = std::shared_ptr<Sender> (*)();

// The encoders by class name. A kind whose encoder is missing here gets
// none, and the engine fails its jobs.
const std::map<QString, EncoderMaker> &encoderTable()
{
    // Built on the first call, under the language's thread-safe static initialisation, and
    // constant afterwards. The keys have to cover the greyEncoder and colourEncoder names of the
    // kind table.
    static const std::map<QString, EncoderMaker> table = {
        {QStringLiteral("PrinterPostscript"), makePrinter<PrinterPostscript>},
        {QStringLiteral("PrinterEscpr"), makePrinter<PrinterEscpr>},
        {QStringLiteral("PrinterEscp2"), makePrinter<PrinterEscp2>},
        {QStringLiteral("PrinterEscp"), makePrinter<PrinterEscp>},
        {QStringLiteral("PrinterLipsColor"), makePrinter<PrinterLipsColor>},
        {QStringLiteral("PrinterLips"), makePrinter<PrinterLips>},
        {QStringLiteral("PrinterPCL"), makePrinter<PrinterPCL>},
        {QStringLiteral("PrinterPCLGray"), makePrinter<PrinterPCLGray>},
        {QStringLiteral("PrinterEscpageColor"), makePrinter<PrinterEscpageColor>},
        {QStringLiteral("PrinterEscpage"), makePrinter<PrinterEscpage>},
        {QStringLiteral("PrinterEscpageS"), makePrinter<PrinterEscpageS>},
        {QStringLiteral("PrinterCPDLPage"), makePrinter<PrinterCPDLPage>},
        {QStringLiteral("PrinterPDF"), makePrinter<PrinterPDF>},
        {QStringLiteral("PrinterPCL3GUI"), makePrinter<PrinterPCL3GUI>},
        {QStringLiteral("PrinterMPrint"), makePrinter<PrinterMPrint>},
    };
    return table;
}

// Transports by class name.
const std::map<QString, TransportMaker> &transportTable()
{
    // The keys are the five names transportClassName can return; a new rule there needs an entry
    // here.
    static const std::map<QString, TransportMaker> table = {
        {QStringLiteral("Sender"), makeSender<Sender>}, {QStringLiteral("Port9100"), makeSender<Port9100>},
        {QStringLiteral("Lpr"), makeSender<Lpr>},       {QStringLiteral("riousb"), makeSender<riousb>},
        {QStringLiteral("ipp"), makeSender<ipp>},
    };
    return table;
}

} // namespace

QString encoderClassName(int kind, bool color)
{
    const PrinterKindRow *row = printerKindRow(kind);
    // KindUnknown has a row, so it gives "PrinterPostscript"; an empty name arises from a missing
    // row and makes makeEncoder answer null.
    return row ? QString::fromLatin1(color ? row->colourEncoder : row->greyEncoder) : QString();
}

QString transportClassName(int kind, int port)
{
    const PrinterKindRow *row = printerKindRow(kind);
    // The row's rule goes before the port: KindPdf on port 9100 still gets "ipp", while KindPcl on
    // 9100 gets "Port9100" and on 515 "Lpr". A kind without a row is decided by its port alone.
    if (row && row->transport == TransportRule::EncoderOwnsConnection)
        return QStringLiteral("Sender");
    if (row && row->transport == TransportRule::Ipp)
        return QStringLiteral("ipp");
    if (port >= 9000 && port <= 9999)
        return QStringLiteral("Port9100");
    if (port == 10000)
        return QStringLiteral("riousb");
    return QStringLiteral("Lpr");
}

std::shared_ptr<Sender> PrintFactory::makeTransport(const QString &className)
{
    const auto it = transportTable().find(className);
    return it == transportTable().end() ? nullptr : it->second();
}

std::shared_ptr<Printer> PrintFactory::makeEncoder(const QString &className, Sender *sender)
{
    const auto it = encoderTable().find(className);
    return it == encoderTable().end() ? nullptr : it->second(sender);
}

namespace {

// Resolution by a discovery object kept for the job's attempts.
class DiscoveryResolver : public PrinterResolver {
public:
    std::optional<Service> resolve(const QVariantMap &bonjourInformation, double timeoutSeconds) override
    {
        m_discovery.setTimeout(timeoutSeconds);
        int port = 0;
        // The port comes back through the pointer and an empty address means failure. The rp value
        // is read from the same discovery object, so that has to follow the lookup.
        const QString address = m_discovery.printerAddressSub(bonjourInformation, &port);
        if (address.isEmpty())
            return std::nullopt;
        return Service{address, port, m_discovery.rpString()};
    }

private:
    oKarunDiscoverPrinter m_discovery;
};

} // namespace

std::unique_ptr<PrinterResolver> PrintFactory::makeResolver() { return std::make_unique<DiscoveryResolver>(); }

} // namespace tw
