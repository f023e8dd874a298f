#pragma once
// The file viewer: the one screen every file of the application opens in.
// It shows a local file, a saved file, a file handed over by another
// application, or the result of a running download (whose progress bar it
// shows), offers the file to other applications (Open In), saves a copy
// into the saved-file list and hands the file to printing through its host.
//
// What a creator sets, before pushing the viewer (phone) or calling
// requestURL() on the long-lived one (pad):
//   a local or saved file  setUrlString(path) (or URL text together with
//                          setLaunchOptionMode(true)), setTitleString(name),
//                          for a saved file setBookmarkArray(its folder list)
//   a download             setDounloadController(controller) and the
//                          controller's delegate set to the viewer; on the
//                          pad then hidePopover()
//   the pad's viewer       setRootViewController(home menu),
//                          setNetworkController(list), setPrintButton(item)
//
// A PDF is not left to the web engine: the viewer shows it itself, page by
// page (TWPDFView) with back and forward buttons, as it is printed; where
// the web engine cannot run, PDF files still show and print. A PDF that
// needs a password is asked for it first; Print stays off until it is open
// (a wrong password leaves it off). Before printing, a PDF that refuses
// printing asks for the password that allows it; only the opening password,
// the one that opened the document, travels with the job. A ".zip" file is
// not shown: the viewer offers to import it into the saved-file list
// (ArchiveImport through the bookmark editor).
//
// Downloaded and local pages reach neither other files nor the network.
// Everything runs on the main thread; nothing spins a nested event loop.
// The views may go before the screen (a window that closes takes them):
// the screen holds them by QPointer.
#include "platform/core/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "web/WebBookMarkManager.h"
#include "web/ui/PDFPages.h"
#include "webdav/DAVSignIn.h"
#include "webdav/QMDownloadControllerBase.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace tw {

class ArchiveImport;
class PDFDocument;
class PopoverController;
class WebBrowserHost;

