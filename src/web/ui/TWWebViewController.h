#pragma once
// The in-app browser: a web view, an address field and a toolbar (back,
// forward, reload or stop, add, bookmarks, saved files, address), with a
// Print button that hands the page on screen to the home menu.
//
// The page view loads every address itself: a server that asks for a login
// is answered from the browser's logins (WebLogins) or, after the person is
// asked through the host, with what they typed: the page loads again when
// the page itself asked, else (a picture, a frame of it asked) the page
// stays and is reloaded, so that its part is asked for again; three refused
// answers for one server and realm end the asking. A page whose
// certificate the engine cannot verify is not shown: an alert names the
// host and the problem, with no way past it. Saved and local files open
// with no access to other files or to the network.
//
// The bookmark and saved-file buttons open the tree screens on the live
// trees (pad: in the browser's one popover; phone: presented); a chosen
// bookmark loads, a chosen saved file opens. "+" opens the editor: to
// bookmark the page, or, for an image or PDF, to save a copy of it, which
// is fetched with the cookies and logins the browser holds for the page's
// host (and sends them nowhere else). Under the documents restriction the
// saved-file button is an empty gap.
//
// A link, start address or saved file whose path ends in ".zip" (small
// letters) is an archive: the browser asks, then fetches it into a private
// file (ArchiveDownload) with a progress bar and a Stop button, extracts it
// (ArchiveImport) and lets the person name the folder it goes into (the
// editor's archive mode); the last imported file is shown, and entries left
// out are listed in one alert.
//
// A PDF file (one handed in, a saved one) is not left to the web engine:
// the browser draws it itself a page at a time (PDFPages), as it prints,
// at once and where the engine cannot run too; back and forward turn its
// pages, and back from its first page shows the page the web view holds.
// A PDF that needs a password goes to the web view as any file.
//
// Phone: the toolbar at the bottom, the address in a bar that slides in at
// the top. Pad: the toolbar at the top with the address field in it.
// Everything runs on the main thread.
#include "platform/core/UserDefaults.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/URLFetch.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "web/WebLogins.h"
#include "web/ui/PDFPages.h"

#include <memory>

class QNetworkCookieJar;

