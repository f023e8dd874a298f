#pragma once
// The setup manual: a PDF from the maker's site, fetched over HTTPS only,
// kept under Library/Preferences (ManualCache.h) and shown from that copy.
// A copy that is missing or older than the application is downloaded first,
// once, in the background behind a busy overlay, up to a size limit and
// while it keeps coming; only a 2xx reply holding a PDF is kept, and
// "Manual Version" is written after it was. A download that fails or brings
// something else keeps nothing: with an older copy an alert tells why and
// the copy is shown; without one the page says that the manual could not
// be downloaded, why, and offers Retry. Cancel stops the download without
// an alert and closes the screen. The Print button (the right bar item, set
// by the home menu) is enabled once the manual shows.
//
// The copy is drawn by the program's own page view (PDFPages), a page at a
// time as it prints, with no web engine; the toolbar's back and forward
// turn its pages. A copy that does not open is said so on the page, with
// Retry.
#include "platform/core/UserDefaults.h"
#include "platform/net/URLFetch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "web/ui/PDFPages.h"

#include <QPointer>
#include <memory>

namespace tw {

class ActivityBGView;

class ManualViewController : public ViewController, private WebViewDelegate {
    Q_OBJECT
public:
    ManualViewController(UserDefaults &defaults, const QString &appVersion);
    ~ManualViewController() override;

    // The cache file as an absolute file URL string.
    QString filePath() const;
    // The manual's page on show, or null.
    TWPDFView *pageView() const { return m_pages.pageView(); }
    void userManualCancel();
    bool isDownloading() const { return m_download != nullptr; }
    // The page that says the download failed, with its Retry button; null while none shows.
    View *failurePage() const { return m_failure; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void startDownload();
    void showCopy();
    void showFailure(const QString &why);
    void removeFailure();
    void removeOverlay();
    void downloadArrived(const URLFetchResult &reply);
    void downloadFailed(const QString &why);
    // A load's end as the web view's delegate tells it: the copy drawn by the
    // page view ends as a finished load does.
    void webViewDidFinishLoad(WebView *) override;
    void didFailLoadWithError(WebView *, const WebError &error) override;
    void enablePrint();
    void adjustToolbar();

    UserDefaults &m_defaults;
    QString m_appVersion;
    bool m_loadFile = false;
    QPointer<ActivityBGView> m_overlay;
    QPointer<View> m_failure;
    // The context of the download in flight: dropping it stops the download.
    std::unique_ptr<QObject> m_download;
    PDFPages m_pages;
};

} // namespace tw
