#pragma once
// Two folders of files under Library/Preferences: the capture store
// "WebFiles" (the numbered page images, or the one document, of the page
// being printed) and the saved-file store "WebSavedFiles" (documents the
// browser and file viewers downloaded, numbered by the "Web File Index"
// setting). Also the file-type tests and the two downloads of the printing
// path, which answer on the caller's event loop and never block it.
//
// Extensions and names that come from outside never leave their folder: an
// extension with a path separator, a NUL, "..", or more than 16 characters
// is refused, and a saved file is named only as "%08d.<extension>".
#include "platform/graphics/UIImage.h"
#include "platform/net/URLFetch.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace tw {

class WebFileManager {
public:
    static QString webFilesDir(); // Library/Preferences/WebFiles
    static QString saveDir(); // Library/Preferences/WebSavedFiles

    // Capture store.
    static void deleteWebFiles();
    // Items in the store; the page count instead when its first item is a PDF.
    static int webFilesCount();
    // Writes the data as the number after the last one in the store (1 for
    // an empty store) and answers that number; 0 when refused or not written.
    static int appendWebFiles(const QByteArray &data, const QString &extension);
    static QString getWebFileURLString(int number, const QString &extension);
    static QUrl getWebFileURL(int number, const QString &extension);
    static UIImage getWebImageFile(int number, const QString &extension);
    static UIImage getWebFile(int number); // the page image "png"

    // File types by extension (exact, case-sensitive).
    static bool isImage(const QString &path);
    static bool isPDFFile(const QString &path);
    // A PDF extension, or else a capture store whose first item is a PDF.
    static bool isPDF(const QString &path);
    static bool isFile(const QString &path);

    // GETs answered once, later, on the caller's thread; dropped when the
    // context is destroyed first. A transfer that stalls for timeoutMs fails.
    // isPDFData: the body when it is longer than 4 bytes and starts with
    // "%PDF"; nothing for an image address (no request) and for any other
    // reply or failure: a body that begins otherwise is not read further.
    static void isPDFData(const QString &address, QObject *context,
                          std::function<void(const std::optional<QByteArray> &pdf)> done, int timeoutMs = kTransferTimeoutMs);
    static void getFile(const QString &address, QObject *context, std::function<void(const URLFetchResult &)> done,
                        int timeoutMs = kTransferTimeoutMs);

    // Saved-file store.
    // Takes "Web File Index", stores it plus one, writes the data under
    // "%08d.<extension>" (eight digits or more) and answers that name; empty
    // when refused (a bad extension, a negative counter) or not written.
    static QString saveFile(const QByteArray &data, const QString &extension);
    // For many files at once: takes count numbers of "Web File Index" and
    // answers the first, leaving the settings to be written by the caller
    // once it has recorded the files; nothing when the counter cannot go on.
    static std::optional<long long> reserveSavedNames(long long count);
    // Writes the data under the reserved number (any thread); the name, or
    // empty when refused or not written.
    static QString saveFileAt(long long index, const QByteArray &data, const QString &extension);
    // Whether a saved file can take that extension (see above).
    static bool isSafeExtension(const QString &extension);
    // Pages of the saved file named by the address's last component, else of
    // the PDF at the address itself; 0 when neither opens.
    static int pdfPageNumber(const QString &address);
    static UIImage getFileImage(const QString &address);
    // The saved file named by the address's last component; empty unless
    // that name has the store's own form.
    static QString savedFileForAddress(const QString &address);
    // Whether the capture store's first item is a PDF.
    static bool captureHoldsPDF();
    static void removeFile(const QString &name);

    // Limits of the downloads.
    static constexpr qint64 kMaxDownloadBytes = 256LL << 20;
    static constexpr int kTransferTimeoutMs = 60000;

private:
    // The saved file's path for a store name of the form "%08d.<extension>"; empty otherwise.
    static QString savedFilePath(const QString &name);
};

// Pages of a PDF file; 0 when it does not open or is locked.
int pdfFilePageCount(const QString &path);

} // namespace tw
