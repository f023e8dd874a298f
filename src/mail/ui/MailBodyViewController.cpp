#include "mail/ui/MailBodyViewController.h"

namespace tw {

MailBodyViewController::MailBodyViewController(std::shared_ptr<IMAPEngine> engine, const IMAPMessageStructure &structure)
    : m_engine(std::move(engine)), m_structure(structure)
{
}

MailBodyViewController::~MailBodyViewController() = default;

void MailBodyViewController::setMessageSource(std::shared_ptr<IMAPEngineManager> manager, const QVariantMap &account,
                                              const IMAPMailbox &mailbox, int uid)
{
    m_engineManager = std::move(manager);
    m_account = account;
    m_mailbox = mailbox;
    m_uid = uid;
}

void MailBodyViewController::loadView() { ViewController::loadView(); }
void MailBodyViewController::viewDidLoad() {}
void MailBodyViewController::MBVC_MailBodyStructure() {}
void MailBodyViewController::showPopover() {}
void MailBodyViewController::hidePopover() {}
bool MailBodyViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o)
{
    return ViewController::shouldAutorotateToInterfaceOrientation(o);
}
void MailBodyViewController::webViewDidStartLoad(WebView *) {}
void MailBodyViewController::webViewDidFinishLoad(WebView *) {}
void MailBodyViewController::didFailLoadWithError(WebView *, const WebError &) {}

} // namespace tw
