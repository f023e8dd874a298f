#pragma once
// The names the printer setup screens hand their results back by. Each is
// posted synchronously on the main thread.
#include <QString>

namespace tw {

// After a new printer is saved (pad only; object nil).
inline const QString TidewrenAddPrinterNotification = QStringLiteral("TidewrenAddPrinterNotification");
// After a saved printer is updated (pad only; object nil).
inline const QString TidewrenReloadPrinterNotification = QStringLiteral("TidewrenReloadPrinterNotification");
// The discovery list's choice; sender: the list.
inline const QString TidewrenBonjourSelect = QStringLiteral("TidewrenBonjourSelect");
// The advanced settings' Done; sender: the advanced screen.
inline const QString TidewrenAdvancedDone = QStringLiteral("TidewrenAdvancedDone");
// The model list going away; object: the chosen model name.
inline const QString TidewrenModelSelect = QStringLiteral("TidewrenModelSelect");
// The page and copies picker's Done; sender: the picker.
inline const QString TidewrenPageSelectDone = QStringLiteral("TidewrenPageSelectDone");
// The supplies view closing (pad only; object nil).
inline const QString TidewrenEndSuppliesNotification = QStringLiteral("TidewrenEndSuppliesNotification");

} // namespace tw
