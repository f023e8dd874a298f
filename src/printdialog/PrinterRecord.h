#pragma once
// The saved printer record ("Printers" entries): its keys, the state of the
// printer edit form it is built from, and the rules that fill that form from
// a printer's answer. No widgets: the edit screen shows a PrinterForm.
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tw {

namespace PrinterKey {
inline const QString HostName = QStringLiteral("Host Name");
inline const QString BonjourMode = QStringLiteral("Bonjour Mode");
inline const QString PrinterBonjourName = QStringLiteral("Printer Bonjour Name");
inline const QString BonjourInformation = QStringLiteral("Bonjour Information");
inline const QString PrinterIPAddress = QStringLiteral("Printer IPAddress");
inline const QString PrinterName = QStringLiteral("Printer Name");
inline const QString PrinterKind = QStringLiteral("Printer Kind");
inline const QString PrinterKindID = QStringLiteral("Printer Kind ID");
inline const QString PrinterLanguage = QStringLiteral("Printer Language");
inline const QString PrinterResolution = QStringLiteral("Printer Resolution");
inline const QString PrinterMediaPathBool = QStringLiteral("Printer Media Path Bool");
inline const QString PrinterMediaPath = QStringLiteral("Printer Media Path"); // older records; read only
inline const QString PrinterColorants = QStringLiteral("Printer Colorants");
inline const QString LprData = QStringLiteral("Lpr Data");
inline const QString PrinterMediaList = QStringLiteral("Printer Media List");
inline const QString PrinterSizeList = QStringLiteral("Printer Size List");
inline const QString PrinterPort = QStringLiteral("Printer Port");
inline const QString QueueName = QStringLiteral("Queue Name");
inline const QString LPRUserID = QStringLiteral("LPR User ID");
inline const QString Port9100Number = QStringLiteral("Port9100 Number");
inline const QString CanSuppliesStatus = QStringLiteral("Can Supplies Status");
inline const QString SuppliesLevel = QStringLiteral("Supplies Level");
inline const QString SuppliesLevelDate = QStringLiteral("Supplies Level Date");
inline const QString Manufacture = QStringLiteral("Manufacture");
} // namespace PrinterKey

// The port control's segments.
enum PrinterPortSegment : int { PortLpr = 0, PortRaw = 1 };

inline constexpr int kDefaultPort9100 = 9100;
// CPDL/Page printers (KindCpdlPage) take their jobs on this queue unless one is typed.
inline const QString kCpdlPageQueue = QStringLiteral("diveza0");

// What the edit form holds: everything a record is built from.
struct PrinterForm {
    bool bonjourMode = false;
    QString bonjourName; // the service name the discovery list showed
    QVariantMap serviceDict; // {"Domain", "Type", "Name"}
    QString address; // typed address, or the saved one
    QString printerName; // model name
    QString printerKind; // language list the printer reported
    int kind = 0;
    QVariantMap langDict;
    int resolution = 0;
    unsigned colorants = 0; // 4 colour, 1 monochrome, 0 before any answer
    bool color = true; // the colour switch
    bool duplex = true; // the duplex switch
    bool lprData = false; // the LPR data switch
    QVariantList mediaList, sizeList;
    int port = PortRaw;
    QString queueName, lprUserID;
    int port9100Number = kDefaultPort9100;
    bool canSuppliesStatus = false;
    QVariantList suppliesLevel;
    QString suppliesDate;
    QString manufacture;
};

// The name a new record asks for: the service name in Bonjour mode, else the address.
QString wantedHostName(const PrinterForm &form);
// The record of the form, saved under hostName.
QVariantMap makePrinterRecord(const PrinterForm &form, const QString &hostName);
// The form of a saved record: the stored LPR data switch, a stored port
// outside 9000-9999 as 9100, the kind and language table derived from the
// language list when the record lacks them. A table that names no language
// we know becomes every language the engine offers such a printer.
PrinterForm printerFormFromRecord(const QVariantMap &record);

// Fills the form from a printer-information dictionary (keys "oKarun
// Information ..."), each key only when present: model, language list,
// kind, language table (every language offered when it names none we
// know), resolution, duplex, colour, media and paper lists, supplies flag,
// the kind-12 queue, maker.
void applyPrinterInformation(PrinterForm &form, const QVariantMap &information);
// Makes kind the one in use: resolution, media list (when the kind has one)
// and paper list follow.
void selectLanguage(PrinterForm &form, int kind);

// Which of the colour and duplex controls a kind shows.
struct KindVisibility {
    bool color = true;
    bool duplex = true;
};
KindVisibility kindVisibility(int kind);

// A stored raw port, 9100 when absent or outside 9000-9999.
int storedPort9100(const QVariant &value);
// The port picker: digit 0-2 (hundreds, tens, units) of port - 9000.
int portDigit(int port, int component);
int portWithDigit(int port, int component, int digit);

// LPR fields go into control-file lines: printable ASCII without blanks,
// the queue at most 255 bytes, the user at most 31. Empty is allowed.
bool isValidQueueName(const QString &queue);
bool isValidLprUser(const QString &user);
// A dotted IPv4 address or an RFC 1123 host name.
bool isValidPrinterAddress(const QString &address);

} // namespace tw
