// The account list and the account forms against the fixture Dovecot and a
// real keyring, in both idioms, driven by clicks and typing: what is
// stored, what is refused before any login, and what the alerts say.
#include "MailClientSupport.h"

#include "mail/IMAPEngineManager.h"
#include "mail/MailAccountManager.h"
#include "mail/ui/AddAccountViewController.h"
#include "mail/ui/AttachmentViewController.h"
#include "mail/ui/EditAccountViewController.h"
#include "mail/ui/HeaderListViewController.h"
#include "mail/ui/MailBodyViewController.h"
#include "mail/ui/MailSplitViewController.h"
#include "mail/ui/MailViewController.h"
#include "mail/ui/MailboxViewController.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/UiTestSupport.h"
#include "support/ClickDriver.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSslCertificate>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tw;
using namespace tw::test;

namespace {

using Row = AccountFormViewController::Row;

std::string idiomName(const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info)
{
    return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
}

class AccountScreens : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(keyringBus().started()) << keyringBus().error().toStdString();
        ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
        trustDovecotCA(true);
        UserDefaults::standard().removeObjectForKey(MailAccountListKey);
        pointPresetsAtDovecot();
        ui = std::make_unique<UiFixture>(GetParam());
        person = std::make_unique<ClickDriver>(&ui->clock.clock());
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Transitions still on their way (the dialog closing) end before the screens go.
        ui->settle();
        person->waitForStillScreen();
        nav.reset();
        ui.reset();
        trustDovecotCA(true);
    }
    // The client as the home menu opens it: the list alone on phone, the
    // container turned to landscape (both columns) on pad, or left in
    // portrait with the list in a popover.
    void openClient(bool padLandscape = true)
    {
        list = std::make_shared<MailViewController>(UITableViewStyle::Grouped);
        list->setTitle(text("Mailboxes"));
        ViewControllerPtr client = list;
        if (Device::isPad())
            client = MailSplitViewController::withAccountList(list);
        nav = std::make_shared<NavigationController>(client);
        ui->window->setRootViewController(nav);
        ui->window->makeKeyAndVisible();
        if (Device::isPad() && padLandscape)
            ui->window->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft);
        person->settle();
    }
    // Add, then the provider's row: the form with that preset.
    AddAccountViewController *openForm(const QString &provider)
    {
        EXPECT_TRUE(person->tap(QStringLiteral("+")));
        EXPECT_TRUE(person->untilSees(provider));
        EXPECT_TRUE(person->tap(provider));
        EXPECT_TRUE(person->untilSees(text("Save")));
        person->waitForStillScreen();
        auto *chooserNav = qobject_cast<NavigationController *>(ui->window->topViewController());
        return chooserNav ? qobject_cast<AddAccountViewController *>(chooserNav->topViewController()) : nullptr;
    }
    void typeInto(AccountFormViewController *form, Row row, const QString &typed)
    {
        ASSERT_TRUE(person->tap(form->textField(row)));
        person->type(typed);
    }
    // Alice at Dovecot on loopback through the given port (typed as portText when given).
    void fillOtherForm(AccountFormViewController *form, int port, const QString &title,
                       const QString &address = QStringLiteral("alice@example.org"), const QString &portText = {})
    {
        typeInto(form, Row::MailAddress, address);
        typeInto(form, Row::UserName, QStringLiteral("alice"));
        typeInto(form, Row::Password, dovecot().password());
        typeInto(form, Row::MailServer, QStringLiteral("127.0.0.1"));
        typeInto(form, Row::Port, portText.isEmpty() ? QString::number(port) : portText);
        typeInto(form, Row::Title, title);
    }
    // Saves and waits for the check (or the refusal) to end.
    void save(AccountFormViewController *form)
    {
        ASSERT_TRUE(person->tap(text("Save")));
        ASSERT_TRUE(person->until([&] { return !form->isChecking(); }));
    }
    QString alertTitle() const
    {
        const auto alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? QString() : alerts.last()->title();
    }
    bool untilAlert() const
    {
        return person->until([&] { return !AlertView::visibleAlerts().isEmpty(); });
    }
    int storedAccounts() const { return MailAccountManager().numberOfAccounts(); }
    // The client opened on a stored account of alice at Dovecot, and that
    // account tapped: its mailbox list, once it shows shown.
    MailboxViewController *openDovecotAccount(const QString &shown, const DovecotPeer &server = dovecot())
    {
        EXPECT_TRUE(MailAccountManager().addAccount(
            dovecotAccount(QStringLiteral("alice@example.org"), QStringLiteral("Dovecot"), server), 0));
        openClient();
        EXPECT_TRUE(person->tap(QStringLiteral("Dovecot")));
        EXPECT_TRUE(person->untilSees(shown));
        person->waitForStillScreen();
        return qobject_cast<MailboxViewController *>(list->navigationController()->topViewController());
    }
    // The account at server, opened: its mailboxes list as a tree of the
    // server's separator.
    void expectMailboxTree(DovecotPeer &server, const QString &separator)
    {
        ASSERT_TRUE(server.started()) << server.error().toStdString();
        trustDovecotCA(true, server);
        MailboxViewController *boxes = openDovecotAccount(QStringLiteral("INBOX"), server);
        ASSERT_TRUE(boxes);
        QStringList names;
        for (const IMAPMailbox &m : boxes->mailboxList())
            names << m.internalName();
        ASSERT_GE(names.size(), server.manifest().size()) << names.join(u',').toStdString();
        EXPECT_EQ(names.mid(0, 2), (QStringList{"INBOX", "INBOX" + separator + "Sub"}));
        const QStringList q1{"Lists", "Work", "2012", "Q1"};
        const qsizetype at = names.indexOf(q1.join(separator));
        ASSERT_GE(at, 3) << names.join(u',').toStdString();
        EXPECT_EQ(names.mid(at - 3, 4),
                  (QStringList{q1.mid(0, 1).join(separator), q1.mid(0, 2).join(separator), q1.mid(0, 3).join(separator),
                               q1.join(separator)}));
        TableView *table = boxes->tableView();
        for (qsizetype row = 0; row < names.size(); ++row) {
            const QStringList path = names[row].split(separator);
            // Between a mailbox and its parent stand only the parent's descendants.
            const QString parent = path.mid(0, path.size() - 1).join(separator);
            if (const qsizetype up = names.indexOf(parent); !parent.isEmpty() && up >= 0) {
                EXPECT_LT(up, row) << names[row].toStdString();
                for (qsizetype between = up + 1; between < row; ++between)
                    EXPECT_TRUE(names[between].startsWith(parent + separator))
                        << names[between].toStdString() << " between " << parent.toStdString() << " and "
                        << names[row].toStdString();
            }
            table->scrollToRowAtIndexPath(IndexPath::indexPathForRow(int(row), 0), UITableViewScrollPosition::Middle, false);
            person->settle();
            EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::indexPathForRow(int(row), 0))->indentationLevel(),
                      2 * (path.size() - 1))
                << names[row].toStdString();
        }
    }
    // Taps a mailbox of the list, scrolled to as a person scrolls (the
    // phone's list is longer than its screen).
    ::testing::AssertionResult tapMailbox(MailboxViewController *boxes, const QString &name)
    {
        const QList<IMAPMailbox> &mailboxes = boxes->mailboxList();
        const auto at =
            std::find_if(mailboxes.begin(), mailboxes.end(), [&](const IMAPMailbox &m) { return m.internalName() == name; });
        if (at == mailboxes.end())
            return ::testing::AssertionFailure() << "no mailbox " << name.toStdString();
        boxes->tableView()->scrollToRowAtIndexPath(IndexPath::indexPathForRow(int(at - mailboxes.begin()), 0),
                                                   UITableViewScrollPosition::Middle, false);
        person->settle();
        return person->tap(name);
    }

    std::unique_ptr<UiFixture> ui;
    std::unique_ptr<ClickDriver> person;
    std::shared_ptr<MailViewController> list;
    std::shared_ptr<NavigationController> nav;
};

