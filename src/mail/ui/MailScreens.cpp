/*
 * Fills the screen gallery with the mail client's screens, each entry pairing a name with a lambda
 * that builds a new screen when called. The builders hand fixture accounts, mailboxes and messages
 * to the real view controllers, and inNavigation() wraps the result in a navigation controller
 * with a black bar. The builders that need stored accounts write them to the standard user
 * defaults first, which replaces the account list kept there.
 */
#include "mail/ui/MailScreens.h"

#include "mail/IMAPMailbox.h"
#include "mail/MailAccountManager.h"
#include "mail/ui/AddAccountViewController.h"
#include "mail/ui/AttachmentListViewController.h"
#include "mail/ui/AttachmentViewController.h"
#include "mail/ui/EditAccountViewController.h"
#include "mail/ui/EncodingSelectViewController.h"
#include "mail/ui/HeaderListViewController.h"
#include "mail/ui/MailBodyViewController.h"
#include "mail/ui/MailClientViewController.h"
#include "mail/ui/MailProviders.h"
#include "mail/ui/MailSplitViewController.h"
#include "mail/ui/MailViewController.h"
#include "mail/ui/MailboxViewController.h"
#include "mail/ui/ProcessIndicatorView.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"

namespace tw {

namespace {

// Makes the screen the root of a new navigation stack. The builders keep no pointer of their own,
// so from then on the stack is what holds the screen.
ViewControllerPtr inNavigation(ViewControllerPtr screen)
{
    auto nav = std::make_shared<NavigationController>(std::move(screen));
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    return nav;
}

// A plain screen with the busy overlay shown over it, as during a login.
class BusyOverlayScreen : public ViewController {
protected:
    void loadView() override
    {
        auto *view = new View(Device::applicationFrame());
        view->setBackgroundColor(Qt::white);
        setView(view);
        // The same order as in a network step, text first and then showIn(), but over the screen's
        // own view instead of a navigation controller's.
        auto *overlay = new ProcessIndicatorView;
        overlay->messageSetting(localizedString(QStringLiteral("Verifying...")));
        overlay->showIn(view);
    }
};

// Two stored accounts (no passwords: the gallery has no keyring).
void storeFixtureAccounts()
{
    // Writes the whole list under one key, so building several screens in a row still leaves two
    // accounts, not four. The first entry stores no port and the second names 993, which gives the
    // screens both forms of an account.
    UserDefaults::standard().setObject(
        QVariantList{
            QVariantMap{{MailAddressKey, "robin@gmail.com"},
                        {MailUserNameKey, "robin"},
                        {MailServerKey, MailProviders::serverName(MailProviders::Preset::Gmail)},
                        {MailUseSSLKey, true},
                        {MailTitleKey, "Gmail"},
                        {MailIconImageNameKey, "mailpre_gmail.png"}},
            QVariantMap{{MailAddressKey, "robin@example.org"},
                        {MailUserNameKey, "robin"},
                        {MailServerKey, "mail.example.org"},
                        {MailUseSSLKey, true},
                        {MailPortNumberKey, 993},
                        {MailTitleKey, "Work"},
                        {MailIconImageNameKey, "mailpre_other.png"}},
        },
        MailAccountListKey);
}

std::shared_ptr<MailViewController> accountList()
{
    // The accounts are stored before the list is made, so they are in place whenever the list
    // reads them.
    storeFixtureAccounts();
    auto list = std::make_shared<MailViewController>(UITableViewStyle::Grouped);
    list->setTitle(localizedString(QStringLiteral("Mailboxes")));
    return list;
}

// The path components are the name split at "/": "INBOX" gives one, "Lists/Work/2012" three.
IMAPMailbox fixtureMailbox(const QString &name, const QStringList &flags = {})
{
    return IMAPMailbox(QVariantMap{
        {IMAPMailboxInternalNameKey, name}, {IMAPMailboxPathComponentsKey, name.split(u'/')}, {IMAPMailboxFlagsKey, flags}});
}

ViewControllerPtr mailboxList()
{
    // Covers plain mailboxes, one with a special-use flag and nesting down to four levels. "Lists"
    // carries \Noselect, the IMAP flag for a name that cannot be opened as a mailbox, yet it has
    // children.
    const QList<IMAPMailbox> boxes = {
        fixtureMailbox("INBOX"),
        fixtureMailbox("Drafts"),
        fixtureMailbox("Sent", {"\\Sent"}),
        fixtureMailbox("Lists", {"\\Noselect"}),
        fixtureMailbox("Lists/Work"),
        fixtureMailbox("Lists/Work/2012"),
        fixtureMailbox("Lists/Work/2012/Q1"),
        fixtureMailbox("Trash"),
    };
    auto screen = std::make_shared<MailboxViewController>(nullptr, boxes);
    screen->setTitle(QStringLiteral("Gmail"));
    return inNavigation(screen);
}

ViewControllerPtr addAccount(MailProviders::Preset preset)
{
    // Uses the enum value as an index, so the rows of MailProviders::all() must stand in the order
    // of Preset: Gmail is 1 in both. A preset added to one but not the other would give the wrong
    // title and icon, or run past the end.
    const MailProviders::Provider provider = MailProviders::all()[int(preset)];
    auto form = std::make_shared<AddAccountViewController>();
    form->setTitle(provider.title);
    form->setIconImageName(provider.iconImageName);
    form->setAccountManager(std::make_shared<MailAccountManager>());
    form->setPlaceholderMailAddress(MailProviders::sampleAddress(preset));
    form->setIsOtherAccount(preset == MailProviders::Preset::Other);
    // Other has no host among the settings, so its form is left without a server name.
    if (preset != MailProviders::Preset::Other)
        form->setServerName(MailProviders::serverName(preset));
    return inNavigation(form);
}

ViewControllerPtr editAccount(int row)
{
    // The row set on the manager is what tells the form which account to edit, so the accounts are
    // stored first. No account list stands behind this form, hence the empty weak pointer.
    storeFixtureAccounts();
    auto store = std::make_shared<MailAccountManager>();
    store->setSelectRow(row);
    return inNavigation(std::make_shared<EditAccountViewController>(store, std::weak_ptr<MailViewController>()));
}

// Pad: the container with the account list beside the empty reader; phone: the list alone.
ViewControllerPtr mailClient()
{
    auto list = accountList();
    if (!Device::isPad())
        return inNavigation(list);
    auto split = MailSplitViewController::withAccountList(list);
    split->mailBodyViewController()->setTitle(QStringLiteral("Re: Minutes"));
    // The container goes into a navigation stack of its own, which gives it a bar for the Print
    // item it sets on its navigation item.
    return inNavigation(split);
}

// The frame of the mail client: accounts, providers, account forms,
// mailboxes, the container, the encoding chooser and the busy overlay.
void registerFrameScreens(ScreenGallery &gallery)
{
    gallery.add(QStringLiteral("mail-accounts"), [] { return inNavigation(accountList()); });
    gallery.add(QStringLiteral("mail-client"), [] { return mailClient(); });
    gallery.add(QStringLiteral("mail-provider-chooser"), [] {
        return inNavigation(std::make_shared<MailClientViewController>(std::make_shared<MailAccountManager>(),
                                                                       std::weak_ptr<MailViewController>()));
    });
    gallery.add(QStringLiteral("mail-add-account-gmail"), [] { return addAccount(MailProviders::Preset::Gmail); });
    gallery.add(QStringLiteral("mail-add-account-other"), [] { return addAccount(MailProviders::Preset::Other); });
    gallery.add(QStringLiteral("mail-edit-account"), [] { return editAccount(1); });
    gallery.add(QStringLiteral("mail-mailboxes"), [] { return mailboxList(); });
    gallery.add(QStringLiteral("mail-encoding-select"),
                [] { return inNavigation(std::make_shared<EncodingSelectViewController>()); });
    gallery.add(QStringLiteral("mail-busy-overlay"), [] {
        auto screen = std::make_shared<BusyOverlayScreen>();
        screen->setTitle(localizedString(QStringLiteral("Mailboxes")));
        return inNavigation(screen);
    });
}

IMAPMessageHeaderPtr fixtureHeader(int n)
{
    auto header = std::make_shared<IMAPMessageHeader>();
    header->setFrom({QStringLiteral("Robin Example <robin@example.org>")});
    header->setTo({QStringLiteral("alex@example.org"), QStringLiteral("sam@example.org"), QStringLiteral("kim@example.org")});
    // Numbers that leave 3 when divided by 7 (3, 10, 17) get no subject, so the third of the five
    // listed messages shows how a row without one looks.
    header->setSubject(n % 7 == 3 ? QString() : QStringLiteral("Minutes of the meeting, part %1").arg(n));
    // Dates rise by an hour for each message from 09:00 UTC: message 1 is at 10:00, message 5 at
    // 14:00. mailDateText() converts to local time, so the hours drawn depend on the machine's
    // time zone.
    header->setDate(QDateTime(QDate(2012, 3, 1), QTime(9, 0), Qt::UTC).addSecs(n * 3600));
    return header;
}

// Five messages listed of 33: the rest wait behind the footer.
ViewControllerPtr headerList()
{
    QVariantList records;
    // The UIDs "1" to "5" rise with the dates, so the newest message is the last record.
    for (int n = 1; n <= 5; ++n)
        records << QVariantMap{{HeaderRecordHeaderKey, QVariant::fromValue(fixtureHeader(n))},
                               {HeaderRecordUIDKey, QString::number(n)}};
    auto list = std::make_shared<HeaderListViewController>(nullptr, records, 33);
    list->setMailbox(fixtureMailbox(QStringLiteral("INBOX")));
    list->setTitle(QStringLiteral("INBOX"));
    return inNavigation(list);
}

// A message with copies, as the reader shows it once fetched.
ViewControllerPtr reader()
{
    // Message 2 is one with a subject. fixtureHeader() makes a new header at each call, so the
    // copies added here do not show up in the header list.
    auto header = fixtureHeader(2);
    header->setCc({QStringLiteral("lee@example.org")});
    QVariantMap message{{KeyHeader, QVariant::fromValue(header)},
                        {KeyPlainText, QStringLiteral("Dear all,\n\nthe minutes are attached.\n\nRobin")}};
    auto screen = MailBodyViewController::fromMessage(nullptr, nullptr, message);
    return inNavigation(screen);
}

// An attachment of a kind that cannot be shown: its message, and Print on phone.
ViewControllerPtr attachmentWithoutView()
{
    auto screen = std::make_shared<AttachmentViewController>(QStringLiteral("minutes.xyz"));
    screen->setTitle(QStringLiteral("minutes.xyz"));
    return inNavigation(screen);
}

// The header list, the reader and an attachment, with fixture records.
void registerReaderScreens(ScreenGallery &gallery)
{
    gallery.add(QStringLiteral("mail-headers"), [] { return headerList(); });
    gallery.add(QStringLiteral("mail-reader"), [] { return reader(); });
    gallery.add(QStringLiteral("mail-attachment"), [] { return attachmentWithoutView(); });
}

} // namespace

void registerMailScreens(ScreenGallery &gallery)
{
    registerFrameScreens(gallery);
    registerReaderScreens(gallery);
}

} // namespace tw
