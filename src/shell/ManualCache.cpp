/*
 * Locates the manual, tells whether to fetch it and stores the result. manualDownloadDue reads
 * back the file and the version that keepManual leaves behind. keepManual does not examine the
 * body, so a caller has to apply isPDFBody first.
 */
#include "shell/ManualCache.h"

#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "shell/ShellKeys.h"
#include "stores/StoreFiles.h"

#include <QFile>

namespace tw {

QString manualFilePath()
{
    // The name comes from a string table: one path component, whatever it holds.
    QString name = localizedString(QStringLiteral("SetupoKarunE"));
    // Slashes go first, then a leading dot is covered: "../x" becomes ".._x" and then "_.._x".
    name.replace(u'/', u'_');
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(u'_');
    return AppHome::libraryPreferences() + u'/' + name + QStringLiteral(".pdf");
}

QUrl manualAddress(const UserDefaults &defaults)
{
    const QString address = defaults.stringForKey(kManualURLKey);
    const QUrl url(address.isEmpty() ? localizedString(QStringLiteral("SetupoKarunEURL")) : address);
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url : QUrl();
}

bool manualDownloadDue(const UserDefaults &defaults, const QString &appVersion)
{
    if (!QFile::exists(manualFilePath()))
        return true;
    const QString stored = defaults.stringForKey(kManualVersionKey);
    // Tests for null, not empty: an empty stored version still counts as one that can differ.
    return !stored.isNull() && stored != appVersion;
}

bool isPDFBody(const QByteArray &body) { return body.startsWith("%PDF-"); }

bool keepManual(UserDefaults &defaults, const QByteArray &body, const QString &appVersion)
{
    // The file comes before the version; the other way round, a failed write would leave an old
    // copy recorded as current.
    if (!writeFileAtomically(manualFilePath(), body))
        return false;
    defaults.setObject(appVersion, kManualVersionKey);
    defaults.synchronize();
    return true;
}

} // namespace tw
