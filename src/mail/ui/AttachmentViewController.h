#pragma once
// One saved attachment, shown as a person expects it: a PDF's pages or an
// image drawn by the drawing layer, HTML and text in the web view locked as
// the reader's (no scripts, no files, nothing remote), anything else as a
// message that it cannot be shown. On phone "Print Settings" hands the
// attachment to the home menu's attachment print entry after 0.1 s.
#include "platform/core/Timer.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace tw {

class MailSplitViewController;
class Label;
class ScrollView;
class WebView;

class AttachmentViewController : public ViewController {
    Q_OBJECT
public:
    enum class Kind { Pdf, Image, Web, Unknown };

    explicit AttachmentViewController(const QString &filePath);
    ~AttachmentViewController() override;

    const QString &filePath() const { return m_path; }
    Kind kind() const { return m_kind; }
    // The web view the attachment is printed from (HTML and text; for PDFs
    // and images it loads the file too, hidden, for the print entry).
    WebView *webView() const { return m_webView; }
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

    QString m_path;
    Kind m_kind;
    WebView *m_webView = nullptr;
    std::weak_ptr<MailSplitViewController> m_split;
    std::shared_ptr<Timer> m_printTimer;
    bool m_isAttachment = false;
};

} // namespace tw
