/*
 * Prepares one mail, or one of its attachments, for printing. The .eml file is read and taken
 * apart, its header goes to the renderer, and then the options and the format choose the way:
 * plain text is handed over as it is, PDFs and pictures are read from a saved file, and HTML or
 * text is loaded into a web view and captured. Every way that fails leaves a message in err,
 * except a shortage of memory, which goes to noteMemoryShort.
 */
#include "MailPages.h"

#include "platform/core/MemoryShort.h"
#include "PictureFiles.h"
#include "WebPages.h"

#include "engine/job/oKarunKey.h"
#include "mail/MailFile.h"
#include "platform/core/AppHome.h"
#include "platform/core/MemoryShort.h"
#include "platform/core/UserDefaults.h"
#include "render/MailWebView.h"
#include "stores/WebFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineView>

#include <new>

namespace tw {

namespace {

// The screen a captured mail is seen through, in CSS pixels.
const QSize kViewport(768, 1024);

std::optional<MailFile> readMail(const QString &path, QTextStream &err)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "printjob: cannot read " << path << "\n";
        return std::nullopt;
    }
    // Checked before readAll(), so that an oversized file is never loaded into memory.
    if (file.size() > MailFileLimits().maxBytes) {
        err << "printjob: " << path << " is larger than " << MailFileLimits().maxBytes << " bytes\n";
        return std::nullopt;
    }
    QString error;
    std::optional<MailFile> mail = readMailFile(file.readAll(), &error);
    if (!mail)
        err << "printjob: " << path << ": " << error << "\n";
    return mail;
}

// Any text type other than HTML is shown as plain text: text/csv in iso-8859-1 gives
// "text/plain;charset=iso-8859-1". Without a charset none is named.
QString contentType(const MailAttachment &a)
{
    const QString type = a.mimeType.startsWith("text/html") ? QStringLiteral("text/html") : QStringLiteral("text/plain");
    return a.charset.isEmpty() ? type : type + QStringLiteral(";charset=") + QString::fromLatin1(a.charset);
}

} // namespace

MailJobPages::MailJobPages(const CaptureRequest &request) : m_request(request) {}
// Defined where MailWebView is a complete type, which destroying m_web needs.
MailJobPages::~MailJobPages() = default;

bool MailJobPages::prepare(QTextStream &err)
{
    const QString &eml = m_request.address;
    const MailJobOptions &options = m_request.mailOptions;
    const unsigned format = m_request.format;
    // New content: nothing of an earlier run may be counted.
    WebFileManager::deleteWebFiles();
    // The mail is read whole and taken apart: its parts are copies of its bytes.
    std::optional<MailFile> mail;
    try {
        mail = readMail(eml, err);
    } catch (const std::bad_alloc &) {
        noteMemoryShort(QStringLiteral("reading the mail %1 (%2)").arg(eml, megabytes(QFileInfo(eml).size())));
        return false;
    }
    if (!mail)
        return false;
    const IMAPMessageHeader &h = mail->header;
    m_renderer.setHeader(std::make_shared<const MailHeader>(MailHeader{h.from(), h.subject(), h.date(), h.to()}));
    m_renderer.setWebHighResolution(int(UserDefaults::standard().integerForKey(QStringLiteral("Web High Resolution"))));
    // Either one is enough: the option can allow remote content for this job, but its absence does
    // not overrule a setting that allows it.
    const bool allowRemote = options.allowRemote || MailWebView::remoteContentAllowed();
    if (!options.attachment) {
        // Formats up to 702 print the plain text, 703 and 704 the HTML. A mail that has only the
        // other body is refused with a hint instead of printing an empty page.
        if (format <= 702) {
            if (mail->plainText.isNull() && !mail->htmlText.isNull()) {
                err << "printjob: the mail has no plain-text body; its HTML body prints with --format 703 or 704\n";
                return false;
            }
            m_renderer.setPlainText(mail->plainText);
            return true;
        }
        if (mail->htmlText.isNull()) {
            err << "printjob: the mail has no HTML body; its text prints with --format 700 to 702\n";
            return false;
        }
        m_renderer.setHtmlText(mail->htmlText);
        return capture(mail->htmlText.toUtf8(), QStringLiteral("text/html;charset=utf-8"), allowRemote, err);
    }
    // Attachments count from 1, so 2 means attachments[1] and a number equal to the size is still
    // valid.
    if (size_t(options.attachment) > mail->attachments.size()) {
        err << "printjob: the mail has " << mail->attachments.size() << " attachments, not " << options.attachment << "\n";
        return false;
    }
    const MailAttachment &attachment = mail->attachments[size_t(options.attachment - 1)];
    const QString folder = AppHome::tmp() + QStringLiteral("/attachments");
    QString error;
    // The path is empty when the folder cannot be made as well as when saving fails. Only saving
    // can fill error, which is how the message below tells the two apart.
    const QString path = QDir().mkpath(folder) ? saveAttachment(attachment, folder, &error) : QString();
    if (path.isEmpty()) {
        err << "printjob: " << (error.isEmpty() ? QStringLiteral("cannot make ") + folder : error) << "\n";
        return false;
    }
    m_renderer.setUrl(path);
    m_renderer.setTmpFileMode(true);
    // The page shows the name given in the mail; without one, the last component of the saved path
    // stands in.
    m_renderer.setAttachmentName(attachment.fileName.isEmpty() ? QDir(path).dirName() : attachment.fileName);
    if (WebFileManager::isImage(path) && !checkPicture(path, m_request.area, m_request.cover, err))
        return false;
    // Decided by the saved file before the declared MIME type is looked at, so a PDF sent under a
    // generic type can still print. The renderer reads such a file without a web view, and 0 pages
    // means failure.
    if (WebFileManager::isPDF(path) || WebFileManager::isImage(path)) {
        if (m_renderer.readWebData() == 0) {
            err << "printjob: attachment " << options.attachment << ": "
                << (m_renderer.webError().isEmpty() ? QStringLiteral("no page to print") : m_renderer.webError()) << "\n";
            return false;
        }
        return true;
    }
    if (!attachment.mimeType.startsWith("text/")) {
        err << "printjob: attachment " << options.attachment << " (" << attachment.mimeType << ") cannot be printed\n";
        return false;
    }
    // The view gets the attachment's bytes from memory, not the saved file, together with the
    // charset that the mail declares.
    return capture(attachment.data, contentType(attachment), allowRemote, err);
}

// Loads the data into a new web view, waits for it and captures it into the renderer. The view is
// kept in m_web, so it lives on after this returns.
bool MailJobPages::capture(const QByteArray &data, const QString &mimeType, bool allowRemote, QTextStream &err)
{
    m_web = std::make_unique<MailWebView>(allowRemote);
    QWebEngineView *view = m_web->view();
    view->resize(kViewport);
    view->show();
    QString error;
    // The callback must arrive from the event loop started below: exit() has no effect before
    // exec() runs, and the wait would then not end. error is held by reference, which works
    // because this function stays in exec() until the callback has fired.
    m_web->load(data, mimeType, [&error](const QString &loadError) {
        error = loadError;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    if (!error.isEmpty()) {
        err << "printjob: " << error << "\n";
        return false;
    }
    // A capture that yields nothing counts as failure. The URL is empty because the content came
    // from memory.
    return captureContent(m_renderer, view, QUrl(), kViewport, err) > 0;
}

void MailJobPages::configure(const QVariantMap &params) { configureRenderer(m_renderer, params); }

} // namespace tw
