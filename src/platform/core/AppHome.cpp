/*
 * Hands out the paths of the program's private folders and makes each one before returning it. The
 * folder functions build on root(), which picks the base from the environment, and go through
 * ensure(), which does the making. No path is kept between calls, so a changed variable or a
 * deleted folder is picked up by the next call.
 */
#include "platform/core/AppHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tw::AppHome {

namespace {

QString ensure(const QString &path, QFile::Permissions permissions = {})
{
    QDir().mkpath(path);
    // Empty flags leave the mode alone; otherwise it is set on every call, so a folder that
    // already existed is narrowed too.
    if (permissions)
        QFile::setPermissions(path, permissions);
    return path;
}

QString under(const QString &relative) { return ensure(root() + u'/' + relative); }

} // namespace

QString root()
{
    const QString explicitHome = qEnvironmentVariable("TIDEWREN_HOME");
    if (!explicitHome.isEmpty())
        return ensure(QDir(explicitHome).absolutePath());
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return ensure(data + QStringLiteral("/tidewren"));
}

QString documents() { return under(QStringLiteral("Documents")); }
QString inbox() { return under(QStringLiteral("Documents/Inbox")); }
QString libraryPreferences() { return under(QStringLiteral("Library/Preferences")); }
QString libraryCaches() { return under(QStringLiteral("Library/Caches")); }

QString tmp() { return ensure(root() + QStringLiteral("/tmp"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }

void removeStaleTmpFolders(const QString &pattern)
{
    QString wildcard = pattern;
    wildcard.replace(QLatin1Char('X'), QLatin1Char('?'));
    const QDir folder(tmp());
    for (const QString &name : folder.entryList({wildcard}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot))
        QDir(folder.filePath(name)).removeRecursively();
}

} // namespace tw::AppHome
