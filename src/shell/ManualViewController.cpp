#include "shell/ManualViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/ThreadCheck.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "shell/ActivityBGView.h"
#include "shell/HelpViewController.h"
#include "shell/ManualCache.h"
#include "web/ui/WebPageFrame.h"

#include <QFile>

namespace tw {

ManualViewController::ManualViewController(UserDefaults &defaults, const QString &appVersion)
    : m_defaults(defaults), m_appVersion(appVersion)
{
}

ManualViewController::~ManualViewController() = default;

QString ManualViewController::filePath() const
{
    return QUrl::fromLocalFile(manualFilePath()).toString();
}

WebView *ManualViewController::webView()
{
    return qobject_cast<WebView *>(view());
}

void ManualViewController::loadView()
{
    setView(makeHelpPageView(this));
}

void ManualViewController::viewDidLoad()
{
    TW_ASSERT_MAIN_THREAD();
    m_loadFile = manualDownloadDue(m_defaults, m_appVersion);
    if (!m_loadFile) {
        showCopy();
        return;
    }
    const CGRect b = view()->bounds();
    m_overlay = ActivityBGView::busyPanel(CGRectMake(0, 20, b.size.width, b.size.height - 44));
    view()->addSubview(m_overlay);
    URLRequest request;
    request.url = manualAddress(m_defaults);
    m_connection = std::make_unique<URLConnection>(request, static_cast<URLConnectionDelegate *>(this));
}

void ManualViewController::showCopy()
{
    loadFileOnly(webView(), QUrl::fromLocalFile(manualFilePath()));
}

void ManualViewController::removeOverlay()
{
    delete m_overlay.data();
}

void ManualViewController::userManualCancel()
{
    m_connection.reset();
    if (WebView *page = webView())
        page->stopLoading();
    dismissViewControllerAnimated(true);
}

void ManualViewController::didReceiveResponse(URLConnection &, const URLResponse &response)
{
    m_status = response.statusCode;
    m_data.clear();
}

void ManualViewController::didReceiveData(URLConnection &, const QByteArray &data)
{
    m_data.append(data);
}

void ManualViewController::didFinishLoading(URLConnection &)
{
    const QByteArray body = std::exchange(m_data, {});
    const int status = m_status;
    m_connection.reset();
    if (status != 200)
        downloadFailed(QStringLiteral("The server answered %1.").arg(status));
    else if (!isPDFBody(body))
        downloadFailed(QStringLiteral("The server sent no PDF file."));
    else if (!keepManual(m_defaults, body, m_appVersion))
        downloadFailed(QStringLiteral("The manual could not be kept."));
    else
        showCopy();
    removeOverlay();
}

void ManualViewController::didFailWithError(URLConnection &, const Error &error)
{
    m_connection.reset();
    removeOverlay();
    downloadFailed(error.localizedDescription.isEmpty() ? error.description() : error.localizedDescription);
}

// Tells why; an older copy, when there is one, is still shown.
void ManualViewController::downloadFailed(const QString &why)
{
    (new AlertView(localizedString(QStringLiteral("Error.")), why, nullptr, QStringLiteral("OK")))->show();
    if (QFile::exists(manualFilePath()))
        showCopy();
}

bool ManualViewController::shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType)
{
    return followHelpLink(*this, url, manualAddress(m_defaults).toString(), true);
}

void ManualViewController::webViewDidFinishLoad(WebView *)
{
    if (BarButtonItemPtr print = navigationItem().rightBarButtonItem())
        print->setEnabled(true);
}

void ManualViewController::didFailLoadWithError(WebView *, const WebError &error)
{
    if (error.code == WebError::Cancelled)
        return;
    (new AlertView(localizedString(QStringLiteral("Error.")), error.description, nullptr, QStringLiteral("OK")))
        ->show();
}

} // namespace tw