TEST_P(AccountScreens, GmailBareLocalPartIsCompletedCheckedAndKeptInTheKeyring)
{
    openClient();
    AddAccountViewController *form = openForm(QStringLiteral("Gmail"));
    ASSERT_TRUE(form);
    typeInto(form, Row::MailAddress, QStringLiteral("alice"));
    typeInto(form, Row::Password, dovecot().password());
    EXPECT_EQ(form->textField(Row::MailAddress)->text(), QStringLiteral("alice@gmail.com"));
    EXPECT_EQ(form->textField(Row::Title)->text(), QStringLiteral("Gmail"));
    EXPECT_EQ(form->userName(), QStringLiteral("alice"));

    const BarButtonItemPtr save = form->saveButton();
    ASSERT_TRUE(person->tap(text("Save")));
    // Off while the login runs; a login that ended before this look (a
    // loaded machine) has stored the account and turned it on again.
    EXPECT_TRUE(!save->isEnabled() || storedAccounts() == 1);
    ASSERT_TRUE(person->until([&] { return storedAccounts() == 1 && !person->sees(text("Save")); }));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty()) << alertTitle().toStdString();
    ASSERT_TRUE(person->untilSees(QStringLiteral("Gmail"))); // the list's new row

    const QVariantMap stored = MailAccountManager().accountList().value(0);
    EXPECT_EQ(stored.value(MailAddressKey).toString(), QStringLiteral("alice@gmail.com"));
    EXPECT_EQ(stored.value(MailUserNameKey).toString(), QStringLiteral("alice"));
    EXPECT_EQ(stored.value(MailCheckTitleKey).toString(), QStringLiteral("Gmail"));
    EXPECT_EQ(keyringPassword(QStringLiteral("alice@gmail.com")), dovecot().password());
    const QString settings = settingsAsPython();
    EXPECT_TRUE(settings.contains(QStringLiteral("alice@gmail.com")));
    EXPECT_FALSE(settings.contains(QStringLiteral("MailPassword")));
    EXPECT_FALSE(settings.contains(QStringLiteral("pa ss")));
}

