#pragma once
// Where the setup manual comes from and where its copy is kept. The copy is
// Library/Preferences/<"SetupoKarunE">.pdf; "Manual Version" names the
// application version it was fetched for, and is written only once a
// download was kept. A download is due when there is no copy or the stored
// version differs from the application's; an absent version with a copy is
// not due.
#include "platform/core/UserDefaults.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace tw {

// The setting holding the manual's address; only an HTTPS address is used.
inline const QString kManualURLKey = QStringLiteral("Manual URL");
// The largest manual read, and how long its download may stall.
inline constexpr qint64 kMaxManualBytes = 32LL << 20;
inline constexpr int kManualTimeoutMs = 60000;

QString manualFilePath();
// The manual's address: the setting, else the string table's; an empty
// QUrl when it is not an HTTPS address, so the manual is never fetched
// unencrypted.
QUrl manualAddress(const UserDefaults &defaults);
bool manualDownloadDue(const UserDefaults &defaults, const QString &appVersion);
// A reply worth keeping: a PDF file's opening bytes.
bool isPDFBody(const QByteArray &body);
// Writes body atomically as the copy, then records appVersion; false (and
// "Manual Version" untouched) when it cannot be written.
bool keepManual(UserDefaults &defaults, const QByteArray &body, const QString &appVersion);

} // namespace tw
