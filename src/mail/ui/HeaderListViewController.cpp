/*
 * Lists a mailbox's message headers, reads older pages on demand and opens a tapped message.
 * Records are held oldest first but shown newest first, so each lookup by row counts back from the
 * end of m_headerList. Page reads and message fetches both run on the engine manager's worker with
 * copies of the screen's state, and their results come back through pageRead() and
 * messageFetched(). The two busy flags link these paths: they are set before a request, cleared
 * when its result arrives, and drive the footer button.
 */
#include "mail/ui/HeaderListViewController.h"

#include "mail/TextEncoding.h"
#include "mail/ui/MailBodyViewController.h"
#include "mail/ui/MailHeaderCell.h"
#include "mail/ui/MailNetworkStep.h"
#include "mail/ui/MailScreenSupport.h"
#include "mail/ui/MailSplitViewController.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace tw {

namespace {

// What a worker step hands back: its result and, when it failed, the engine's reason.
template <class T> struct StepResult {
    T value;
    QString error;
};

} // namespace

HeaderListViewController::HeaderListViewController(std::shared_ptr<IMAPEngine> engine, const QVariantList &headerList,
                                                   int headerListCount)
    : m_engine(std::move(engine)), m_headerList(headerList), m_headerListCount(headerListCount),
      m_step(std::make_unique<MailNetworkStep>(*this))
{
}

// Defined here because the header only forward-declares MailNetworkStep, and destroying the
// unique_ptr needs the complete type.
HeaderListViewController::~HeaderListViewController() = default;

void HeaderListViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setRowHeight(kRowHeight);
    setView(m_table);
}

// Also gives the footer its first state: loadNextData() calls updateFooter() even when it has
// nothing to read.
void HeaderListViewController::viewDidLoad() { loadNextData(); }

bool HeaderListViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

int HeaderListViewController::numberOfRowsInSection(TableView *, int) { return int(m_headerList.size()); }

// Trusts the mailbox's own flag first, then falls back on the screen's title, so a title such as
// "Sent Items" also switches the column to recipients.
bool HeaderListViewController::sentColumnShowsRecipients() const
{
    if (m_mailbox.isSent())
        return true;
    const QString name = title();
    return name.contains(QStringLiteral("sent"), Qt::CaseInsensitive) || name.contains(QStringLiteral("送信"));
}

TableViewCell *HeaderListViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    // The cast relies on this identifier being used for MailHeaderCell alone.
    auto *cell = static_cast<MailHeaderCell *>(tableView->dequeueReusableCellWithIdentifier(MailHeaderCell::kReuseIdentifier));
    if (!cell)
        cell = new MailHeaderCell;
    // With 50 records, row 0 takes index 49 (the newest) and row 49 takes index 0. An index
    // outside the list gives an empty record, handled below.
    const QVariantMap record = m_headerList.value(int(m_headerList.size()) - 1 - indexPath.row).toMap();
    const auto header = record.value(HeaderRecordHeaderKey).value<IMAPMessageHeaderPtr>();
    if (!header) {
        // A reused cell still holds another message's texts, so all three labels are set here too.
        cell->titleLabel()->setText(localizedString(QStringLiteral("< No Sbject >")));
        cell->senderLabel()->setText(QString());
        cell->dateLabel()->setText(QString());
        return cell;
    }
    cell->titleLabel()->setText(header->subject().isEmpty() ? localizedString(QStringLiteral("< No Sbject >"))
                                                            : header->subject());
    const QStringList &people = sentColumnShowsRecipients() ? header->to() : header->from();
    // Only the first address is shown; value(0) gives an empty string when there is none.
    cell->senderLabel()->setText(people.value(0));
    if (header->userData().toString().isEmpty())
        header->setUserData(mailDateText(header->date()));
    // The formatted date is kept in the header's user data, so scrolling back to a row or
    // reloading the table does not format it again.
    cell->dateLabel()->setText(header->userData().toString());
    return cell;
}

void HeaderListViewController::enableMoreButton()
{
    if (m_moreButton)
        m_moreButton->setEnabled(!isBusy());
}

