#pragma once
// Every key of a print job's parameter dictionary and of the printer
// information dictionary, typed once. The texts are stored with printers and
// settings, so they stay as they are.
#include <QString>

namespace tw::oKarunKey {

// The job: where the printer is and how to reach it.
inline const QString BonjourMode = QStringLiteral("oKarun Bonjour Mode");
inline const QString BonjourInformation = QStringLiteral("oKarun Bonjour Information");
inline const QString OpenTimeout = QStringLiteral("oKarun Open Timeout"); // Bonjour resolution attempts
inline const QString PrinterAddress = QStringLiteral("oKarun Printer Address");
inline const QString PrinterPort = QStringLiteral("oKarun Printer Port"); // non-zero: raw, else LPR
inline const QString Port9100Number = QStringLiteral("oKarun Port9100 Number");
inline const QString QueueName = QStringLiteral("oKarun Queue Name");
inline const QString LPRUserID = QStringLiteral("oKarun LPR User ID");
inline const QString LPRZeroLength = QStringLiteral("oKarun LPR zero length");
inline const QString PrinterKind = QStringLiteral("oKarun Printer Kind");
inline const QString ConnectionCheck = QStringLiteral("oKarun Connection Check");

// The job: what the encoder is told.
inline const QString Color = QStringLiteral("oKarun Color");
inline const QString PaperCode = QStringLiteral("oKarun Paper Code"); // a number, or a dictionary:
inline const QString PaperCodeCode = QStringLiteral("Code"); //   its paper code
inline const QString PaperCodeCommand = QStringLiteral("Command"); //   its paper command
inline const QString Orientation = QStringLiteral("oKarun Orientation");
inline const QString Format = QStringLiteral("oKarun Format");
inline const QString Duplex = QStringLiteral("oKarun Duplex");
inline const QString PrintMode = QStringLiteral("oKarun Print Mode");
inline const QString Effect = QStringLiteral("oKarun Effect");
inline const QString Tidewren = QStringLiteral("oKarun Tidewren"); // absent: 1, this application's renderer
inline const QString Resolution = QStringLiteral("oKarun Resolution");
inline const QString Quality = QStringLiteral("oKarun Quality");
inline const QString Media = QStringLiteral("oKarun Media");
inline const QString Layout = QStringLiteral("oKarun Layout");
inline const QString Tray = QStringLiteral("oKarun Tray");
inline const QString IsPDF = QStringLiteral("oKarun isPDF");
inline const QString ModelName = QStringLiteral("oKarun Model Name");
// The job also reads InformationManufacture and InformationCopies.

// The printer information.
inline const QString InformationModelName = QStringLiteral("oKarun Information Model Name");
inline const QString InformationManufacture = QStringLiteral("oKarun Information Manufacture");
inline const QString InformationPDL = QStringLiteral("oKarun Information PDL");
inline const QString InformationPrinterKind = QStringLiteral("oKarun Information Printer Kind");
inline const QString InformationResolution = QStringLiteral("oKarun Information Resolution");
inline const QString InformationPrinterLanguage = QStringLiteral("oKarun Information Printer Language");
inline const QString InformationESCPLanguage = QStringLiteral("oKarun Information ESCP Language");
inline const QString InformationDuplex = QStringLiteral("oKarun Information Duplex");
inline const QString InformationColor = QStringLiteral("oKarun Information Color");
inline const QString InformationSupplies = QStringLiteral("oKarun Information Supplies");
inline const QString InformationCopies = QStringLiteral("oKarun Information Copies");

// One printer of the printer-language dictionary (kind as a decimal string → printer).
inline const QString LanguagePdl = QStringLiteral("Pdl");
inline const QString LanguageKind = QStringLiteral("Kind");
inline const QString LanguageResolution = QStringLiteral("Resolution");
inline const QString LanguageModels = QStringLiteral("Models");

} // namespace tw::oKarunKey
