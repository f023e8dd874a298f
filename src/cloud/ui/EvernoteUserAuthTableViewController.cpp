/*
 * Takes a user name and a password, hands them to the manager it was given and waits for one
 * authentication answer. m_connectObserver doubles as the mark of a running attempt: it is set
 * just before the request, blocks a second attempt while set, and is cleared by the answer or by
 * Cancel. Success closes the form and makes the notebook list fetch again through the same
 * manager; failure leaves the form ready for another try. The manager must be set before the table
 * asks for its rows, since the fields take their first text from it.
 */
#include "cloud/ui/EvernoteUserAuthTableViewController.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/EvernoteManager.h"
#include "cloud/ui/EvernoteNotebookTableViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace tw {

namespace {

// A row whose field takes the right half of the row at every layout, so the
// label keeps its room whatever width the sheet gives the table.
class FieldCell final : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    void layoutSubviews() override
    {
        // The width is changed before the base class lays out the row, so that its layout already
        // works with the new size. A row 320 wide gives a field of 160, and one 540 wide gives
        // 270; the height stays as made.
        if (View *field = accessoryView()) {
            CGRect frame = field->frame();
            frame.size.width = bounds().size.width / 2;
            field->setFrame(frame);
        }
        TableViewCell::layoutSubviews();
    }
};

} // namespace

EvernoteUserAuthTableViewController::EvernoteUserAuthTableViewController(UITableViewStyle style) : m_style(style)
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

EvernoteUserAuthTableViewController::~EvernoteUserAuthTableViewController()
{
    // A set observer means an attempt is still running, and its answer will not be heard after
    // this. Members are destroyed only after this body, so the observer can still be tested here.
    if (m_connectObserver)
        Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void EvernoteUserAuthTableViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), m_style);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
}

void EvernoteUserAuthTableViewController::viewDidLoad()
{
    setTitle(CloudContentsUtillity::titleAtStrageIndex(kCloudStrageEvernote));
    m_signInButton = std::make_shared<BarButtonItem>(CloudContentsUtillity::signInString(), UIBarButtonItemStyle::Done,
                                                     [this] { pushSignInButton(); });
    navigationItem().setRightBarButtonItem(m_signInButton);
    navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Cancel, [this] { pushCancelButton(); }));
}

bool EvernoteUserAuthTableViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// The fields are made once per form and then kept by their rows.
TableViewCell *EvernoteUserAuthTableViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const bool password = indexPath.row == PasswordRow;
    // Each row has its own reuse identifier, so a cell that comes back already carries the right
    // label and field and is not set up again.
    const QString reuse = password ? QStringLiteral("Password") : QStringLiteral("UserName");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell) {
        cell = new FieldCell(UITableViewCellStyle::Default, reuse);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->textLabel()->setText(password ? CloudContentsUtillity::passwordString() : CloudContentsUtillity::userNameString());
    }
    QPointer<TextField> &field = password ? m_passwordTextField : m_userNameTextField;
    // The manager's text is used only when the field is made. From then on the field keeps what
    // the user typed, even when its row is asked for again.
    if (!field) {
        field = EUATVC_MakeTextField(password ? m_evernoteManager->password() : m_evernoteManager->userName(), password);
        cell->setAccessoryView(field);
    }
    return cell;
}

// Half the row's height; its width follows the row (FieldCell).
TextField *EvernoteUserAuthTableViewController::EUATVC_MakeTextField(const QString &text, bool secure)
{
    const float rowHeight = m_tableView->rowHeight();
    // This width is only a start, as the row sets it again at each layout. With a table 320 wide
    // and rows 44 high, the field begins as 160 by 22.
    auto *field = new TextField(CGRectMake(0, 0, m_tableView->bounds().size.width / 2, rowHeight / 2));
    field->setTextColor(Qt::darkGray);
    field->setTextAlignment(UITextAlignment::Left);
    field->setKeyboardType(UIKeyboardType::ASCIICapable);
    field->setReturnKeyType(UIReturnKeyType::Join);
    field->setPlaceholder(CloudContentsUtillity::requiredString());
    if (secure) {
        field->setSecureTextEntry(true);
    } else {
        // Keeps the keyboard from altering the user name as it is typed.
        field->setAutocapitalizationType(UITextAutocapitalizationType::None);
        field->setAutocorrectionType(UITextAutocorrectionType::No);
    }
    field->setText(text);
    // This event comes from the Return key, not from merely leaving the field, so moving between
    // the two fields does not start a sign-in.
    field->addTarget([this](Control *sender) { textFieldDoneEditing(static_cast<TextField *>(sender)); },
                     UIControlEventEditingDidEndOnExit);
    return field;
}

void EvernoteUserAuthTableViewController::textFieldDoneEditing(TextField *field)
{
    field->resignFirstResponder();
    pushSignInButton();
}

void EvernoteUserAuthTableViewController::pushSignInButton()
{
    // A field is null until the table has asked for its row, and then counts as empty.
    const QString userName = m_userNameTextField ? m_userNameTextField->text() : QString();
    const QString password = m_passwordTextField ? m_passwordTextField->text() : QString();
    // The observer is tested here as well because Return reaches this method even while the Sign
    // button is disabled.
    if (userName.isEmpty() || password.isEmpty() || m_connectObserver)
        return;
    m_evernoteManager->setUserName(userName);
    m_evernoteManager->setPassword(password);
    // The observer is in place before the request starts, so the answer cannot be missed.
    m_connectObserver = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kEvernoteAuthenticationDidEnd),
        [this](const Notification &notification) { EUATVC_ConnectionDidFinishedNotification(notification); },
        m_evernoteManager.get());
    setConnecting(true);
    m_evernoteManager->connectRequest();
}

void EvernoteUserAuthTableViewController::setConnecting(bool connecting)
{
    Application::sharedApplication().setNetworkActivityIndicatorVisible(connecting);
    if (m_signInButton)
        m_signInButton->setEnabled(!connecting);
}

void EvernoteUserAuthTableViewController::pushCancelButton()
{
    if (m_connectObserver) {
        // Dropping the observer makes a late answer go unheard; the request itself is not stopped
        // here. As no answer will now reset the indicator and the button, the next call does it.
        m_connectObserver.reset();
        setConnecting(false);
    }
    dismissViewControllerAnimated(true);
}

void EvernoteUserAuthTableViewController::EUATVC_ConnectionDidFinishedNotification(const Notification &notification)
{
    m_connectObserver.reset();
    setConnecting(false);
    const QVariant code = notification.userInfo.value(QString::fromLatin1(kEvernoteErrorCodeKey));
    // A missing code would convert to 0, so validity is tested separately: an answer without a
    // code must not pass for success.
    if (code.isValid() && code.toInt() == EvernoteCode::Success) {
        // The pointer is copied out first because dismissing may release this form, after which
        // its members could no longer be read.
        const QPointer<EvernoteNotebookTableViewController> list = m_noteBookTableViewController;
        dismissViewControllerAnimated(true);
        if (list)
            list->reloadListNoteBooks();
        return;
    }
    const QString message = EvernoteCode::isWrongUserOrPassword(code.toInt())
        ? CloudContentsUtillity::authenticationFaildAlertMessage()
        : CloudContentsUtillity::serviceFaildAlertMessage();
    auto *alert = new AlertView(CloudContentsUtillity::authenticationFaildAlertTitle(), message, nullptr,
                                CloudContentsUtillity::okString());
    alert->show();
}

} // namespace tw