void HeaderListViewController::loadNextData()
{
    // The count held is also the offset of the next page: with 25 of 60 held, the request runs
    // from 25 to 50.
    const int held = int(m_headerList.size());
    // A first page that was not full held the whole mailbox.
    if (isBusy() || !m_engineManager || held < IMAPEngineManager::kPageSize || held >= m_headerListCount) {
        updateFooter();
        return;
    }
    // Set before updateFooter(), which draws the button disabled on the strength of this flag.
    m_readingPage = true;
    updateFooter();
    using Result = StepResult<QVariantMap>;
    m_engineManager->run<Result>(
        this,
        [account = m_accountInfo, mailbox = m_mailbox, held](IMAPEngineManager &manager) {
            // Runs on the worker, so it uses only the captured copies and the manager it is given,
            // not the screen's members.
            Result r{manager.headerListViewAddheaderList(account, mailbox, held, held + IMAPEngineManager::kPageSize), {}};
            if (r.value.isEmpty())
                r.error = manager.lastError();
            // Comes after lastError(), so the reason kept is that of the read; it runs whether or
            // not the read succeeded.
            manager.logout();
            return r;
        },
        [this, held](Result r) {
            // Cleared before pageRead(), whose updateFooter() can then enable the button again.
            // After a failure the page is empty, so only the footer changes and the user can
            // retry.
            m_readingPage = false;
            if (!r.error.isEmpty())
                showMailAlert(localizedString(QStringLiteral("MailAlert_CannotGetHeaders_Title")), r.error);
            pageRead(held, r.value);
        });
}

void HeaderListViewController::pageRead(int requestedFrom, const QVariantMap &page)
{
    const QVariantList older = page.value(PageHeadersKey).toList();
    // The list may only grow from the count the request was made for.
    if (int(m_headerList.size()) == requestedFrom && !older.isEmpty()) {
        // Older records go in front to keep the oldest-first order. When 25 join 25, the newest
        // moves from index 24 to 49 and stays at row 0; the added messages appear below the rows
        // already shown.
        m_headerList = older + m_headerList;
        m_table->reloadData();
    }
    updateFooter();
}

void HeaderListViewController::updateFooter()
{
    if (!m_table)
        return;
    // Messages not yet loaded: 60 in the mailbox with 50 held leaves 10.
    const int rest = m_headerListCount - int(m_headerList.size());
    if (rest <= 0) {
        m_table->setTableFooterView(nullptr);
        // The three pointers are cleared together: enableMoreButton() then skips the missing
        // button, and a later call with messages left would build a new footer.
        m_footer = nullptr;
        m_moreButton = nullptr;
        m_restLabel = nullptr;
        return;
    }
    if (!m_footer) {
        m_footer = new View(CGRectMake(10, 0, 300, 60));
        m_footer->setBackgroundColor(Qt::transparent);
        m_moreButton = new Button(UIButtonType::RoundedRect, CGRectMake(4, 6, 292, 32));
        m_moreButton->setBackgroundColor(Qt::white);
        m_moreButton->setTitle(localizedString(QStringLiteral("Load More Messages...")), UIControlStateNormal);
        m_moreButton->setTitleColor(Qt::blue, UIControlStateNormal);
        m_moreButton->setTitle(localizedString(QStringLiteral("Loading...")), UIControlStateHighlighted);
        // Disabling the button is enough to change its text, so enableMoreButton() never sets a
        // title.
        m_moreButton->setTitle(localizedString(QStringLiteral("Loading...")), UIControlStateDisabled);
        m_moreButton->setTitleColor(Qt::darkGray, UIControlStateHighlighted);
        m_moreButton->setTitleColor(Qt::darkGray, UIControlStateDisabled);
        m_moreButton->addTarget([this](Control *) { loadNextData(); }, UIControlEventTouchUpInside);
        m_footer->addSubview(m_moreButton);
        m_restLabel = new Label(CGRectMake(4, 38, 280, 20));
        m_restLabel->setTextAlignment(UITextAlignment::Center);
        m_restLabel->setFont(UIFont::fontWithName(QStringLiteral("Helvetica"), 12));
        m_restLabel->setBackgroundColor(Qt::transparent);
        m_footer->addSubview(m_restLabel);
        m_table->setTableFooterView(m_footer);
    }
    // Outside the creation block, because the button state and the remaining count change while
    // the footer itself is reused.
    enableMoreButton();
    m_restLabel->setText(localizedString(QStringLiteral("Message of the rest of")).arg(rest));
}

