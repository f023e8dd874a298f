/*
 * Shows the restrictions as a table: a lock row that opens the passcode screen, then one switch
 * for each feature that can be allowed. Switches write to the user defaults as they are flipped
 * and can be changed only while a passcode is set. Cells read the passcode state and the stored
 * values each time they are asked for, so a reload, on appearing or on the reload notification, is
 * enough to bring the table up to date.
 */
#include "shell/RestrictionsViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImagePicker.h"
#include "shell/PassCodeViewContorller.h"
#include "shell/Passcode.h"
#include "shell/ShellImages.h"
#include "shell/ShellKeys.h"

namespace tw {

RestrictionsViewController::RestrictionsViewController(UserDefaults &defaults) : m_defaults(defaults)
{
    setTitle(localizedString(QStringLiteral("Restrictions")));
    // On pad the passcode screens tell this table when the lock changed.
    m_reload =
        NotificationCenter::defaultCenter().addObserver(TidewrenRestrictionsReloadNotification, [this](const Notification &) {
            // The table is made in loadView, so a notification that comes earlier finds none and
            // has nothing to refresh.
            if (m_table)
                m_table->reloadData();
        });
}

bool RestrictionsViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void RestrictionsViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Grouped);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    // The Done button, and with it done(), is set up on pad only.
    if (Device::isPad()) {
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Done")),
                                                                               UIBarButtonItemStyle::Done, [this] { done(); }));
    }
    setView(m_table);
}

TableView *RestrictionsViewController::tableView()
{
    // Called for its effect: asking for the view loads it if needed, and loadView sets m_table.
    view();
    return m_table;
}

// Null when no cell has yet made the switch for this key, or when the switch has been destroyed
// since.
Switch *RestrictionsViewController::switchFor(const QString &key) const
{
    const auto it = m_switches.find(key);
    return it == m_switches.end() ? nullptr : it->second.data();
}

void RestrictionsViewController::viewWillAppear(bool) { m_table->reloadData(); }

void RestrictionsViewController::done()
{
    NotificationCenter::defaultCenter().post(TidewrenPreferenceReloadNotification);
    dismissViewControllerAnimated(true);
}

// Camera only where there is one; the documents row always (the desktop can open files elsewhere).
QList<RestrictionsViewController::Row> RestrictionsViewController::rows() const
{
    // A row's place in this list is its index in section 1, and the count and the cells both come
    // from here. Documents is row 3 without a camera and row 4 with one, so rows are known by key,
    // not by number.
    QList<Row> out = {{kRestrictionWebKey, QStringLiteral("Web"), QStringLiteral("main9_29.png")},
                      {kRestrictionServerKey, QStringLiteral("Server"), QStringLiteral("main11_29.png")},
                      {kRestrictionMailKey, QStringLiteral("Mail"), QStringLiteral("main13_29.png")}};
    if (ImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera))
        out.append({kRestrictionCameraKey, QStringLiteral("Camera"), QStringLiteral("main2_29.png")});
    out.append({kRestrictionDocumentsKey, QStringLiteral("Documents_iTunes"), QStringLiteral("main12_29.png")});
    return out;
}

int RestrictionsViewController::numberOfRowsInSection(TableView *, int section) { return section == 0 ? 1 : int(rows().size()); }

QString RestrictionsViewController::titleForHeaderInSection(TableView *, int section)
{
    return section == 1 ? localizedString(QStringLiteral("Allow:")) : QString();
}

TableViewCell *RestrictionsViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    // A cell of its own for each switch: a reused cell would let go of the switch it holds.
    const QString identifier = indexPath.section == 0 ? QStringLiteral("Lock") : rows().value(indexPath.row).key;
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    const bool locked = isPasscodeSet(m_defaults);
    if (indexPath.section == 0) {
        cell->textLabel()->setText(
            localizedString(locked ? QStringLiteral("Disable restrictions") : QStringLiteral("Enable restrictions")));
        cell->textLabel()->setTextAlignment(UITextAlignment::Center);
        return cell;
    }
    const Row row = rows().value(indexPath.row);
    // The switch made for a key is used again on later reloads, so its action is attached just
    // once.
    Switch *control = switchFor(row.key);
    if (!control) {
        control = new Switch(CGRectMake(0, 0, 94, 27));
        control->setBackgroundColor(Qt::transparent);
        // The key is copied into the closure because row is gone when the switch is flipped.
        control->addTarget(
            [this, key = row.key, control](Control *) {
                m_defaults.setBool(control->isOn(), key);
                m_defaults.synchronize();
            },
            UIControlEventValueChanged);
        m_switches[row.key] = control;
    }
    // Set from the defaults on each pass, so a value changed elsewhere shows after a reload.
    control->setOn(m_defaults.boolForKey(row.key));
    // Without a passcode the switches still show their stored values but cannot be flipped, and
    // the label and picture are dimmed to 0.3 to match.
    control->setEnabled(locked);
    cell->setAccessoryView(control);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->textLabel()->setText(localizedString(row.title));
    cell->imageView()->setImage(shellImage(row.image));
    const float alpha = locked ? 1.0f : 0.3f;
    cell->textLabel()->setAlpha(alpha);
    cell->imageView()->setAlpha(alpha);
    return cell;
}

// Rows with a switch refuse selection, so didSelectRowAtIndexPath is reached by a tap on the lock
// row alone and needs no section check.
std::optional<IndexPath> RestrictionsViewController::willSelectRowAtIndexPath(TableView *, IndexPath indexPath)
{
    if (indexPath.section != 0)
        return std::nullopt;
    return indexPath;
}

void RestrictionsViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // The mode follows the same test as the row's text: 3 goes with "Disable restrictions", 0 with
    // "Enable restrictions". The two must stay paired if either changes.
    PassCodeViewContorller::present(*this, isPasscodeSet(m_defaults) ? 3 : 0, m_defaults);
}

} // namespace tw
