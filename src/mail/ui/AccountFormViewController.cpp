/*
 * Runs a mail account form: a table of text fields with an SSL switch, and a trial login that must
 * succeed before the account goes on to accountChecked(). Fields are made on first use and kept in
 * m_fields, so the table, the Return key and the port reading all see the same objects.
 * startCheck() logs in through the engine manager and checkFinished() sorts the outcome. A TLS
 * failure with a known certificate fingerprint becomes a question, and clickedButtonAtIndex()
 * repeats the whole check with that fingerprint pinned. m_checking keeps a second check from
 * starting while one runs.
 */
#include "mail/ui/AccountFormViewController.h"

#include "mail/IMAPEngineManager.h"
#include "mail/MailAccountManager.h"
#include "mail/ui/MailNetworkStep.h"
#include "mail/ui/MailViewController.h"
#include "mail/ui/ProcessIndicatorView.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/Values.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace tw {

namespace {

// The key serves twice, as the localized label and as the cell's reuse identifier, so two rows
// must not share one.
QString labelKey(AccountFormViewController::Row row)
{
    using Row = AccountFormViewController::Row;
    switch (row) {
    case Row::MailAddress:
        return QStringLiteral("Address");
    case Row::UserName:
        return QStringLiteral("UserName");
    case Row::Password:
        return QStringLiteral("Password");
    case Row::MailServer:
        return QStringLiteral("MailServer");
    case Row::Port:
        return QStringLiteral("Port");
    case Row::Title:
        return QStringLiteral("Title");
    }
    return {};
}

constexpr float kRowHeight = 44;
// Index of the trust button in the certificate alert, whose Cancel button comes before it.
constexpr int kTrustButton = 1;

} // namespace

// What the worker's login gives back.
struct AccountFormViewController::CheckResult {
    bool ok = false;
    IMAPEngine::Failure failure = IMAPEngine::Failure::None;
    QString error;
    // Set only after a failed login that left an engine to ask; empty otherwise, which rules out
    // the certificate question.
    QByteArray fingerprint;
};

AccountFormViewController::AccountFormViewController()
{
    m_saveButton =
        std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Save")), UIBarButtonItemStyle::Done, [this] { save(); });
    m_cancelButton = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Cancel, [this] { cancel(); });
}

AccountFormViewController::~AccountFormViewController() { delete m_indicator; }

void AccountFormViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Grouped);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

void AccountFormViewController::viewDidLoad()
{
    // An engine manager set before the view loads is kept.
    if (!m_engineManager)
        m_engineManager = std::make_shared<IMAPEngineManager>();
    m_indicator = new ProcessIndicatorView;
    m_indicator->messageSetting(localizedString(QStringLiteral("Verifying...")));
    navigationItem().setLeftBarButtonItem(m_cancelButton);
    navigationItem().setRightBarButtonItem(m_saveButton);
    // Comes last, when the table, the indicator and the bar buttons are in place.
    prepareFields();
}

TableView *AccountFormViewController::tableView()
{
    // Asking for the view first makes loadView() run, which sets m_table.
    view();
    return m_table;
}

// The order here is both the row order of section 0 and the order in which Return walks the
// fields.
QList<AccountFormViewController::Row> AccountFormViewController::rows() const
{
    if (m_isOtherAccount)
        return {Row::MailAddress, Row::UserName, Row::Password, Row::MailServer, Row::Port, Row::Title};
    return {Row::MailAddress, Row::Password, Row::Title};
}

// Section 0 holds the text fields; the other section has the single SSL row.
int AccountFormViewController::numberOfRowsInSection(TableView *, int section) { return section == 0 ? int(rows().size()) : 1; }

