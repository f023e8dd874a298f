#pragma once
// The shell's settings keys, in one place: words separated by blanks, written
// and then synchronised. The notification names the shell posts and observes
// are in platform/core/NotificationNames.h, where every module reads them.
#include "platform/core/NotificationNames.h"

#include <QString>

namespace tw {

// Settings read or written by the shell.
inline const QString kDefaultPaperSizeKey = QStringLiteral("Default PaperSize");
inline const QString kAddressFormatKey = QStringLiteral("Address Format");
inline const QString kWebHighResolutionKey = QStringLiteral("Web High Resolution");
inline const QString kRestrictionWebKey = QStringLiteral("Restriction Web");
inline const QString kRestrictionServerKey = QStringLiteral("Restriction Server");
inline const QString kRestrictionCameraKey = QStringLiteral("Restriction Camera");
inline const QString kRestrictionDocumentsKey = QStringLiteral("Restriction Documents");
inline const QString kRestrictionMailKey = QStringLiteral("Restriction Mail");
inline const QString kPasscodeKey = QStringLiteral("Passcode");
inline const QString kExtensionAreaKey = QStringLiteral("Extension area");
inline const QString kSaveCameraKey = QStringLiteral("Save Camera");
inline const QString kCameraDateKey = QStringLiteral("Camera date");
inline const QString kCameraTimeKey = QStringLiteral("Camera time");
inline const QString kWebPageKey = QStringLiteral("Web Page");
inline const QString kWebPageURLKey = QStringLiteral("Web Page URL");
inline const QString kCurrentIconPositionKey = QStringLiteral("Current Icon Position");
inline const QString kManualVersionKey = QStringLiteral("Manual Version");

} // namespace tw
