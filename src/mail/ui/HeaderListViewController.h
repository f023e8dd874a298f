#pragma once
// The messages of one mailbox, newest on top, 25 at a time behind a
// "Load More Messages..." footer; a tap opens the message in the reader.
//
// The first page comes from the creator; the screen reads the next one as
// soon as its view loads, so a full first page shows 50 rows. Every network
// step (a page, a message) is a request to the engine manager's worker; the
// result comes back on the main thread to this screen while it lives. While
// a step runs the footer button reads "Loading..." (disabled) or the busy
// overlay covers the screen, so no second step starts.
//
// Opening: on phone a new reader is pushed; on pad the split container's
// one reader is refilled through "MailBodyStructure_iPad_Notication". A
// failed open alerts with the reason and leaves the list as it was. Rows of
// messages whose UID is unknown do not open.
#include "mail/IMAPEngineManager.h"
#include "mail/IMAPMailbox.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace tw {

class MailSplitViewController;
class Button;
class Label;
class MailBodyViewController;
class MailNetworkStep;
class View;

class HeaderListViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr float kRowHeight = 60;

    // The first page of header records (oldest first) and the mailbox's message count.
    HeaderListViewController(std::shared_ptr<IMAPEngine> engine, const QVariantList &headerList, int headerListCount);
    ~HeaderListViewController() override;

    // Set by the creator before the view loads.
    void setEngineManager(std::shared_ptr<IMAPEngineManager> manager) { m_engineManager = std::move(manager); }
    void setMailbox(const IMAPMailbox &mailbox) { m_mailbox = mailbox; }
    void setAccountInfo(const QVariantMap &account) { m_accountInfo = account; }
    // Pad: the split container and its one reader.
    void setMailSplitViewController(std::weak_ptr<MailSplitViewController> split) { m_split = std::move(split); }
    void setMailBodyViewController(std::weak_ptr<MailBodyViewController> reader) { m_reader = std::move(reader); }

    std::shared_ptr<IMAPEngine> engine() const { return m_engine; }
    const IMAPMailbox &mailbox() const { return m_mailbox; }
    const QVariantMap &accountInfo() const { return m_accountInfo; }
    const QVariantList &headerList() const { return m_headerList; }
    int headerListCount() const { return m_headerListCount; }
    TableView *tableView() const { return m_table; }
    // Whether a page read or a message fetch is on its way.
    bool isBusy() const { return m_readingPage || m_openingMessage; }

    // Reads the next older page (the footer button's action).
    void loadNextData();

    // TableViewDataSource / TableViewDelegate.
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    float heightForRowAtIndexPath(TableView *, IndexPath) override { return kRowHeight; }
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void fetchMessageText_(int index);
    void messageFetched(const std::optional<QVariantMap> &message, const QString &error);
    void showMailBodyView_(std::shared_ptr<MailBodyViewController> reader);
    void showMailBodyView_iPad_(const QVariantMap &dictionary);
    void pageRead(int requestedFrom, const QVariantMap &page);
    void updateFooter();
    void enableMoreButton();
    bool sentColumnShowsRecipients() const;

    std::shared_ptr<IMAPEngine> m_engine;
    std::shared_ptr<IMAPEngineManager> m_engineManager;
    IMAPMailbox m_mailbox;
    QVariantMap m_accountInfo;
    QVariantList m_headerList;
    int m_headerListCount = 0;
    std::weak_ptr<MailSplitViewController> m_split;
    std::weak_ptr<MailBodyViewController> m_reader;
    TableView *m_table = nullptr;
    View *m_footer = nullptr;
    Button *m_moreButton = nullptr;
    Label *m_restLabel = nullptr;
    std::unique_ptr<MailNetworkStep> m_step;
    // A tap on a message while a page is read waits behind that read on the
    // engine's one worker; only an opening message refuses a second one.
    bool m_readingPage = false;
    bool m_openingMessage = false;
};

} // namespace tw