TextField *AccountFormViewController::makeField(Row row)
{
    auto *field = new TextField(CGRectMake(0, 0, Device::applicationFrame().size.width - 150, kRowHeight / 2));
    field->setTextColor(Qt::darkGray);
    field->setTextAlignment(UITextAlignment::Left);
    field->setAutocapitalizationType(UITextAutocapitalizationType::None);
    field->setAutocorrectionType(UITextAutocorrectionType::No);
    field->setKeyboardType(row == Row::MailAddress ? UIKeyboardType::URL : UIKeyboardType::ASCIICapable);
    field->setSecureTextEntry(row == Row::Password);
    // Port alone may stay blank, as addPortNumber() then falls back to the provider's port.
    field->setPlaceholder(localizedString(row == Row::Port ? QStringLiteral("Optional") : QStringLiteral("Required")));
    field->setDelegate(this);
    return field;
}

TextField *AccountFormViewController::textField(Row row)
{
    // Loading comes before the reference into m_fields is taken, because viewDidLoad() calls
    // prepareFields(), which may add entries of its own.
    view();
    QPointer<TextField> &field = m_fields[row];
    if (!field)
        field = makeField(row);
    return field;
}

// m_ssl is the lasting value and the switch only mirrors it: a new switch starts from m_ssl and
// each change is written back. setUseSSL() therefore works before the switch exists.
Switch *AccountFormViewController::sslSwitch()
{
    if (!m_switch) {
        m_switch = new Switch;
        m_switch->setOn(m_ssl);
        m_switch->addTarget([this](Control *) { m_ssl = m_switch->isOn(); }, UIControlEventValueChanged);
    }
    return m_switch;
}

void AccountFormViewController::setUseSSL(bool on)
{
    m_ssl = on;
    if (m_switch)
        m_switch->setOn(on);
}

TableViewCell *AccountFormViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    // One cell per row, kept by the table: its field or switch stays with it.
    const bool sslRow = indexPath.section == 1;
    // For the SSL row, Title is a mere filler; each later use of row is skipped when sslRow is
    // true.
    const Row row = sslRow ? Row::Title : rows().value(indexPath.row);
    const QString identifier = sslRow ? QStringLiteral("SSL") : labelKey(row);
    // The field fits the row each time the row is laid out: a form first
    // laid out at the screen's width and then put in the pad's left column
    // would otherwise keep a field wider than its row, out of a click's reach.
    if (!sslRow)
        fitFieldToRow(row, tableView->rectForRowAtIndexPath(indexPath));
    if (TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier))
        return cell;
    auto *cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->textLabel()->setText(localizedString(sslRow ? QStringLiteral("SSL") : labelKey(row)));
    cell->setAccessoryView(sslRow ? static_cast<View *>(sslSwitch()) : textField(row));
    return cell;
}

// The row's width less 150 points for the label, half the row high.
void AccountFormViewController::fitFieldToRow(Row row, CGRect rowRect)
{
    // A row 320 wide gives a field of 170; one 200 wide would give 50 and is raised to the minimum
    // of 100.
    textField(row)->setFrame(CGRectMake(0, 0, std::max(rowRect.size.width - 150, 100.0f), rowRect.size.height / 2));
}

// Return moves to the next field, or closes the keyboard after the last one. With six rows, Title
// has index 5, so next is 6 and the field resigns; if lastReturnRow() is 5, next is 0 and the
// address field gets the focus instead. A field not in m_fields keeps index -1 and just resigns.
bool AccountFormViewController::textFieldShouldReturn(TextField *field)
{
    const QList<Row> order = rows();
    int index = -1;
    for (int i = 0; i < order.size(); ++i)
        if (m_fields.value(order[i]) == field)
            index = i;
    const int next = index == lastReturnRow() ? 0 : index + 1;
    if (index >= 0 && next < order.size())
        textField(order[next])->becomeFirstResponder();
    else
        field->resignFirstResponder();
    return true;
}

void AccountFormViewController::textFieldDidEndEditing(TextField *field)
{
    if (field == m_fields.value(Row::MailAddress))
        addressEdited();
}

void AccountFormViewController::closeKeyboard()
{
    for (const QPointer<TextField> &field : std::as_const(m_fields))
        if (field && field->isFirstResponder())
            field->resignFirstResponder();
}

