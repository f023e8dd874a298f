/*
 * Shows and stores the fields of one server account, in a table whose rows are the fields
 * themselves. The kind and, for an edit, the account must be set before the view loads, since they
 * decide the title, the buttons, the number of rows and the first texts. Afterwards the text
 * fields alone hold what was typed; saving reads them back, asks first about a plain http address,
 * and passes them to the storage model. A refused save leaves the form open.
 */
#include "webdav/ui/WebDAVSettingTableViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/NavigationController.h"
#include "webdav/ui/SelectNetworkStrageTableviewController.h"

#include <QUrl>

namespace tw {

namespace {

// Indexed by Field, so the order must follow that enum. Each key serves both as the cell's reuse
// identifier and as the key of its localized label.
const char *const kFieldKeys[] = {"WebDAV_Description", "WebDAV_User", "WebDAV_Password", "WebDAV_URL"};

// A range test, which holds only while the kinds are numbered without gaps from iDisk to CloudMe.
bool isKind(int kind) { return kind >= NetworkStrageSupportModel::iDisk && kind <= NetworkStrageSupportModel::CloudMe; }

} // namespace

WebDAVSettingTableViewController::WebDAVSettingTableViewController(UITableViewStyle style) : m_style(style)
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

void WebDAVSettingTableViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), m_style);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
    setTitle(NetworkStrageSupportModel::strageNameAtIndex(m_settingMode));
    const auto save = std::make_shared<BarButtonItem>(
        m_networkSupportModel ? UIBarButtonSystemItem::Done : UIBarButtonSystemItem::Save, [this] { push_SaveButton(); });
    // An edit gets Done on the left and Cancel on the right. A new account gets only Save on the
    // right, and the left side is not touched.
    if (m_networkSupportModel) {
        navigationItem().setLeftBarButtonItem(save);
        navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Cancel, [this] { push_CancellButton(); }));
    } else {
        navigationItem().setRightBarButtonItem(save);
    }
}

bool WebDAVSettingTableViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

int WebDAVSettingTableViewController::numberOfRowsInSection(TableView *, int)
{
    // An unknown kind shows an empty form, and STVC_SaveStrageInformation refuses it as well.
    if (!isKind(m_settingMode))
        return 0;
    // The URL is the last field, number 3, so a count of 3 drops just that row for the kinds whose
    // address is not typed in.
    return m_settingMode == NetworkStrageSupportModel::WebDAV ? 4 : 3;
}

TableViewCell *WebDAVSettingTableViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const auto which = Field(indexPath.row);
    // One cell per field, so a field lives as long as the form.
    const QString reuse = QLatin1String(kFieldKeys[which]);
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell) {
        cell = new TableViewCell(UITableViewCellStyle::Default, reuse);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->textLabel()->setText(localizedString(reuse));
    }
    // A field is made when there is none yet, when it was destroyed with its cell, or when it sits
    // in another cell than the one being returned. Otherwise the field stays, and with it the
    // typed text.
    if (!m_fields[which] || m_fields[which]->superview() != cell)
        cell->setAccessoryView(makeField(which));
    return cell;
}

// Builds the text field of one row and records it in m_fields. The first field of a row starts
// with the account's value, or empty for a new account; one that replaces a living field takes
// over its text, so typing is not lost.
TextField *WebDAVSettingTableViewController::makeField(Field which)
{
    // Read now, because m_fields[which] points to the new field by the end.
    const QString before = m_fields[which] ? m_fields[which]->text() : QString();
    const float rowHeight = m_tableView->rowHeight();
    auto *field = new TextField(CGRectMake(0, 0, m_tableView->bounds().size.width / 2, rowHeight / 2));
    field->setTextColor(Qt::darkGray);
    field->setTextAlignment(UITextAlignment::Left);
    field->setAutocorrectionType(UITextAutocorrectionType::No);
    // The placeholders only tell the user what is needed. This form itself checks the description
    // alone; the other values are judged by the storage model.
    const bool namesRequired =
        m_settingMode == NetworkStrageSupportModel::iDisk || m_settingMode == NetworkStrageSupportModel::iDiskPublic;
    const QString required = localizedString(QStringLiteral("WebDAV_Required"));
    const QString optional = localizedString(QStringLiteral("WebDAV_Optional"));
    const NetworkStrageSupportModel *account = m_networkSupportModel.get();
    QString value;
    switch (which) {
    case DescriptionField:
        field->setPlaceholder(required);
        value = account ? account->descriptionTitle() : QString();
        break;
    case UserNameField:
        field->setPlaceholder(namesRequired ? required : optional);
        value = account ? account->userName() : QString();
        break;
    case PasswordField:
        field->setPlaceholder(m_settingMode == NetworkStrageSupportModel::iDisk ? required : optional);
        field->setSecureTextEntry(true);
        value = account ? account->password() : QString();
        break;
    default:
        field->setPlaceholder(QStringLiteral("http://... https://..."));
        field->setKeyboardType(UIKeyboardType::URL);
        field->setAutocapitalizationType(UITextAutocapitalizationType::None);
        value = account ? account->serverURL() : QString();
        break;
    }
    // m_fields[which] still means the old field here, so this test must come before the assignment
    // below. An old field that was emptied on purpose stays empty and does not fall back to the
    // account's value.
    field->setText(m_fields[which] ? before : value);
    m_fields[which] = field;
    return field;
}

