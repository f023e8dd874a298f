#pragma once
// A small stand-alone preview: downloads one item of a cloud service (a
// Google Docs document as PDF, a Dropbox file, an Evernote note as HTML)
// through its own CloudDownloadController and shows the file in a web view
// as large as the screen. A failed download shows "Download Error...".
// The creator sets the kind's source before the view loads. The downloaded
// page reaches neither other files nor the network and runs no scripts.
// Main thread only.
#include "dropbox/DBMetadata.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "webdav/QMDownloadControllerBase.h"

#include <QPointer>
#include <memory>

namespace tw {

class CloudDownloadController;
class EvernoteManager;
class GDataEntryBase;

class CloudContentsViewController : public ViewController, public QMDownloadControllerBaseDelegate {
    Q_OBJECT
public:
    enum ContentsType { GoogleDocsEntry = 0, DropboxFile = 1, EvernoteNote = 2 };

    CloudContentsViewController();
    ~CloudContentsViewController() override;

    int downloadContentsType() const { return m_downloadContentsType; }
    // Sources; each sets the kind too. The item's name is the screen's title.
    void setEntryBase(std::shared_ptr<GDataEntryBase> entry);
    void setDropBoxMetaData(const DBMetadata &metadata);
    void setEvernoteNote(std::shared_ptr<EvernoteManager> manager, const QString &noteGuid, const QString &noteTitle);

    QString destPath() const { return m_destPath; }
    const std::shared_ptr<CloudDownloadController> &downloadController() const { return m_downloadController; }
    WebView *webView() const { return m_webView; }

    void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &controller, const QString &path) override;
    void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &controller, const Error &error) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    bool startDownload();
    void setLoading(bool loading);

    int m_downloadContentsType = GoogleDocsEntry;
    QString m_destPath;
    std::shared_ptr<CloudDownloadController> m_downloadController;
    std::shared_ptr<GDataEntryBase> m_entryBase;
    DBMetadata m_dropBoxMetaData;
    std::shared_ptr<EvernoteManager> m_evernoteManager;
    QString m_noteGuid;
    QPointer<WebView> m_webView;
    bool m_loading = false;
};

} // namespace tw
