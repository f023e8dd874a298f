/*
 * Lists a message's attachments and opens the tapped one, fetching it only when needed. A tap
 * builds a key from the account, mailbox, message and part and looks it up in a table shared by
 * all instances of the screen. A hit whose file still exists is shown at once; otherwise a save
 * path is chosen on the main thread, the worker writes to it, and attachmentFetched records the
 * path and pushes the viewer. The network step is begun before the worker is started and ended
 * when its result arrives.
 */
#include "mail/ui/AttachmentListViewController.h"

#include "mail/MailAccountManager.h"
#include "mail/ui/AttachmentViewController.h"
#include "mail/ui/MailNetworkStep.h"
#include "mail/ui/MailScreenSupport.h"
#include "mail/ui/MailSplitViewController.h"
#include "platform/core/AppHome.h"
#include "platform/core/FreeName.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace tw {

namespace {

// Accepts a name only if it stays a single component of the target folder: "a/b.pdf" and ".." are
// refused, "b.pdf" passes. The backslash is refused as well, since it separates paths on some
// platforms.
bool isUsableFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// The files attachments were saved to in this run, by where each came from
// (account, mailbox, message and part), so that one opened again shows the
// file it was saved to instead of writing another copy. Main thread only.
QHash<QString, QString> &savedAttachments()
{
    static QHash<QString, QString> files;
    return files;
}

QString attachmentSource(const QVariantMap &account, const IMAPMailbox &mailbox, int uid, const QVariantMap &attachment)
{
    // The parts are joined with a null character, so that neighbouring fields cannot run together:
    // "ab" with "c" and "a" with "bc" give different keys.
    return QStringList{account.value(MailServerKey).toString(), account.value(MailUserNameKey).toString(), mailbox.internalName(),
                       QString::number(uid), attachment.value(IMAPStructurePartSpecifierKey).toString()}
        .join(QChar(0));
}

} // namespace

QString attachmentSavePath(const QString &folder, const QVariantMap &attachment)
{
    QString name = attachment.value(IMAPStructureFileNameKey).toString();
    if (!isUsableFileName(name)) {
        QString part = attachment.value(IMAPStructurePartSpecifierKey).toString();
        // A part specifier may itself hold a slash, which would bring back a path separator: "1/2"
        // becomes "attachment-1.2".
        part.replace(QLatin1Char('/'), QLatin1Char('.'));
        name = QStringLiteral("attachment-") + (part.isEmpty() ? QStringLiteral("0") : part);
    }
    return QDir(folder).filePath(freeNameInFolder(folder, name));
}

AttachmentListViewController::AttachmentListViewController(std::shared_ptr<IMAPEngineManager> manager, const QVariantMap &account,
                                                           const IMAPMailbox &mailbox, const IMAPMessageStructure &structure)
    : m_manager(std::move(manager)), m_account(account), m_mailbox(mailbox), m_structure(structure),
      m_step(std::make_unique<MailNetworkStep>(*this))
{
}

bool AttachmentListViewController::isFetching() const { return m_step->isRunning(); }

// Defined here because the header only declares MailNetworkStep, and the unique_ptr needs the
// complete type to delete it.
AttachmentListViewController::~AttachmentListViewController() = default;

void AttachmentListViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Grouped);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

bool AttachmentListViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation != UIInterfaceOrientation::PortraitUpsideDown;
}

int AttachmentListViewController::numberOfRowsInSection(TableView *, int) { return int(m_structure.attachmentsList().size()); }

QString AttachmentListViewController::titleForHeaderInSection(TableView *, int)
{
    return localizedString(QStringLiteral("Attachments"));
}

TableViewCell *AttachmentListViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString identifier = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    // An attachment without a file name gets a blank row; the substitute name is made only when it
    // is saved.
    cell->textLabel()->setText(m_structure.attachmentsList().value(indexPath.row).value(IMAPStructureFileNameKey).toString());
    return cell;
}

void AttachmentListViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Taps are ignored while a fetch runs, so one step and one worker job are active at a time.
    if (!isFetching())
        ALVC_FetchAttachmentAtIndex(indexPath.row);
}

void AttachmentListViewController::ALVC_FetchAttachmentAtIndex(int index)
{
    if (!m_manager || index < 0 || index >= m_structure.attachmentsList().size())
        return;
    const QVariantMap attachment = m_structure.attachmentsList().at(index);
    const QString source = attachmentSource(m_account, m_mailbox, m_structure.index(), attachment);
    // The file is looked for on disk as well, because it may have been removed since it was saved;
    // in that case it is fetched again under a newly chosen path.
    if (const QString saved = savedAttachments().value(source); !saved.isEmpty() && QFileInfo(saved).isFile()) {
        showAttachment(saved);
        return;
    }
    const QString path = attachmentSavePath(AppHome::documents(), attachment);
    const QString name = QFileInfo(path).fileName();
    m_step->begin(QString());
    struct Result {
        bool saved = false;
        QString error;
    };
    // The worker's function captures copies of the account, mailbox, message number and path, so
    // it never reads this screen's members from another thread. The second function gets the same
    // path, so the file recorded is the one that was written.
    m_manager->run<Result>(
        this,
        [account = m_account, mailbox = m_mailbox, uid = m_structure.index(), index, path](IMAPEngineManager &manager) {
            Result r;
            r.saved = manager.fetchAttachment(account, mailbox, uid, index, path);
            // The reason is read in the same job as the failed fetch, before a later job can
            // replace it, and travels back inside the result.
            if (!r.saved)
                r.error = manager.lastError();
            return r;
        },
        [this, path, source](Result r) { attachmentFetched(r.saved, path, source, r.error); });
}

// Ends the step on both outcomes, before an alert or a new screen appears. Only a successful fetch
// enters the table, so a failed one is tried afresh at the next tap.
void AttachmentListViewController::attachmentFetched(bool saved, const QString &path, const QString &source, const QString &error)
{
    m_step->end();
    if (!saved) {
        showMailAlert(localizedString(QStringLiteral("MailAlert_CannotGetAttachment_Title")), error);
        return;
    }
    savedAttachments().insert(source, path);
    showAttachment(path);
}

void AttachmentListViewController::showAttachment(const QString &path)
{
    auto screen = std::make_shared<AttachmentViewController>(path);
    screen->setMailSplitViewController(m_split);
    screen->setTitle(QFileInfo(path).fileName());
    if (NavigationController *nav = navigationController())
        nav->pushViewController(screen, true);
}

} // namespace tw