// Escape closes the Add Account chooser in front and only it: the account
// list stays, on pad in portrait in its popover behind the chooser.
TEST_P(AccountScreens, EscapeClosesTheAddAccountChooserAndLeavesTheListBehindIt)
{
    openClient(false);
    if (Device::isPad() && PopoverController::visiblePopovers().isEmpty()) {
        ASSERT_TRUE(person->tap(text("Mailboxes")));
    }
    ASSERT_TRUE(person->untilSees(QStringLiteral("+")));
    const qsizetype popovers = PopoverController::visiblePopovers().size();
    EXPECT_EQ(popovers, Device::isPad() ? 1 : 0);
    ASSERT_TRUE(person->tap(QStringLiteral("+")));
    ASSERT_TRUE(person->untilSees(QStringLiteral("Gmail")));
    person->waitForStillScreen();
    ASSERT_NE(qobject_cast<NavigationController *>(ui->window->topViewController()), nav.get());
    person->key(Qt::Key_Escape);
    ASSERT_TRUE(person->untilGone(QStringLiteral("Gmail")));
    person->waitForStillScreen();
    EXPECT_EQ(ui->window->topViewController(), nav.get());
    EXPECT_EQ(PopoverController::visiblePopovers().size(), popovers);
    EXPECT_TRUE(person->sees(QStringLiteral("+")));
}

