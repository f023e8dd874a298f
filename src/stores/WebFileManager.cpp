/*
 * Builds zero-padded file names from a number and an extension in two folders, and turns names or
 * addresses from outside back into paths there. A capture file takes its number from the last name
 * in its folder; a saved file takes it from a counter in UserDefaults, moved on before the file is
 * written. isSafeExtension() guards names being written and savedFilePath() names being looked up,
 * so their rules must agree. No list of files is kept in memory: the answers follow the folders as
 * they are on disk.
 */
#include "stores/WebFileManager.h"

#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Values.h"
#include "platform/pdf/PDFDocument.h"
#include "stores/StoreFiles.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace tw {

namespace {

const QStringList kImageExtensions = {"tiff", "TIFF", "tif", "TIF", "jpeg", "JPEG", "jpg",
                                      "JPG",  "png",  "PNG", "GIF", "gif",  "BMP",  "bmp"};
const QStringList kPDFExtensions = {"pdf", "PDF"};

// Cuts the folders off first, so that a dot in a folder name is not taken for the file's: "a.b/c"
// gives an empty string, "a/x.tar.gz" gives "gz".
QString extensionOf(const QString &path)
{
    const QString name = path.section(u'/', -1);
    const int dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString ensureDir(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

// Listing in a fixed order (the file system's own order is arbitrary).
QStringList listing(const QString &dir)
{
    // Numbers padded to eight digits sort as text in number order, so the first entry is the
    // lowest number.
    return QDir(ensureDir(dir)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

int pdfFilePageCount(const QString &path)
{
    const std::unique_ptr<PDFDocument> doc = PDFDocument::open(path);
    return doc ? doc->numberOfPages() : 0; // 0 while locked
}

QString WebFileManager::webFilesDir() { return ensureDir(AppHome::libraryPreferences() + QStringLiteral("/WebFiles")); }
QString WebFileManager::saveDir() { return ensureDir(AppHome::libraryPreferences() + QStringLiteral("/WebSavedFiles")); }

bool WebFileManager::isSafeExtension(const QString &extension)
{
    return !extension.isEmpty() && extension.size() <= 16 && !extension.contains(u'/') && !extension.contains(u'\\') &&
        !extension.contains(QChar(0)) && !extension.contains(QStringLiteral(".."));
}

QString WebFileManager::savedFilePath(const QString &name)
{
    // Padding gives at least 8 digits and the largest long long has 19, hence 8 to 19. The pattern
    // alone would let "00000012.a..b" through, so ".." is tested apart.
    static const QRegularExpression form(QStringLiteral("^[0-9]{8,19}\\.[^/\\\\\\x00]{1,16}$"));
    if (!form.match(name).hasMatch() || name.contains(QStringLiteral("..")))
        return {};
    return saveDir() + u'/' + name;
}

void WebFileManager::deleteWebFiles() { emptyFolder(webFilesDir()); }

int WebFileManager::webFilesCount()
{
    const QStringList names = listing(webFilesDir());
    // One PDF stands for all its pages: 00000001.pdf with 12 pages answers 12, not 1.
    if (!names.isEmpty() && isPDFFile(names.first()))
        return pdfFilePageCount(webFilesDir() + u'/' + names.first());
    return int(names.size());
}

int WebFileManager::appendWebFiles(const QByteArray &data, const QString &extension)
{
    if (!isSafeExtension(extension))
        return 0;
    QStringList names = listing(webFilesDir());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    // After 00000007.png the next number is 8, whatever the new extension; gaps lower down are not
    // filled.
    const int number = names.isEmpty() ? 1 : intValue(names.last()) + 1;
    return writeFileAtomically(getWebFileURLString(number, extension), data) ? number : 0;
}

QString WebFileManager::getWebFileURLString(int number, const QString &extension)
{
    return QStringLiteral("%1/%2.%3").arg(webFilesDir()).arg(number, 8, 10, QChar(u'0')).arg(extension);
}

QUrl WebFileManager::getWebFileURL(int number, const QString &extension)
{
    return QUrl::fromLocalFile(getWebFileURLString(number, extension));
}

UIImage WebFileManager::getWebImageFile(int number, const QString &extension)
{
    if (!isSafeExtension(extension))
        return {};
    return UIImage::imageWithContentsOfFile(getWebFileURLString(number, extension));
}

UIImage WebFileManager::getWebFile(int number) { return getWebImageFile(number, QStringLiteral("png")); }

bool WebFileManager::isImage(const QString &path) { return kImageExtensions.contains(extensionOf(path)); }
bool WebFileManager::isPDFFile(const QString &path) { return kPDFExtensions.contains(extensionOf(path)); }

bool WebFileManager::isPDF(const QString &path)
{
    if (isPDFFile(path))
        return true;
    // From here the path plays no part: while a PDF is first in the capture store, even
    // "page.html" answers true, and isFile() follows.
    return captureHoldsPDF();
}

bool WebFileManager::captureHoldsPDF()
{
    const QStringList names = listing(webFilesDir());
    return !names.isEmpty() && isPDFFile(names.first());
}

bool WebFileManager::isFile(const QString &path) { return isImage(path) || isPDF(path); }

QString WebFileManager::saveFile(const QByteArray &data, const QString &extension)
{
    if (!isSafeExtension(extension))
        return {};
    const std::optional<long long> index = reserveSavedNames(1);
    if (!index)
        return {};
    // The raised counter is written out before the file, so a failure in between leaves a number
    // unused instead of handing it out twice.
    UserDefaults::standard().synchronize();
    return saveFileAt(*index, data, extension);
}

std::optional<long long> WebFileManager::reserveSavedNames(long long count)
{
    UserDefaults &defaults = UserDefaults::standard();
    const long long index = defaults.integerForKey(QStringLiteral("Web File Index"));
    // Testing count first keeps LLONG_MAX - count from overflowing. With the counter at 41 and a
    // count of 3, 44 is stored and the caller owns 41, 42 and 43.
    if (index < 0 || count < 0 || index > LLONG_MAX - count)
        return std::nullopt;
    defaults.setInteger(index + count, QStringLiteral("Web File Index"));
    return index;
}

QString WebFileManager::saveFileAt(long long index, const QByteArray &data, const QString &extension)
{
    if (!isSafeExtension(extension) || index < 0)
        return {};
    const QString name = QStringLiteral("%1.%2").arg(index, 8, 10, QChar(u'0')).arg(extension);
    return writeFileAtomically(saveDir() + u'/' + name, data) ? name : QString();
}

namespace {
QString lastComponent(const QString &address)
{
    const QUrl url(address);
    // path() leaves out a query, which would otherwise end up in the name; text that is no valid
    // URL is split as it stands.
    const QString path = url.isLocalFile() ? url.toLocalFile() : (url.isValid() ? url.path() : address);
    return path.section(u'/', -1);
}
} // namespace

QString WebFileManager::savedFileForAddress(const QString &address) { return savedFilePath(lastComponent(address)); }

int WebFileManager::pdfPageNumber(const QString &address)
{
    const QString saved = savedFileForAddress(address);
    if (!saved.isEmpty()) {
        if (const int n = pdfFilePageCount(saved))
            return n;
    }
    const QUrl url(address);
    return pdfFilePageCount(url.isLocalFile() ? url.toLocalFile() : address);
}

UIImage WebFileManager::getFileImage(const QString &address)
{
    const QString saved = savedFileForAddress(address);
    return saved.isEmpty() ? UIImage() : UIImage::imageWithContentsOfFile(saved);
}

void WebFileManager::removeFile(const QString &name)
{
    // Only a name of the store's own form yields a path, so an empty name removes nothing. The
    // archive import relies on this when it clears a list with empty names in it.
    const QString saved = savedFilePath(name);
    if (!saved.isEmpty())
        QFile::remove(saved);
}

} // namespace tw
