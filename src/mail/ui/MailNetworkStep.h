#pragma once
// What a mail list shows while one of its network steps runs on the IMAP
// worker: the busy overlay over its navigation controller's view (no tap
// reaches a list, so no second step starts), and on pad the container's
// Print and the reader's Encoding disabled. end() takes it all back;
// Print comes back only when the reader has drawn a message.
#include "mail/ui/ProcessIndicatorView.h"

#include <QPointer>
#include <QString>
#include <memory>

namespace tw {

class MailBodyViewController;
class MailSplitViewController;

class ViewController;

class MailNetworkStep {
public:
    explicit MailNetworkStep(ViewController &screen);
    ~MailNetworkStep();
    MailNetworkStep(const MailNetworkStep &) = delete;
    MailNetworkStep &operator=(const MailNetworkStep &) = delete;

    void setPadLinks(std::weak_ptr<MailSplitViewController> split, std::weak_ptr<MailBodyViewController> reader);
    void begin(const QString &message);
    void end();
    bool isRunning() const { return m_running; }
    ProcessIndicatorView *overlay() const { return m_overlay; }

private:
    void enablePadItems(bool enabled);

    ViewController &m_screen;
    QPointer<ProcessIndicatorView> m_overlay;
    std::weak_ptr<MailSplitViewController> m_split;
    std::weak_ptr<MailBodyViewController> m_reader;
    bool m_running = false;
};

// A one-button ("OK") alert with a title and a message.
void showMailAlert(const QString &title, const QString &message);
// The failed-login alert, its message followed by the reason the engine gave.
void showLoginFailedAlert(const QString &reason);

} // namespace tw
