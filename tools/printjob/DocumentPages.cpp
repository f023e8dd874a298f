/*
 * Sets a renderer up for a web page or document and, for PDFs and pictures, reads the file and
 * counts its pages. DocumentPages::prepare() runs the shared setup first, because reading depends
 * on the address and password it stores. Failures write their reason to err and return false.
 */
#include "DocumentPages.h"
#include "PictureFiles.h"
#include "RendererSetup.h"

#include "platform/core/UserDefaults.h"
#include "stores/WebFileManager.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tw {

bool readsDocumentItself(const QString &file) { return WebFileManager::isPDF(file) || WebFileManager::isImage(file); }

bool setUpWebContent(DrawContents &renderer, const CaptureRequest &request, QTextStream &err)
{
    const bool document = request.document;
    const QString &address = request.address;
    const WebJobOptions &options = request.web;
    // New content: nothing of an earlier run may be counted.
    WebFileManager::deleteWebFiles();
    // The address first: new content drops the password.
    renderer.setUrl(document ? QFileInfo(address).absoluteFilePath() : address);
    if (!options.passwordFile.isNull()) {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            err << "printjob: cannot read the password file " << options.passwordFile << "\n";
            return false;
        }
        // Only the line ending is cut: "secret\r\n" becomes "secret", while trailing spaces stay
        // part of the password.
        renderer.setPassword(QString::fromUtf8(file.readLine()).remove(QRegularExpression(QStringLiteral("[\r\n]+$"))));
    }
    renderer.setTmpFileMode(document);
    renderer.setTitleString(options.title);
    // The option is in seconds, the limit in milliseconds: 30 becomes 30000. The option's maximum
    // of 3600 keeps the product well within an int.
    renderer.setWebLoadLimit(options.loadTimeoutS * 1000);
    // A negative zoom means none was given. 0 is a real level and must not fall back to the
    // setting.
    renderer.setWebHighResolution(
        options.zoom >= 0 ? options.zoom : int(UserDefaults::standard().integerForKey(QStringLiteral("Web High Resolution"))));
    if (document && !QFileInfo(address).isFile()) {
        err << "printjob: no document " << address << "\n";
        return false;
    }
    // Only a picture document is test-decoded here; web pages and PDFs pass.
    return !(document && WebFileManager::isImage(address) && !checkPicture(address, request.area, request.cover, err));
}

bool DocumentPages::prepare(QTextStream &err)
{
    if (!setUpWebContent(m_renderer, m_request, err))
        return false;
    // No value and zero pages both count as failure; webError() tells them apart when it has a
    // reason.
    const unsigned pages = m_renderer.readDocumentData().value_or(0);
    if (pages == 0) {
        const QString &why = m_renderer.webError();
        err << "printjob: " << (why.isEmpty() ? QStringLiteral("%1 has no pages").arg(m_renderer.url()) : why) << "\n";
        return false;
    }
    return true;
}

void DocumentPages::configure(const QVariantMap &params) { configureRenderer(m_renderer, params); }

} // namespace tw
