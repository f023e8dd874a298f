#pragma once
// The shell's notification names and settings keys, in one place. Notifications
// are delivered synchronously on the posting thread (NotificationCenter.h);
// settings are words separated by blanks, written and then synchronised.
#include <QString>

namespace tw {

// Notifications of the shell: name, and what the object carries.
inline const QString TidewrenLaunchingWithOptionsNotification =
    QStringLiteral("TidewrenLaunchingWithOptionsNotification");   // a URL (QUrl) or launch options (QVariantMap)
inline const QString TidewrenPrintStartNotification = QStringLiteral("TidewrenPrintStartNotification");   // none
inline const QString TidewrenCaptureNotification = QStringLiteral("TidewrenCaptureNotification");   // true
inline const QString TidewrenOpenURLNotification = QStringLiteral("TidewrenOpenURLNotification");   // none
inline const QString TidewrenTouchNotification = QStringLiteral("TidewrenTouchNotification");   // QPointF in grid coordinates
inline const QString TidewrenMemoDoneNotification = QStringLiteral("TidewrenMemoDoneNotification");
inline const QString TidewrenPreferenceReloadNotification = QStringLiteral("TidewrenPreferenceReloadNotification");
inline const QString TidewrenRestrictionsNotification = QStringLiteral("TidewrenRestrictionsNotification");
inline const QString TidewrenRestrictionsReloadNotification =
    QStringLiteral("TidewrenRestrictionsReloadNotification");
inline const QString TidewrenWebTopPageNotification = QStringLiteral("TidewrenWebTopPageNotification");
inline const QString TidewrenWebDAVBookmarkDoneNotification =
    QStringLiteral("TidewrenWebDAVBookmarkDoneNotification");   // [address, title(, tree)]
inline const QString TidewrenWebDAVDoneNotification =
    QStringLiteral("TidewrenWebDAVDoneNotification");   // the download controller
inline const QString TidewrenAdjustToolbarNotification = QStringLiteral("TidewrenAdjustToolbarNotification");
inline const QString TidewrenBookmarkScrollNotification = QStringLiteral("TidewrenBookmarkScrollNotification");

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
