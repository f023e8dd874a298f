#pragma once
// The maker's information page: the application's icon, name, version and
// copyright notice on top, the maker's page (the cached archive, QPArchive)
// in a web view that may fetch nothing but that file, and the maker's logo,
// host and mail at the bottom. Touching the page outside the web view
// offers the maker's web site; store links in the page open outside.
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "shell/QPArchive.h"
#include "shell/QPInformationViews.h"

#include <QPointer>
#include <memory>

namespace tw {

class ImageView;

// "Copyright © <first>–<current> <company>", one year when they are equal,
// no years for a first year of 0.
QString copyrightNotice(quint32 firstYear, int currentYear, const QString &company);

class QPInformationViewController : public ViewController,
                                    private WebViewDelegate,
                                    private AlertViewDelegate,
                                    private QPArchiveDelegate {
    Q_OBJECT
public:
    explicit QPInformationViewController(UserDefaults &defaults);
    ~QPInformationViewController() override;

    void setCopyrightBeginningYear(quint32 year) { m_copyrightBeginningYear = year; }
    // Style 0 (the only one): presented modally over controller with the effect as its transition.
    void showOnViewController(ViewController &controller, int style, UIModalTransitionStyle effect);
    void donePushed();
    void getContentsData();

    QPArchive *archive() const { return m_archive.get(); }
    WebView *webView() const { return m_webView; }
    QPButton *loadButton() const { return m_loadButton; }
    // The wall clock the archive's 14-day rule reads (the system's unless set before the first appearance).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
    void touchesBegan(const TouchSet &touches) override;
    void touchesEnded(const TouchSet &touches) override;

private:
    void buildPage();
    float addHeader(float top);
    void addFooter(CGRect r);

    void archiveDidUpdateState(QPArchive &, int state) override;
    void archiveConfirmUpdate(QPArchive &, std::function<void(bool)> answer) override;
    void archiveNetworkError(QPArchive &, const QString &why) override;
    bool shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType type) override;
    void webViewDidFinishLoad(WebView *) override;
    void didFailLoadWithError(WebView *, const WebError &) override;
    void clickedButtonAtIndex(AlertView *alert, int index) override;

    UserDefaults &m_defaults;
    quint32 m_copyrightBeginningYear = 0;
    bool m_setUI = false;
    WebView *m_webView = nullptr;
    ImageView *m_touchFeedbackView = nullptr;
    QPointer<QPButton> m_loadButton;
    std::unique_ptr<QPArchive> m_archive;
    std::function<void(bool)> m_confirmAnswer;
    std::function<QDateTime()> m_now;
};

} // namespace tw