void HeaderListViewController::didSelectRowAtIndexPath(TableView *, IndexPath indexPath)
{
    // The same reversal as in cellForRowAtIndexPath; the two must agree, or a tap opens a
    // different message from the one shown.
    const int index = int(m_headerList.size()) - 1 - indexPath.row;
    if (index < 0 || index >= m_headerList.size() || m_openingMessage || !m_engineManager)
        return;
    // toInt() reports success only for a whole number, so a missing, empty or non-numeric UID
    // leaves this false.
    bool hasUid = false;
    m_headerList[index].toMap().value(HeaderRecordUIDKey).toString().toInt(&hasUid);
    if (!hasUid)
        return;
    fetchMessageText_(index);
    // The link is weak: lock() gives null when no reader was set or it is gone, and there is then
    // no popover to close.
    const auto reader = m_reader.lock();
    if (reader && reader->isMBVCPopover())
        reader->dismissMasterPopover(true);
}

void HeaderListViewController::fetchMessageText_(int index)
{
    // Set before the request so that a second tap is refused at once; messageFetched() clears it.
    m_openingMessage = true;
    enableMoreButton();
    m_step->setPadLinks(m_split, m_reader);
    // Paired with end() in messageFetched(), which both outcomes reach.
    m_step->begin(QString());
    using Result = StepResult<std::optional<QVariantMap>>;
    // The list is copied along with the index. A page read that finishes in the meantime puts
    // records in front and shifts m_headerList, but the index still fits the copy.
    m_engineManager->run<Result>(
        this,
        [account = m_accountInfo, mailbox = m_mailbox, index, list = m_headerList](IMAPEngineManager &manager) {
            Result r{manager.headerListViewController_iPad_Login(account, mailbox, index, list), {}};
            if (!r.value)
                r.error = manager.lastError();
            manager.logout();
            return r;
        },
        [this](Result r) { messageFetched(r.value, r.error); });
}

void HeaderListViewController::messageFetched(const std::optional<QVariantMap> &message, const QString &error)
{
    // The busy state is undone before the result is looked at, so the list can be used again after
    // a failure as well.
    m_openingMessage = false;
    enableMoreButton();
    m_step->end();
    if (!message) {
        showMailAlert(localizedString(QStringLiteral("MailAlert_CannotOpenMail_Title")), error);
        return;
    }
    // These are the keys MailBodyViewController::showMessage reads. The mailbox is encoded because
    // the reader decodes it, and naming the encoding each time replaces one the user chose for an
    // earlier message in a reused reader.
    QVariantMap dictionary{
        {KeyStructure, message->value(MessageStructureKey)},
        {KeyHeader, message->value(MessageHeaderKey)},
        {KeyHTMLText, message->value(MessageHTMLKey)},
        {KeyPlainText, message->value(MessagePlainKey)},
        {KeyTextEncoding, int(StringEncoding::Unicode)},
        {KeyAccount, m_accountInfo},
        {KeyMailbox, m_mailbox.encode()},
    };
    if (Device::isPad())
        showMailBodyView_iPad_(dictionary);
    else
        showMailBodyView_(MailBodyViewController::fromMessage(m_engine, m_engineManager, dictionary));
}

void HeaderListViewController::showMailBodyView_(std::shared_ptr<MailBodyViewController> reader)
{
    // Without a navigation controller nothing is pushed, and the new reader goes when its last
    // reference does.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(reader, true);
}

void HeaderListViewController::showMailBodyView_iPad_(const QVariantMap &dictionary)
{
    // The message is wrapped under one key, which MBVCS_ReloadMailView_iPad takes out before
    // refilling the reader.
    NotificationCenter::defaultCenter().post(MailBodyStructureIPadNotification, this, {}, {{KeyHLVCDictionary, dictionary}});
}

} // namespace tw
