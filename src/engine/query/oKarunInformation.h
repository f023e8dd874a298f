#pragma once
// What a printer is, asked over SNMP, and the engine's tables per printer
// kind: the class methods of the engine object `oKarun`, which takes them in
// by deriving from this class.
#include "engine/job/oKarunKey.h"
#include "engine/query/Snmp.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace tw {

struct PrinterKindRow;

// The printer dictionary of a kind in the kind table: its language name,
// kind and resolution (and its models, when it lists them).
QVariantMap printerDictionaryOfKind(int kind);
// The models a kind lists, in the table's order.
QStringList modelNames(const PrinterKindRow &row);
// The first model of the kind's list that model contains; null when none.
QString listedModel(const PrinterKindRow &row, const QString &model);

class oKarunInformation {
public:
    // The printer-information dictionary of the printer at an address;
    // *deviceAnswered tells whether the printer described itself (a silent
    // printer still gets a dictionary, of KindUnknown).
    static QVariantMap printerInformation(const QString &address, const SnmpOptions &snmp = {}, bool *deviceAnswered = nullptr);
    // With airPort YES only the model name is read, from the system name.
    static QVariantMap printerInformationSub(const QString &address, bool airPort, const SnmpOptions &snmp = {},
                                             bool *deviceAnswered = nullptr);
    // The same query over any agent, without the supplies; *deviceAnswered
    // tells whether the printer answered for its device description, which is
    // when printerInformationSub adds the supplies.
    static QVariantMap printerInformationOfAgent(SnmpAgent *agent, bool airPort, bool *deviceAnswered = nullptr);

    // Reading a printer language dictionary (kind as a decimal string → printer dictionary).
    static int resolutionFromKind(const QVariantMap &languages, int kind);
    static QString pdlNameFromKind(const QVariantMap &languages, int kind);
    static std::optional<QVariantList> modelsFromKind(const QVariantMap &languages, int kind);

    // Media codes of a kind; nullopt for kinds without a media choice.
    static std::optional<QVariantList> mediaFromKind(int kind);
    // Paper codes of a kind, each {"Code": n}; a kind whose papers come from
    // the printer (papersFromPrinter) asks the printer behind the Bonjour
    // service (see setSharedPrinterPaperSizeReader).
    static QVariantList paperSizeFromKind(int kind, const QVariantMap &service);

    // The supplies list of a printer, by address or by its Bonjour service.
    static QVariantList printerSupplies(const QString &address, const QVariantMap &bonjourInfo, const SnmpOptions &snmp = {});

    // 1-based position of the first element equal to name; 0 when none.
    static int findPDL(const QStringList &names, const QString &name);
    // YES when an element contains text.
    static bool searchPDL(const QStringList &names, const QString &text);

    static QVariantMap makePrinterDictionary(const QString &name, int kind, int resolution);
    static QVariantMap makeESCPAGESPrinterDictionary(const QString &name, int kind, int resolution);
    // Stores the full language table as the information's printer language.
    static void makePDLDictionary(QVariantMap &information, int kind);
    // Stores the kind and its row's information resolution (300 for a kind outside the table).
    static void makeOtherDictionary(QVariantMap &information, int kind);

    // The first ESC/Page-S model name that model contains; null when none.
    static QString supportESCPAGESModel(const QString &model);
    static QStringList ESCPAGESModels();
    // Language names for the command-set tokens of an IEEE 1284 device ID.
    static QStringList printerInformationFromDeviceServer(const QStringList &tokens);

    // Hooks that discovery and the PDF-over-IPP code fill in at start-up.
    // Resolves a Bonjour information dictionary to a dotted IPv4 address;
    // null when it does not resolve. Without it a service never resolves.
    using BonjourAddressResolver = std::function<QString(const QVariantMap &bonjourInfo)>;
    static void setBonjourAddressResolver(BonjourAddressResolver resolver);
    // The page-size list of the IPP printer behind a Bonjour service, read from
    // its PPD; empty when the service does not resolve. Without a reader of
    // its own, the PDF kind resolves the service and reads the PPD over IPP
    // (PrinterPDF::sharedPrinterPaperSizes).
    using SharedPrinterPaperSizeReader = std::function<QVariantList(const QVariantMap &service)>;
    static void setSharedPrinterPaperSizeReader(SharedPrinterPaperSizeReader reader);

private:
    static QString resolveBonjourAddress(const QVariantMap &bonjourInfo);
};

} // namespace tw
