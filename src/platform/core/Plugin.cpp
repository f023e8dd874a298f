#include "platform/core/Plugin.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace tw {

void *loadPluginEntry(const QString &built, const char *entry, QString *why)
{
    const QString besideProgram = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2)
                                  + u'/' + QFileInfo(built).fileName();
    for (const QString &path : {built, besideProgram}) {
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (void *found = handle ? dlsym(handle, entry) : nullptr)
            return found;
        if (why)
            *why = QString::fromLocal8Bit(dlerror());
    }
    return nullptr;
}

} // namespace tw
