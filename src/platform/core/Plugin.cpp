/*
 * Locates the program's private files from the path of its running executable and resolves plug-in
 * entry points in the modules found there.
 */
#include "platform/core/Plugin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace tw {

namespace {

// Resolves links first, then drops the last component: /opt/a/bin/prog gives /opt/a/bin.
QString programFolder() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2); }

} // namespace

QString privateFilePath(const QString &fileName)
{
    const QString folder = programFolder();
    for (const QString &path :
         {folder + u'/' + fileName, folder + QStringLiteral("/" TW_PRIVATE_DIR_FROM_PROGRAM "/") + fileName}) {
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    return {};
}

void *loadPluginEntry(const QString &fileName, const char *entry, QString *why)
{
    const QString found = privateFilePath(fileName);
    // RTLD_NOW binds symbols while loading, so an unresolved one fails here and not at a later
    // call.
    void *handle = dlopen(QFile::encodeName(found.isEmpty() ? fileName : found).constData(), RTLD_NOW | RTLD_LOCAL);
    if (void *symbol = handle ? dlsym(handle, entry) : nullptr)
        return symbol;
    if (why)
        *why = QString::fromLocal8Bit(dlerror());
    return nullptr;
}

} // namespace tw
