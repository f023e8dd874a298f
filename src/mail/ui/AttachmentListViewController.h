#pragma once
// The attachments of one message. A tap fetches the attachment through the
// engine manager's worker into the Documents folder (under a name of its
// own there: see attachmentSavePath) and shows it; a failed fetch alerts
// with the reason and leaves the list as it was. An attachment opened again
// in the same run shows the file it was saved to, while that file is there.
// The busy overlay blocks a second fetch while one runs.
#include "mail/IMAPEngineManager.h"
#include "mail/IMAPMailbox.h"
#include "mail/IMAPMessageStructure.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace tw {

class MailNetworkStep;
class MailSplitViewController;
// Where an attachment is saved: its file name as one path component in
// folder. An empty name, "." or "..", or one with a path separator or a
// control character becomes "attachment-<part>"; when a file of that name
// exists already, " (2)", " (3)", ... go before the extension.
QString attachmentSavePath(const QString &folder, const QVariantMap &attachment);

class AttachmentListViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    AttachmentListViewController(std::shared_ptr<IMAPEngineManager> manager, const QVariantMap &account,
                                 const IMAPMailbox &mailbox, const IMAPMessageStructure &structure);
    ~AttachmentListViewController() override;

    void setMailSplitViewController(std::weak_ptr<MailSplitViewController> split) { m_split = std::move(split); }
    TableView *tableView() const { return m_table; }
    bool isFetching() const;

    int numberOfRowsInSection(TableView *, int) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    QString titleForHeaderInSection(TableView *, int) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;

private:
    void ALVC_FetchAttachmentAtIndex(int index);
    void attachmentFetched(bool saved, const QString &path, const QString &source, const QString &error);
    void showAttachment(const QString &path);

    std::shared_ptr<IMAPEngineManager> m_manager;
    QVariantMap m_account;
    IMAPMailbox m_mailbox;
    IMAPMessageStructure m_structure;
    std::weak_ptr<MailSplitViewController> m_split;
    TableView *m_table = nullptr;
    std::unique_ptr<MailNetworkStep> m_step;
};

} // namespace tw