namespace tw {

class AddBookMarkController;
class ArchiveDownload;
class ArchiveImport;
class PopoverController;
class PopoverControllerDelegate;
class ProgressView;
class Toolbar;
class WebBrowserHost;
struct WebBookMarkNode;

class TWWebViewController : public ViewController,
                            public WebViewDelegate,
                            public TextFieldDelegate,
                            public AlertViewDelegate,
                            public ActionSheetDelegate {
    Q_OBJECT
public:
    // The browser's plain alerts, told apart by tag.
    enum AlertTag { LoadErrorAlert = 0, ArchiveAlert = 1 };
    // The add button's sheet: bookmark the page, or save a copy of the file.
    enum AddChoice { AddBookmarkChoice = 0, SaveFileChoice = 1 };

    explicit TWWebViewController(UserDefaults &defaults = UserDefaults::standard());
    ~TWWebViewController() override;

    // Set before the view is built.
    QString urlString() const { return m_urlString; }
    void setUrlString(const QString &url) { m_urlString = url; }
    QString titleString() const { return m_titleString; }
    void setTitleString(const QString &title) { m_titleString = title; }
    WebBrowserHost *rootViewController() const { return m_root; }
    void setRootViewController(WebBrowserHost *root) { m_root = root; }
    bool clipMode() const { return m_clipMode; }
    void setClipMode(bool on) { m_clipMode = on; }
    bool launchOptionMode() const { return m_launchOptionMode; }
    void setLaunchOptionMode(bool on) { m_launchOptionMode = on; }

    WebView *webView() const { return m_webView; }
    TextField *urlField() const { return m_urlField; }
    Toolbar *toolBar() const { return m_toolBar; }
    bool isLoading() const { return m_isLoading; }
    // The page of the PDF on show, or null.
    TWPDFView *pageView() const { return m_pages.pageView(); }
    // The archive a download is fetching (tests), or null.
    ArchiveDownload *archiveDownload() const { return m_archive.get(); }
    // The popover of the lists and the add editor (pad), or null.
    PopoverController *popover() const { return m_popover.get(); }
    // Where a finished archive download hands its private file; by default
    // the browser imports it into the saved-file tree.
    void setArchiveHandler(std::function<void(const QString &path, const QString &title)> handler)
    {
        m_archiveHandler = std::move(handler);
    }

    // Toolbar and navigation bar actions.
    void doReload();
    void doAdd();
    void doBookMark();
    void doFileList();
    void doURL();
    void printAction();
    void showUrlView(bool show);
    void adjustButton();

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    // WebViewDelegate
    bool shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType type) override;
    bool shouldStartLoadInFrame(WebView *view, const QUrl &url, UIWebViewNavigationType type, bool mainFrame) override;
    void webViewDidStartLoad(WebView *) override;
    void webViewDocumentDidArrive(WebView *) override;
    void webViewDidFinishLoad(WebView *) override;
    void takePageAddressAndTitle(bool record);
    void didFailLoadWithError(WebView *, const WebError &error) override;
    bool answerLogin(WebView *, const WebLoginChallenge &challenge, WebLogin *login) override;
    // TextFieldDelegate
    void textFieldDidBeginEditing(TextField *) override;
    bool textFieldShouldReturn(TextField *) override;
    void textFieldDidEndEditing(TextField *) override;
    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int index) override;
    // ActionSheetDelegate
    void clickedButtonAtIndex(ActionSheet *sheet, int index) override;

    void makeToolbarItems();
    void setToolbarItemsWithLoadButton();
    void layoutBars();
    void applyStartPage();
    void load(const QUrl &url);
    bool showPDF(const QUrl &url);
    void closePDF();
    void backToWebPage();
    // Back and forward where the PDF on show has no page to turn to.
    void doBackword();
    void doForward();
    QUrl shownURL() const;
    void addHistory(const QString &url, const QString &title);
    void askForLogin(const QUrl &url, const QString &realm);
    void observeCookies();
    URLFetchSignIn pageSignIn() const;
    void showAlert(const QString &title, const QString &message, int tag);
    void showArchivePrompt(const QUrl &archive, const QString &title);
    void startArchiveDownload();
    void endArchiveDownload();

    void showBookmarkList();
    void urlRequest(const QString &address);
    void openSavedFile(const QString &name, const QString &savedName);
    void bookMarkDone();
    void addBookmark();
    void presentInPopover(ViewControllerPtr content, const BarButtonItemPtr &from, PopoverControllerDelegate *delegate);
    void presentEditor(const std::shared_ptr<AddBookMarkController> &editor);
    CGRect anchorOf(const BarButtonItemPtr &item, float fallbackX) const;
    void importArchive(const QString &path, const QString &title);
    void doUnzipAddPopover(const QString &archiveTitle);
    void addArchiveFiles(const std::shared_ptr<WebBookMarkNode> &folder);
    void showSkippedAlert();

    UserDefaults &m_defaults;
    QString m_urlString;
    QString m_titleString;
    WebBrowserHost *m_root = nullptr;
    bool m_clipMode = false;
    bool m_launchOptionMode = false;

    WebView *m_webView = nullptr;
    TextField *m_urlField = nullptr;
    View *m_urlView = nullptr;
    Toolbar *m_toolBar = nullptr;
    BarButtonItemPtr m_reloadButton, m_stopButton, m_addButton, m_bookMarkButton, m_fileListButton, m_urlButton, m_fixSpace,
        m_printButton;
    bool m_urlEditing = false;
    bool m_isLoading = false;
    bool m_isFile = false;
    bool m_handedToPrint = false; // Print was tapped; the dialog will capture the page
    bool m_bookMarkMode = true; // the lists and the editor work on "Bookmarks", else on "File Lists"
    std::unique_ptr<PopoverController> m_popover;
    NotificationCenter::Token m_addDoneObserver;
    PDFPages m_pages; // the PDF on show, over the web view
    QUrl m_pdfURL;

    WebLogins m_logins;
    QString m_askingFor; // the server and realm whose login prompt is on screen
    QUrl m_pageRequest; // the address the page itself was last asked for
    // The cookies the page view holds, as the engine's store reports them;
    // shared with a saved copy's fetch, which may outlive the browser.
    std::shared_ptr<QNetworkCookieJar> m_cookies;

    QUrl m_zipFileUrl;
    QString m_zipTitle;
    std::unique_ptr<ArchiveDownload> m_archive;
    ProgressView *m_archiveProgress = nullptr;
    BarButtonItemPtr m_archiveStop;
    std::function<void(const QString &path, const QString &title)> m_archiveHandler;
    std::unique_ptr<ArchiveImport> m_import;
};

} // namespace tw
