#pragma once
// A web page in a view, over QWebEngineView. Loads a URL, an HTML string,
// data of a MIME type or a file; tells the delegate of every navigation
// before it happens (which may refuse it), and of the start, finish or
// failure of each load. A page's request for a window of its own (a link
// with a target="_blank", a script's window.open) opens in this view: the
// delegate is asked as for a link clicked (or, without the user's click, as
// for any other navigation), and only then does the page load here.
//
// Failures carry the phone platform's error codes (negative, URL-loading
// domain): a stopped or replaced load is -999 (cancelled), a refused
// connection -1004, an unknown host -1003, a time-out -1001, and so on; the
// engine's own code is kept beside it, and the description says what
// happened in a person's words (webLoadFailureWords). An HTTP error page is
// a finished load. After a failure the engine shows a page of its own about
// it: the view's page tells the failure (pageLoadFailure) until the next load.
// A load, reload or history step asked for while a load runs stops that
// load: its end is told before the new one starts.
//
// Safety: local pages may not read other local files nor remote URLs unless
// the caller allows it; scripts can be switched off. Certificates are
// verified; a server whose authority only this process trusts
// (URLConnection::addTrustedCertificates) is accepted after the same check
// against those authorities alone. A load refused for its certificate fails
// with ServerCertificateUntrusted and the engine's words for the problem.
//
// Logins: a server that asks for one (Basic, Digest) is answered by the
// delegate's answerLogin while the engine waits; no answer cancels the
// login, and the server's refusal page shows as a finished load.
//
// An off-the-record view has a web profile of its own: cookies, cache and
// storage live in memory and go with the view; no other view sees them.
//
// Where the web engine cannot start in this process (webEngineRefusal), a
// view shows why instead of a page, loads nothing and reports no load; the
// engine is never asked, since it would end the process.
#include "platform/core/WebEngineSwitches.h" // webEngineRefusal
#include "platform/core/WebLoadFailure.h" // webErrorCodeForEngineError, pageLoadFailure
#include "platform/ui/View.h"

#include <QProcessEnvironment>
#include <QUrl>
#include <functional>

class QWebEngineView;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlRequestInterceptor;

namespace tw {

class Label;
class WebView;

enum class UIWebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5
};

// Web views and Qt Quick draw in hardware only where the display has
// OpenGL in hardware. Where a context cannot be made, or its renderer is
// a software rasteriser (llvmpipe, softpipe, swrast), or forced, both run
// in software. Call once, with the application made and before the first
// web view; answers whether they run in software.
bool chooseWebRendering(bool forceSoftware);
// Whether an OpenGL renderer string names a software rasteriser.
bool isSoftwareRenderer(const QByteArray &renderer);

// A server's request for a login: where the page is, and the server's realm.
struct WebLoginChallenge {
    QUrl url;
    QString realm;
};

struct WebLogin {
    QString user;
    QString password;
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView *, const QUrl &, UIWebViewNavigationType) { return true; }
    // The same question told whether it is the page's own navigation or a
    // frame's; by default both are asked as above.
    virtual bool shouldStartLoadInFrame(WebView *view, const QUrl &url, UIWebViewNavigationType type, bool /*mainFrame*/)
    {
        return shouldStartLoadWithRequest(view, url, type);
    }
    virtual void webViewDidStartLoad(WebView *) {}
    // The page's own document has come whole and is parsed, or has painted
    // its first text or picture though more of it is still coming (its
    // pictures and frames may be loading too): what is shown is the page.
    // Once or twice a load, and not for every load: a page that loads only
    // scripts' changes has none.
    virtual void webViewDocumentDidArrive(WebView *) {}
    virtual void webViewDidFinishLoad(WebView *) {}
    virtual void didFailLoadWithError(WebView *, const WebError &) {}
    // True with login filled in to answer the challenge now; false cancels it.
    virtual bool answerLogin(WebView *, const WebLoginChallenge &, WebLogin *) { return false; }
};

class WebView : public View {
    Q_OBJECT
public:
    enum class Profile { Shared, OffTheRecord };

    explicit WebView(CGRect frame = CGRectZero, Profile profile = Profile::Shared);
    ~WebView() override;

    WebViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(WebViewDelegate *delegate) { m_delegate = delegate; }

    void loadRequest(const QUrl &url);
    void loadHTMLString(const QString &html, const QUrl &baseURL = {});
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const { return m_loading; }
    QUrl url() const;
    QString title() const;

    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales);
    void setJavaScriptEnabled(bool enabled);
    void setLocalContentCanAccessFileUrls(bool allowed);
    void setLocalContentCanAccessRemoteUrls(bool allowed);
    // Runs the script in the page; the result comes later, as a string.
    void evaluateJavaScript(const QString &script, std::function<void(const QString &)> result);
    // Asked before the page fetches anything (the page, its frames, images,
    // style sheets, scripts); false refuses the request. Without a filter
    // every request goes.
    void setRequestFilter(std::function<bool(const QUrl &)> filter);
    // Deletes every cookie of the view's profile (of an off-the-record
    // view: its own, and nobody else's).
    void deleteAllCookies();

    // Null where the web engine cannot start.
    QWebEngineView *engineView() const { return m_view; }
    // Keeps the page painting while the view's screen is covered (a capture
    // of it for printing runs then): the engine view moves into an invisible
    // window of its own, at its size, until bringPageBack().
    void keepPaintingOffScreen();
    void bringPageBack();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The engine's view paints nothing right under an opacity effect (the
    // page's place stays as it was drawn last): it shows whole, or not at
    // all below the opacity that takes touches.
    void presentAlpha(float alpha) override;

private:
    friend class WebViewPage;
    bool navigationRequested(const QUrl &url, UIWebViewNavigationType type, bool mainFrame);
    void openRequestedWindow(const QUrl &url);
    void navigate(std::function<void()> begin);
    void beginWaitingLoad();
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void tellLoad(const QWebEngineLoadingInfo &info);
    void documentArrived();
    void fitPage();
    void connectEngineHooks();
    void showRefusal(const QString &refusal);

    QWebEngineProfile *m_profile = nullptr; // an off-the-record view's own
    QWebEngineView *m_view = nullptr;
    QWidget *m_offScreen = nullptr; // holds m_view while kept off screen
    QWebEnginePage *m_page = nullptr;
    Label *m_refusal = nullptr; // why there is no page
    WebViewDelegate *m_delegate = nullptr;
    bool m_loading = false;
    bool m_scalesPageToFit = false;
    QUrl m_refused;
    std::function<void()> m_afterLoad; // a load asked for while another ran, begun at that one's end
    QUrl m_allowedWindow; // a new window's page, already allowed by the delegate
    QWebEngineUrlRequestInterceptor *m_filter = nullptr;
    QString m_certificateProblem; // of the last certificate refused
};

} // namespace tw
