#pragma once
// A web view for mail content (an HTML body, an HTML or text attachment)
// that is to be captured for printing. The content is untrusted, so the
// view runs no page scripts, reads no local files, loads nothing remote
// unless the user allows it ("Mail Remote Content"), and shows the content
// under an opaque base address that relative links cannot resolve against.
// It has a private off-the-record profile: nothing is stored, nothing of the
// browser's is shared.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace tw {

class MailWebView {
public:
    // The user setting that lets mail load remote content (NO when absent).
    static bool remoteContentAllowed();
    // Content larger than this cannot be shown (the web engine's limit for content given as data).
    static constexpr qsizetype kMaxContentBytes = 2 * 1024 * 1024 - 4096;

    explicit MailWebView(bool allowRemote);
    ~MailWebView();
    MailWebView(const MailWebView &) = delete;
    MailWebView &operator=(const MailWebView &) = delete;

    QWebEngineView *view() const { return m_view.get(); }
    // Shows the content ("text/html;charset=utf-8", "text/plain;charset=..."),
    // then calls done once, later (never within this call), with an error or
    // an empty string.
    void load(const QByteArray &data, const QString &mimeType, std::function<void(const QString &error)> done);

private:
    std::unique_ptr<QWebEngineProfile> m_profile; // outlives the view's page
    std::unique_ptr<QWebEngineView> m_view;
};

} // namespace tw
