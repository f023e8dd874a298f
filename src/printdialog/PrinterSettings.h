#pragma once
// What the print dialog takes from a saved printer record when the printer
// is chosen, and which option controls each kind of printer shows.
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tw {

struct PrinterSettings {
    QString hostName; // the record's display name
    int kind = 0;
    bool bonjourMode = false;
    QVariantMap bonjourDict; // empty when the printer has none
    bool isDuplex = false;
    bool isColor = false;
    bool lprZeroLength = false;
    int printerPort = 0;
    int port9100Number = 9100; // a stored 0 reads as 9100
    QString queueName, lprUserID;
    int resolution = 0;
    QVariantList mediaList, sizeList;
    bool canSuppliesStatus = false;
    QString modelName;
    QString ipAddress; // "" for a Bonjour printer
    QString manufacture;
};

PrinterSettings printerSettingsFromRecord(const QVariantMap &record);

// Both sides: a media path of 3 or 4 among the numbers.
bool printerIsDuplex(const QVariantList &mediaPath);

// The key of a media code's text: "oKarunMediaName_N" for ESC/P-R,
// "oKarunPCL3GUIMediaName_N" for every other kind.
QString mediaNamePrefix(int printerKind);
QString mediaNameKey(int printerKind, const QVariant &mediaCode);

// The option controls a kind of printer shows (the kind table's dialog
// columns; an ink-jet kind shows its media choice where others show duplex).
struct OptionControls {
    bool color = true; // colour and sepia switches with their labels
    bool duplex = true; // duplex switch and label
    bool media = false; // media button and quality control
    bool tray = false; // tray control
};
OptionControls optionControls(int printerKind);

// Vertical positions (points) of the option column on a phone.
struct PhoneOptionLayout {
    int printerButton, colorSwitch, colorLabel, sepiaSwitch, sepiaLabel, tray, mediaButton, qualityControl;
};
// The column makes room for the tray control where it is shown; tray is -1
// when it is hidden.
PhoneOptionLayout phoneOptionLayout(int printerKind);

} // namespace tw