TEST_P(AccountScreens, AolLogsInWithTheWholeAddress)
{
    openClient();
    AddAccountViewController *form = openForm(QStringLiteral("Aol."));
    ASSERT_TRUE(form);
    typeInto(form, Row::MailAddress, QStringLiteral("alice@aol.com"));
    typeInto(form, Row::Password, dovecot().password());
    EXPECT_EQ(form->userName(), QStringLiteral("alice@aol.com"));
    EXPECT_EQ(form->textField(Row::Title)->text(), QStringLiteral("Aol."));
    save(form);
    // Dovecot knows no such user: the login is refused, and its log names the user tried.
    ASSERT_TRUE(untilAlert());
    EXPECT_EQ(alertTitle(), text("MailAlert_InvailedEmailAddress_Title"));
    EXPECT_TRUE(person->until([] { return dovecotLog().contains("user=<alice@aol.com>"); }));
    EXPECT_EQ(storedAccounts(), 0);
}

// Refusals: an alert, nothing stored, the list as it was.
TEST_P(AccountScreens, RefusedAccountsAlertAndChangeNothing)
{
    MailAccountManager store;
    ASSERT_TRUE(store.addAccount(dovecotAccount(QStringLiteral("alice@gmail.com"), QStringLiteral("Mine")), 0));
    const struct {
        const char *address;
        const char *password;
        const char *alert;
        bool logsIn;
    } cases[] = {
        {"alice@example.org", "x", "MailAlert_CannotGetMail_Title", false}, // outside the providers
        {"alice", "x", "MailAlert_AlreadyConfigured_Title", false}, // completes to the stored one
        {"bob@gmail.com", "wrong", "MailAlert_InvailedEmailAddress_Title", true}, // wrong password
    };
    openClient();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        AddAccountViewController *form = openForm(QStringLiteral("Gmail"));
        ASSERT_TRUE(form);
        const int loginsBefore = dovecotLoginCount();
        typeInto(form, Row::MailAddress, QString::fromLatin1(c.address));
        typeInto(form, Row::Password, QString::fromLatin1(c.password));
        save(form);
        ASSERT_TRUE(untilAlert());
        EXPECT_TRUE(alertTitle().startsWith(text(c.alert).section(QStringLiteral("%1"), 0, 0))) << alertTitle().toStdString();
        if (QString::fromLatin1(c.alert) == QStringLiteral("MailAlert_AlreadyConfigured_Title")) {
            EXPECT_TRUE(alertTitle().contains(QStringLiteral("alice@gmail.com")));
        }
        if (!c.logsIn) {
            EXPECT_EQ(dovecotLoginCount(), loginsBefore);
        }
        ASSERT_TRUE(person->tap(text("OK")));
        ASSERT_TRUE(person->until([] { return AlertView::visibleAlerts().isEmpty(); }));
        person->waitForStillScreen();
        EXPECT_EQ(storedAccounts(), 1);
        EXPECT_TRUE(form->saveButton()->isEnabled());
        // Back out of the dialog for the next case.
        ASSERT_TRUE(person->tap(text("Cancel")));
        ASSERT_TRUE(person->untilSees(QStringLiteral("Aol.")));
        ASSERT_TRUE(person->tap(text("Cancel")));
        ASSERT_TRUE(person->untilGone(QStringLiteral("Aol.")));
    }
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
}

// An Other account with SSL switched off (kept when its row is laid out
// again) and a typed port, blanks around it included: STARTTLS on
// Dovecot's plain port.
TEST_P(AccountScreens, OtherAccountKeepsSSLOffAndUsesTheTypedPort)
{
    openClient();
    AddAccountViewController *form = openForm(QStringLiteral("Other"));
    ASSERT_TRUE(form);
    fillOtherForm(form, dovecot().imapPort(), QStringLiteral("Plain port"), QStringLiteral("alice@example.org"),
                  QStringLiteral(" %1 ").arg(dovecot().imapPort()));
    ASSERT_TRUE(person->tap(form->sslSwitch()));
    ASSERT_FALSE(form->sslSwitch()->isOn());
    form->tableView()->reloadData(); // every row laid out again, as after scrolling away and back
    person->settle();
    EXPECT_FALSE(form->sslSwitch()->isOn());
    EXPECT_FALSE(form->useSSL());

    save(form);
    ASSERT_TRUE(person->until([&] { return storedAccounts() == 1; }));
    const QVariantMap stored = MailAccountManager().accountList().value(0);
    EXPECT_EQ(stored.value(MailUseSSLKey).toBool(), false);
    EXPECT_EQ(stored.value(MailPortNumberKey).toInt(), dovecot().imapPort());
    EXPECT_EQ(stored.value(MailServerKey).toString(), QStringLiteral("127.0.0.1"));
}