// A typed port wins over the provider's: "993" with a provider port of 143 stores 993. With a
// blank field and a provider port of 0 or less, the map is left as it came.
void AccountFormViewController::addPortNumber(QVariantMap &account, int providerPort)
{
    // Blanks around the number (" 993") are no part of it.
    const QString port = m_fields.value(Row::Port) ? m_fields.value(Row::Port)->text().trimmed() : QString();
    if (!port.isEmpty())
        account[MailPortNumberKey] = intValue(port);
    else if (providerPort > 0)
        account[MailPortNumberKey] = providerPort;
}

// The comparison is exact, letter case included. skipRow lets an account being edited keep its own
// address; -1 skips none. m_accountManager must be set.
bool AccountFormViewController::isDuplicate(const QString &address, int skipRow)
{
    const QList<QVariantMap> &list = m_accountManager->accountList();
    for (int i = 0; i < list.size(); ++i)
        if (i != skipRow && list[i].value(MailAddressKey).toString() == address)
            return true;
    return false;
}

void AccountFormViewController::setChecking(bool checking)
{
    m_checking = checking;
    m_saveButton->setEnabled(!checking);
    if (disablesCancelWhileChecking())
        m_cancelButton->setEnabled(!checking);
    NavigationController *nav = navigationController();
    // The indicator exists only once viewDidLoad() has run, so the view must be loaded before a
    // check starts.
    if (checking)
        m_indicator->showIn(nav ? nav->view() : view());
    else
        m_indicator->hide();
}

void AccountFormViewController::startCheck(const QVariantMap &account)
{
    if (m_checking)
        return;
    setChecking(true);
    // The login works on its own copy of the account and touches no member of the form, so edits
    // made meanwhile don't reach it.
    m_engineManager->run<CheckResult>(
        this,
        [account](IMAPEngineManager &manager) {
            CheckResult result;
            result.ok = manager.mailViewController_Login(account);
            if (!result.ok) {
                // The failure, its text and the fingerprint are collected before logout(), while
                // they still describe this login.
                result.failure = manager.lastFailure();
                result.error = manager.lastError();
                if (const auto engine = manager.engine())
                    result.fingerprint = engine->peerCertificateSha256();
            }
            // Runs after success too, since the session served only for the check.
            manager.logout();
            return result;
        },
        [this, account](CheckResult result) { checkFinished(account, result); });
}

void AccountFormViewController::checkFinished(const QVariantMap &account, const CheckResult &result)
{
    setChecking(false);
    if (result.ok) {
        // Hands on the very map that was checked, including a pinned fingerprint, not a fresh
        // reading of the fields.
        accountChecked(account);
        return;
    }
    // Only a TLS failure with a fingerprint can be settled by the user; wrong passwords, for one,
    // end in the plain alert.
    if (result.failure != IMAPEngine::Failure::TLS || result.fingerprint.isEmpty()) {
        showLoginFailedAlert(result.error);
        return;
    }
    m_trustCandidate = account;
    m_trustCandidate[MailPinnedCertificateKey] = result.fingerprint;
    const QString title =
        localizedString(QStringLiteral("MailAlert_Certificate_Title")).arg(account.value(MailServerKey).toString());
    // Both texts go into one arg() call, so a "%2" inside the error text isn't taken for a
    // placeholder.
    const QString message = localizedString(QStringLiteral("MailAlert_Certificate_Message"))
                                .arg(result.error, QString::fromLatin1(result.fingerprint));
    (new AlertView(title, message, this, localizedString(QStringLiteral("Cancel")),
                   {localizedString(QStringLiteral("MailAlert_Certificate_Trust"))}))
        ->show();
}

void AccountFormViewController::clickedButtonAtIndex(AlertView *, int index)
{
    // Emptying the candidate whichever button was pressed makes the consent good for one retry,
    // and an alert answered with no candidate waiting starts nothing.
    const QVariantMap account = std::exchange(m_trustCandidate, {});
    if (index == kTrustButton && !account.isEmpty())
        startCheck(account);
}

bool AccountFormViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

} // namespace tw
