/*
 * Finds an unused name by probing the folder; it creates nothing, so the name is not reserved.
 */
#include "platform/core/FreeName.h"

#include <QDir>
#include <QFileInfo>

namespace tw {

QString freeNameInFolder(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" splits into "a.tar" and ".gz", giving "a.tar (2).gz"; ".profile" has its dot at 0
    // and stays whole.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}

} // namespace tw