// A certificate nobody vouches for, whether shown at once (implicit TLS) or
// after STARTTLS: the alert names the host and shows the fingerprint of what
// the server showed; trusting it stores the account with it.
TEST_P(AccountScreens, UntrustedCertificateCanBeTrustedByItsFingerprint)
{
    const QList<QSslCertificate> server = QSslCertificate::fromPath(dovecot().dir() + QStringLiteral("/ca/server.pem"));
    ASSERT_FALSE(server.isEmpty());
    const QString fingerprint = QString::fromLatin1(server.first().digest(QCryptographicHash::Sha256).toHex());
    struct Case {
        const char *address;
        int port;
        bool ssl;
    };
    const Case cases[] = {
        {"implicit@example.org", dovecot().imapsPort(), true},
        {"starttls@example.org", dovecot().imapPort(), false},
    };
    trustDovecotCA(false);
    openClient();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const int before = storedAccounts();
        AddAccountViewController *form = openForm(QStringLiteral("Other"));
        ASSERT_TRUE(form);
        fillOtherForm(form, c.port, QStringLiteral("Pinned"), QString::fromLatin1(c.address));
        if (!c.ssl) {
            ASSERT_TRUE(person->tap(form->sslSwitch()));
        }
        ASSERT_EQ(form->useSSL(), c.ssl);
        save(form);
        ASSERT_TRUE(untilAlert());
        AlertView *alert = AlertView::visibleAlerts().last();
        EXPECT_TRUE(alert->title().contains(QStringLiteral("127.0.0.1"))) << alert->title().toStdString();
        EXPECT_TRUE(alert->message().contains(fingerprint)) << alert->message().toStdString();
        EXPECT_EQ(storedAccounts(), before);
        ASSERT_TRUE(person->tap(text("MailAlert_Certificate_Trust")));
        ASSERT_TRUE(person->until([&] { return storedAccounts() == before + 1; }));
        const QVariantMap stored = MailAccountManager().accountList().value(before);
        EXPECT_EQ(stored.value(MailAddressKey).toString(), QString::fromLatin1(c.address));
        EXPECT_EQ(stored.value(MailPinnedCertificateKey).toString(), fingerprint);
        EXPECT_EQ(stored.value(MailUseSSLKey).toBool(), c.ssl);
        ASSERT_TRUE(person->untilGone(text("Save")));
        person->waitForStillScreen();
    }
}

// The edit form opens in the list's own column: on pad the left column,
// where its fields must fit the column to be clicked.
class AccountEditScreen : public AccountScreens {};

