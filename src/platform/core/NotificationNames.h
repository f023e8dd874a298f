#pragma once
// The names of the notifications by which the application's screens talk to
// each other across modules (NotificationCenter.h delivers them), with what
// the object carries. They live here, below every module, so that a poster
// and its observers read the one constant whichever modules they are in.
// Names used inside one module stay with it (the engine's "oKarun…" names,
// the printer setup's, the mail client's, the cloud managers').
#include <QString>

namespace tw {

// The shell's.
inline const QString TidewrenLaunchingWithOptionsNotification =
    QStringLiteral("TidewrenLaunchingWithOptionsNotification"); // a URL (QUrl) or launch options (QVariantMap)
inline const QString TidewrenPrintStartNotification = QStringLiteral("TidewrenPrintStartNotification"); // none
inline const QString TidewrenCaptureNotification = QStringLiteral("TidewrenCaptureNotification"); // true
inline const QString TidewrenOpenURLNotification = QStringLiteral("TidewrenOpenURLNotification"); // none
inline const QString TidewrenTouchNotification = QStringLiteral("TidewrenTouchNotification"); // QPointF in grid coordinates
inline const QString TidewrenMemoDoneNotification = QStringLiteral("TidewrenMemoDoneNotification"); // false
inline const QString TidewrenPreferenceReloadNotification = QStringLiteral("TidewrenPreferenceReloadNotification");
inline const QString TidewrenRestrictionsNotification = QStringLiteral("TidewrenRestrictionsNotification");
inline const QString TidewrenRestrictionsReloadNotification = QStringLiteral("TidewrenRestrictionsReloadNotification");
inline const QString TidewrenWebTopPageNotification =
    QStringLiteral("TidewrenWebTopPageNotification"); // the chosen address, or none when the list closes
inline const QString TidewrenWebDAVBookmarkDoneNotification =
    QStringLiteral("TidewrenWebDAVBookmarkDoneNotification"); // [address, title(, tree)]
inline const QString TidewrenWebDAVDoneNotification = QStringLiteral("TidewrenWebDAVDoneNotification"); // the download controller
inline const QString TidewrenAdjustToolbarNotification = QStringLiteral("TidewrenAdjustToolbarNotification");
inline const QString TidewrenBookmarkScrollNotification = QStringLiteral("TidewrenBookmarkScrollNotification");

// The browser's, the file viewer's and the network storage's.
inline const QString TidewrenBookmarkDisableAddButtonNotification =
    QStringLiteral("TidewrenBookmarkDisableAddButtonNotification"); // none
inline const QString TidewrenBookmarkPrintButtonEnabledNotification =
    QStringLiteral("TidewrenBookmarkPrintButtonEnabledNotification"); // a boolean
inline const QString TidewrenWebAddBookMarkDoneNotification = QStringLiteral("TidewrenWebAddBookMarkDoneNotification"); // false
inline const QString TidewrenUnZipDoneNotification = QStringLiteral("TidewrenUnZipDoneNotification"); // false
inline const QString TidewrenWebServerSettingDoneDoneNotification =
    QStringLiteral("TidewrenWebServerSettingDoneDoneNotification"); // true

} // namespace tw
