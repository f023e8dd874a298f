// Web documents that are still to be downloaded: the download that counts
// their pages. Kept apart from the drawing of web pages so that a program
// which draws them without downloading (printjob) does not link HTTP.
#include "render/DrawContents.h"
#include "stores/WebFileManager.h"

#include <QTimer>

#include <algorithm>

namespace tw {

void DrawContents::fetchDocumentData(QObject *context, std::function<void(std::optional<unsigned>)> done)
{
    const std::optional<unsigned> pages = readDocumentData();
    if (pages || m_web.tmpFileMode) {
        QTimer::singleShot(0, context, [done = std::move(done), pages] { done(pages); });
        return;
    }
    const QString address = m_web.url;
    WebFileManager::isPDFData(
        address, context,
        [this, context, address, done = std::move(done)](const std::optional<QByteArray> &pdf) {
            if (address != m_web.url) { // new content came meanwhile: it is read anew
                fetchDocumentData(context, done);
                return;
            }
            if (pdf) {
                done(unsigned(std::max(0, makePdf(*pdf))));
            } else if (webSource() == WebSource::Image) {
                WebFileManager::getFile(
                    address, context,
                    [this, context, address, done](const URLFetchResult &download) {
                        if (address != m_web.url)
                            fetchDocumentData(context, done);
                        else
                            done(unsigned(std::max(0, makeImage(download))));
                    },
                    m_web.loadLimit);
            } else {
                done(std::nullopt);
            }
        },
        m_web.loadLimit);
}

} // namespace tw