TEST_P(AccountEditScreen, EditRefusesAnotherRowsAddress)
{
    MailAccountManager store;
    ASSERT_TRUE(store.addAccount(dovecotAccount(QStringLiteral("first@example.org"), QStringLiteral("First")), 0));
    ASSERT_TRUE(store.addAccount(dovecotAccount(QStringLiteral("second@example.org"), QStringLiteral("Second")), 0));
    openClient();
    ASSERT_TRUE(person->tapNth(QStringLiteral("More Info"), 1));
    ASSERT_TRUE(person->untilSees(text("Save")));
    person->waitForStillScreen();
    auto *form = qobject_cast<EditAccountViewController *>(list->navigationController()->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->textField(Row::MailAddress)->text(), QStringLiteral("second@example.org"));
    EXPECT_EQ(form->textField(Row::Password)->text(), dovecot().password());
    const int loginsBefore = dovecotLoginCount();
    ASSERT_TRUE(person->tap(form->textField(Row::MailAddress)));
    person->key(Qt::Key_A, Qt::ControlModifier);
    person->type(QStringLiteral("first@example.org"));
    EXPECT_EQ(form->textField(Row::MailAddress)->text(), QStringLiteral("first@example.org"));
    save(form);
    ASSERT_TRUE(untilAlert());
    EXPECT_TRUE(alertTitle().contains(QStringLiteral("first@example.org")));
    EXPECT_EQ(dovecotLoginCount(), loginsBefore);
    EXPECT_EQ(MailAccountManager().accountList().value(1).value(MailAddressKey).toString(), QStringLiteral("second@example.org"));
}

// Opening an account lists its mailboxes, each one step under its parent
// by the server's separator ("/": a "." in a name is no level); opening a
// mailbox pushes its header list with the mailbox's message count.
TEST_P(AccountScreens, AccountOpensItsMailboxesAndAMailboxItsHeaders)
{
    createMailbox(QStringLiteral("Mr. Smith"));
    MailboxViewController *boxes = openDovecotAccount(QStringLiteral("INBOX"));
    ASSERT_TRUE(boxes);
    EXPECT_EQ(boxes->title(), QStringLiteral("Dovecot"));
    QStringList names;
    for (const IMAPMailbox &m : boxes->mailboxList())
        names << m.internalName();
    const qsizetype q1 = names.indexOf(QStringLiteral("Lists/Work/2012/Q1"));
    ASSERT_GE(q1, 3) << names.join(u',').toStdString();
    EXPECT_EQ(names.mid(q1 - 3, 4), (QStringList{"Lists", "Lists/Work", "Lists/Work/2012", "Lists/Work/2012/Q1"}));
    TableView *table = boxes->tableView();
    auto indent = [&](const QString &name) {
        const IndexPath row = IndexPath::indexPathForRow(int(names.indexOf(name)), 0);
        table->scrollToRowAtIndexPath(row, UITableViewScrollPosition::Middle, false);
        person->settle();
        return table->cellForRowAtIndexPath(row)->indentationLevel();
    };
    // One tab stop (two indentation steps) a level.
    for (const auto &[name, level] : {std::pair{"INBOX", 0},
                                      {"Mr. Smith", 0},
                                      {"Lists", 0},
                                      {"Lists/Work", 1},
                                      {"Lists/Work/2012", 2},
                                      {"Lists/Work/2012/Q1", 3}}) {
        ASSERT_TRUE(names.contains(QString::fromLatin1(name))) << name;
        EXPECT_EQ(indent(QString::fromLatin1(name)), 2 * level) << name;
    }

    ASSERT_TRUE(tapMailbox(boxes, QStringLiteral("INBOX")));
    ASSERT_TRUE(person->until([&] { return list->navigationController()->topViewController() != boxes; }));
    auto *headers = qobject_cast<HeaderListViewController *>(list->navigationController()->topViewController());
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->title(), QStringLiteral("INBOX"));
    const int count = int(dovecot().manifest().value(QStringLiteral("INBOX")).toArray().size());
    EXPECT_EQ(headers->headerListCount(), count);
    // The page it opened with, and the next one the screen reads at once.
    const int shown = std::min(count, 2 * IMAPEngineManager::kPageSize);
    EXPECT_TRUE(person->until([&] { return !headers->isBusy() && headers->headerList().size() == shown; }))
        << headers->headerList().size();
}

// On a server that separates levels with "/" and on one that uses ".", the
// mailboxes list as a tree: INBOX first, then each mailbox under its parent,
// with all its descendants before the next of its siblings, one level a step.
TEST_P(AccountScreens, MailboxesListAsATreeOnASlashServer) { expectMailboxTree(dovecot(), QStringLiteral("/")); }

