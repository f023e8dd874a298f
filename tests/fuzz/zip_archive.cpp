// ZIP archives from outside, extracted into a private home made for the
// run (in memory): every file written lies in the archive's own folder, holds no more
// than its limit, all of them no more than 64 times the archive, and the
// folder goes away with removeUnzipFiles().
#include "FuzzSupport.h"
#include "web/ZipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// In memory where the system offers it: every input makes and removes a
// folder of files.
QTemporaryDir &home()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zip-fuzz-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/zip-fuzz-XXXXXX"));
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("TIDEWREN_HOME", home().path().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = home().path() + QStringLiteral("/input.zip");
    {
        QFile file(path);
        tw::fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tw::fuzz::bytes(data, size));
    }
    const std::optional<tw::UnzipResult> result = tw::unzipAddFile(path);
    tw::fuzz::check(result.has_value());
    quint64 written = 0;
    for (const tw::UnzipEntry &entry : result->files) {
        const QFileInfo file(entry.urlName);
        tw::fuzz::check(file.canonicalFilePath().startsWith(QDir(result->folder).canonicalPath() + u'/'));
        tw::fuzz::check(quint64(file.size()) <= tw::kUnzipMaxEntryBytes && file.size() > 0);
        tw::fuzz::check(!entry.fileName.isEmpty() && !entry.fileName.contains(u'/'));
        written += quint64(file.size());
    }
    // No archive writes more than 64 times its own size.
    tw::fuzz::check(written <= 64 * quint64(size));
    tw::removeUnzipFiles(*result);
    tw::fuzz::check(!QFileInfo::exists(result->folder));
    return 0;
}