class WebDAVDounloadViewController : public ViewController,
                                     public WebViewDelegate,
                                     public AlertViewDelegate,
                                     public QMDownloadControllerBaseDelegate {
    Q_OBJECT
public:
    // The viewer's plain alerts, told apart by tag; after a wrong opening
    // password's alert the password is asked again.
    enum AlertTag { ErrorAlert = 0, UnzipAlert = 1, WrongOpeningPasswordAlert = 2 };

    WebDAVDounloadViewController();
    ~WebDAVDounloadViewController() override;

    // What is shown: a path, or URL text with launchOptionMode.
    QString urlString() const { return m_urlString; }
    void setUrlString(const QString &url) { m_urlString = url; }
    QString titleString() const { return m_titleString; }
    void setTitleString(const QString &title) { m_titleString = title; }
    bool launchOptionMode() const { return m_launchOptionMode; }
    void setLaunchOptionMode(bool on) { m_launchOptionMode = on; }
    // The saved-file folder list a saved file came from (an archive goes there).
    WebBookMarkArrayPtr bookmarkArray() const { return m_bookmarkArray; }
    void setBookmarkArray(WebBookMarkArrayPtr list) { m_bookmarkArray = std::move(list); }
    // The download whose file is shown; its file goes with it.
    std::shared_ptr<QMDownloadControllerBase> dounloadController() const { return m_dounloadController; }
    void setDounloadController(std::shared_ptr<QMDownloadControllerBase> controller);
    // The home menu, which prints (pad; on the phone the first screen of the stack).
    WebBrowserHost *rootViewController() const { return m_root; }
    void setRootViewController(WebBrowserHost *root) { m_root = root; }
    // Pad: the list screen the folder button shows, and the container's print button.
    ViewControllerPtr networkController() const { return m_networkController; }
    void setNetworkController(ViewControllerPtr list) { m_networkController = std::move(list); }
    BarButtonItemPtr printButton() const { return m_printButton.lock(); }
    void setPrintButton(const BarButtonItemPtr &item) { m_printButton = item; }

    // The opening password of the encrypted PDF on show, "" otherwise.
    QString password() const { return m_password; }
    WebView *webView() const { return m_webView; }
    Toolbar *toolBar() const { return m_toolBar; }
    TWPDFView *pageView() const { return m_pages.pageView(); }
    int pdfPage() const { return m_pages.page(); }
    ProgressView *progressView() const { return m_progress; }
    BarButtonItemPtr rightButton() const { return m_rightButton; }

    // Pad entry points.
    void requestURL();
    void hidePopover();
    void hidePopoverFromSplit();
    void changeOrientation(UIInterfaceOrientation orientation);

    // Toolbar and navigation bar actions.
    void doStop();
    void doFolder();
    void doAdd();
    void doInteraction();
    void printAction();
    void doForward();
    void doBackword();
    void adjustToolbarButtons(UIInterfaceOrientation orientation);

    // The download's end.
    void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &controller, const QString &path) override;
    void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &controller, const Error &error) override;

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    // WebViewDelegate
    bool shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType type) override;
    void webViewDidFinishLoad(WebView *) override;
    void didFailLoadWithError(WebView *, const WebError &error) override;
    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int index) override;

    enum PasswordPrompt { OpeningPassword = 1, PrintingPassword = 2 };

    void makeToolbarItems();
    void observeNotifications();
    void openShownFile(bool asURLText);
    void showFile(const QUrl &url);
    void loadFile(const QUrl &url);
    void fileLoaded(const QUrl &shown);
    void showMessage(const QString &message);
    void removeMessage();
    void takeExtractedTitle();
    void setActivityView();
    void resetActivityView();
    void showAlert(const QString &title, const QString &message, int tag);
    QString shownPath() const;
    CGRect itemRect(const BarButtonItemPtr &item);
    void closeInteractionOpenMenu();
    WebBrowserHost *homeMenu() const;
    DAVSignInPrompt signInPrompt();
    void printActionSub();
    // Print (and the pad container's) on once the file is loaded and, for a
    // PDF that needs a password, open; off otherwise.
    void updatePrintButtons();

    // Encrypted PDF files and their pages.
    std::unique_ptr<PDFDocument> openPDF(const QUrl &url, const QString &ownerPassword = {},
                                         const QString &userPassword = {}) const;
    bool encryptedPDF(const QUrl &url);
    void readRemotePDF(const QUrl &url);
    void askForPassword(PasswordPrompt prompt);
    void openWithPassword(const QString &typed);
    void printWithPassword(const QString &typed);
    void popView();
    void closeHeldDocument();
    void adjustArrowButton();

    // Downloads.
    void makeProgress();
    void removeProgress();
    void cancelDownload();

    // Archives.
    void showUnzipPrompt(const QString &archivePath);
    void extractArchive(const QString &archivePath);
    void showSkippedAlert();
    void doUnzipAddPopover();
    void bookMarkZipTerminate(const WebBookMarkNodePtr &folder);
    void bookMarkZipCancel();

    QString m_urlString;
    QString m_titleString;
    bool m_launchOptionMode = false;
    WebBookMarkArrayPtr m_bookmarkArray;
    std::shared_ptr<QMDownloadControllerBase> m_dounloadController;
    WebBrowserHost *m_root = nullptr;
    ViewControllerPtr m_networkController;
    std::weak_ptr<BarButtonItem> m_printButton;

    QPointer<WebView> m_webView;
    QPointer<Toolbar> m_toolBar;
    BarButtonItemPtr m_rightButton, m_addButton, m_folderButton, m_stopButton, m_openInButton;
    QPointer<ProgressView> m_progress; // the download's bar, in the toolbar
    BarButtonItemPtr m_progressItem;
    QPointer<View> m_activity; // the busy panel while a file loads
    QPointer<Label> m_message; // instead of a file the engine cannot draw
    std::unique_ptr<PopoverController> m_addPopover, m_folderPopover;
    std::vector<NotificationCenter::Token> m_observers;
    bool m_handedToPrint = false; // Print was tapped; the dialog may capture the page
    bool m_printOff = false; // a password prompt was cancelled (pad): no printing of this file
    bool m_pageLoaded = false; // the file on show has loaded: the web view's page, or the PDF's first page
    bool m_needsPassword = false; // the file on show is a PDF locked against the empty password

    // The file on show as it was opened: both password prompts and the
    // printing check read it. A PDF handed over by address is read into memory.
    QUrl m_shownURL;
    QUrl m_remoteURL;
    QByteArray m_remoteBytes;
    QString m_password;
    PDFPages m_pages;

    // The downloaded file on show, taken from its controller once it was
    // whole: it lives while it is shown (a next download may already be
    // writing its own), and each print job of it holds it too.
    std::shared_ptr<DownloadedFile> m_shownFile;

    QString m_archivePath;
    std::unique_ptr<ArchiveImport> m_import;
    QString m_lastExtractedName;
};

} // namespace tw