TEST_P(AccountScreens, MailboxesListAsATreeOnADotServer) { expectMailboxTree(dottedDovecot(), QStringLiteral(".")); }

// A message's attachment opens from the client as the home menu makes it:
// on pad the reader the container made fetches it (through the account
// list's engine manager), on phone the reader the header list pushed.
TEST_P(AccountScreens, AMessagesAttachmentOpensInTheReadersColumn)
{
    const QString box = QStringLiteral("Receipts");
    createMailbox(box);
    const QByteArray note = "Moorings paid until March.\r\n";
    const QByteArray message = "From: harbour@example.org\r\nTo: alice@example.org\r\nSubject: Mooring receipt\r\n"
                               "Date: Thu, 01 Mar 2012 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                               "--b\r\nContent-Type: text/plain\r\n\r\nThe receipt is attached.\r\n"
                               "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"receipt.txt\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\n" +
        note.toBase64() + "\r\n--b--\r\n";
    saveMessage(box, message);
    MailboxViewController *boxes = openDovecotAccount(QStringLiteral("INBOX"));
    ASSERT_TRUE(boxes);
    ASSERT_TRUE(tapMailbox(boxes, box));
    ASSERT_TRUE(person->untilSees(QStringLiteral("Mooring receipt")));
    person->waitForStillScreen();
    ASSERT_TRUE(person->tap(QStringLiteral("Mooring receipt")));

    MailBodyViewController *reader = nullptr;
    ASSERT_TRUE(person->until([&] {
        reader = Device::isPad() ? list->mailSplitViewController()->mailBodyViewController().get()
                                 : qobject_cast<MailBodyViewController *>(list->navigationController()->topViewController());
        return reader && reader->isViewLoaded() && reader->titleLabel()->text() == QStringLiteral("Mooring receipt") &&
            reader->attachmentButton()->isEnabled();
    }));
    NavigationController *column = reader->navigationController();
    person->waitForStillScreen();
    ASSERT_TRUE(person->tap(text("Attachments")));
    ASSERT_TRUE(person->untilSees(QStringLiteral("receipt.txt")));
    person->waitForStillScreen();
    ASSERT_TRUE(person->tap(QStringLiteral("receipt.txt")));
    AttachmentViewController *shown = nullptr;
    ASSERT_TRUE(person->until([&] {
        return (shown = qobject_cast<AttachmentViewController *>(column->topViewController())) != nullptr;
    })) << "no attachment screen in the reader's column";
    EXPECT_EQ(shown->title(), QStringLiteral("receipt.txt"));
    EXPECT_EQ(readFile(shown->filePath()), note);
}

TEST_P(AccountScreens, FailedLoginAlertsWithTheReasonAndTheListStays)
{
    QVariantMap account = dovecotAccount(QStringLiteral("alice@example.org"), QStringLiteral("Dovecot"));
    account[MailPasswordKey] = QStringLiteral("not the password");
    ASSERT_TRUE(MailAccountManager().addAccount(account, 0));
    openClient();
    ViewController *before = list->navigationController()->topViewController();
    ASSERT_TRUE(person->tap(QStringLiteral("Dovecot")));
    ASSERT_TRUE(untilAlert());
    EXPECT_EQ(alertTitle(), text("MailAlert_InvailedEmailAddress_Title"));
    EXPECT_GT(AlertView::visibleAlerts().last()->message().size(), text("MailAlert_InvailedEmailAddress_Message").size());
    EXPECT_EQ(list->navigationController()->topViewController(), before);
    EXPECT_FALSE(list->isBusy());
}

INSTANTIATE_TEST_SUITE_P(Idioms, AccountScreens, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         idiomName);
INSTANTIATE_TEST_SUITE_P(Idioms, AccountEditScreen, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         idiomName);

} // namespace
