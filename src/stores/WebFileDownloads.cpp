// The two downloads of the printing path, apart from the stores' files so
// that a program which only reads the stores (printjob) does not link HTTP.
#include "stores/WebFileManager.h"

#include <QTimer>

namespace tw {

void WebFileManager::isPDFData(const QString &address, QObject *context,
                               std::function<void(const std::optional<QByteArray> &)> done, int timeoutMs)
{
    if (address.isEmpty() || isImage(address)) {
        QTimer::singleShot(0, context, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // Read only as far as its first bytes, unless it is a PDF: a page whose
    // text never ends is no PDF.
    fetchURL(
        QUrl(address), context,
        [done = std::move(done)](const URLFetchResult &reply) {
            const bool pdf = reply.ok() && reply.body.size() > 4 && reply.body.startsWith("%PDF");
            done(pdf ? std::optional<QByteArray>(reply.body) : std::nullopt);
        },
        kMaxDownloadBytes, timeoutMs, LocalFiles::Refused, {}, QByteArrayLiteral("%PDF"));
}

void WebFileManager::getFile(const QString &address, QObject *context, std::function<void(const URLFetchResult &)> done,
                             int timeoutMs)
{
    fetchURL(QUrl(address), context, std::move(done), kMaxDownloadBytes, timeoutMs);
}

} // namespace tw
