#pragma once
// One saved attachment, shown as a person expects it: a PDF's pages or an
// image drawn by the drawing layer, HTML and text in the web view locked as
// the reader's (no scripts, no files, nothing remote), anything else as a
// message that it cannot be shown. On phone "Print Settings" hands the
// attachment to the home menu's attachment print entry after 0.1 s.
//
// The print entry prints from the web view whatever the kind. The web view
// reads the file when it shows it (HTML and text), else only once the
// attachment goes to printing: a large PDF is not read twice to be looked at.
#include "platform/core/Timer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <memory>

namespace tw {

class MailSplitViewController;
class Label;
class ScrollView;
class WebView;

class AttachmentViewController : public ViewController, public WebViewDelegate {
    Q_OBJECT
public:
    enum class Kind { Pdf, Image, Web, Unknown };

    explicit AttachmentViewController(const QString &filePath);
    ~AttachmentViewController() override;

    const QString &filePath() const { return m_path; }
    Kind kind() const { return m_kind; }
    // The web view the attachment is printed from.
    WebView *webView() const { return m_webView; }
    // Calls ready once the web view holds the file (loading it first, hidden,
    // when it does not yet); a newer call replaces one still waiting.
    void whenPrintable(std::function<void()> ready);
    void setMailSplitViewController(std::weak_ptr<MailSplitViewController> split) { m_split = std::move(split); }
    bool isAttachment() const { return m_isAttachment; }

    static Kind kindOfFile(const QString &path);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void AVC_PrintActionAttachment();
    void AVC_PrintActionAttachment2();
    View *drawnPages(CGRect frame);
    void webViewDidFinishLoad(WebView *) override;
    void didFailLoadWithError(WebView *, const WebError &error) override;
    void loaded();

    QString m_path;
    Kind m_kind;
    WebView *m_webView = nullptr;
    std::weak_ptr<MailSplitViewController> m_split;
    std::shared_ptr<Timer> m_printTimer;
    std::function<void()> m_whenLoaded;
    bool m_fileLoaded = false;
    bool m_isAttachment = false;
};

} // namespace tw