// A row whose field was never made, or is gone, reads as empty. The kinds without a URL row
// therefore give an empty URL here.
QString WebDAVSettingTableViewController::text(Field which) const
{
    return m_fields[which] ? m_fields[which]->text() : QString();
}

void WebDAVSettingTableViewController::push_SaveButton()
{
    // Without a description the tap does nothing: no alert is shown and the form stays open.
    if (text(DescriptionField).isEmpty())
        return;
    const bool plainHTTP = m_settingMode == NetworkStrageSupportModel::WebDAV &&
        QUrl(text(URLField)).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    if (!plainHTTP) {
        save();
        return;
    }
    auto *alert = new AlertView(
        localizedString(QStringLiteral("WebDAV_PlainHTTP_Title")), localizedString(QStringLiteral("WebDAV_PlainHTTP_Message")),
        this, localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("WebDAV_PlainHTTP_Save"))});
    // The method returns without saving; the answer arrives later in clickedButtonAtIndex, which
    // reads the fields as they are then.
    alert->show();
}

void WebDAVSettingTableViewController::clickedButtonAtIndex(AlertView *, int index)
{
    // Index 1 is the save button, the first one after Cancel; any other answer leaves the form
    // open with its texts.
    if (index == 1)
        save();
}

void WebDAVSettingTableViewController::save()
{
    if (STVC_SaveStrageInformation()) {
        // An edit closes the whole sheet, while a new account goes back one screen. When the model
        // refuses the values, neither happens and the user can correct them.
        if (m_networkSupportModel)
            close();
        else if (navigationController())
            navigationController()->popViewControllerAnimated(true);
    }
    if (Device::isPad())
        NotificationCenter::defaultCenter().post(TidewrenWebServerSettingDoneDoneNotification, nullptr, true);
}

bool WebDAVSettingTableViewController::STVC_SaveStrageInformation()
{
    const QString name = text(DescriptionField), user = text(UserNameField), password = text(PasswordField);
    // Null for a new account; for an edit it tells the model which record the new one takes the
    // place of.
    const NetworkStrageSupportModel *replacing = m_networkSupportModel.get();
    switch (m_settingMode) {
    case NetworkStrageSupportModel::iDisk:
    case NetworkStrageSupportModel::iDiskPublic:
        // Both iDisk kinds share one call, and the flag tells them apart: true for iDisk, false
        // for the public folder.
        return NetworkStrageSupportModel::setiDiskData(name, user, password, m_settingMode == NetworkStrageSupportModel::iDisk,
                                                       replacing);
    case NetworkStrageSupportModel::WebDAV:
        return NetworkStrageSupportModel::setWebDAVData(name, user, password, text(URLField), replacing);
    case NetworkStrageSupportModel::BoxNet:
    case NetworkStrageSupportModel::CloudMe:
        // These kinds have no typed address, so the kind number is passed where the WebDAV case
        // passes the URL.
        return NetworkStrageSupportModel::setWebDAVData(name, user, password, m_settingMode, replacing);
    default:
        return false;
    }
}

// The edited account was never taken out of the store, so there is nothing to put back.
void WebDAVSettingTableViewController::push_CancellButton() { close(); }

void WebDAVSettingTableViewController::close()
{
    // Uses the chooser's rule for closing, so the sheet goes the same way from either screen.
    SelectNetworkStrageTableviewController::dismissSheet(*this, baseViewController());
}

} // namespace tw
