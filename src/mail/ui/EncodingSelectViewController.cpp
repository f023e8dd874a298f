/*
 * Shows a fixed list of encodings in a grouped table and turns a tap into a notification. The row
 * count, the cell texts and the picked encoding all come from rows(), so an index stands for the
 * same encoding throughout. A tap goes from didSelectRowAtIndexPath to showMailBodyView_Encoding,
 * which posts and then closes; the chooser holds no reference to a reader, which has to observe
 * the notification to learn of the pick.
 */
#include "mail/ui/EncodingSelectViewController.h"

#include "mail/ui/MailBodyViewController.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

namespace tw {

EncodingSelectViewController::EncodingSelectViewController()
{
    setTitle(localizedString(QStringLiteral("Encoding")));
    setContentSizeForViewInPopover(CGSizeMake(320, 280));
}

const QList<EncodingSelectViewController::Row> &EncodingSelectViewController::rows()
{
    // Built on the first call and shared by all choosers. Row numbers index this list directly, so
    // reordering it reorders the screen.
    static const QList<Row> table = {
        {QStringLiteral("Encoding-01 (ASCII)"), StringEncoding::ASCII},
        {QStringLiteral("Encoding-02 (JapaneseEUC)"), StringEncoding::EUC_JP},
        {QStringLiteral("Encoding-03 (UTF8)"), StringEncoding::UTF8},
        {QStringLiteral("Encoding-04 (ShiftJIS)"), StringEncoding::ShiftJIS},
        {QStringLiteral("Encoding-05 (ISO2022JP)"), StringEncoding::ISO2022JP},
        {QStringLiteral("Encoding-06 (UTF16)"), StringEncoding::Unicode},
    };
    return table;
}

void EncodingSelectViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Grouped);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

void EncodingSelectViewController::viewDidLoad()
{
    if (NavigationController *nav = navigationController())
        nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        localizedString(QStringLiteral("Cancel")), UIBarButtonItemStyle::Plain, [this] { cancelButtonAction(); }));
}

TableView *EncodingSelectViewController::tableView()
{
    // Called for its effect: the first access loads the view, and loadView() sets m_table.
    view();
    return m_table;
}

void EncodingSelectViewController::cancelButtonAction() { dismissViewControllerAnimated(true); }

QString EncodingSelectViewController::titleForHeaderInSection(TableView *, int)
{
    return localizedString(QStringLiteral("Encoding_Message"));
}

TableViewCell *EncodingSelectViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString identifier = QStringLiteral("EncodingCell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    // value() yields an empty Row for an index outside the list, so such a cell gets an empty
    // text.
    cell->textLabel()->setText(rows().value(indexPath.row).text);
    return cell;
}

void EncodingSelectViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Unlike value() above, operator[] needs a valid index, so the check must come first.
    if (indexPath.row < 0 || indexPath.row >= rows().size())
        return;
    // Sent as a plain int inside a nested map; MailBodyViewController::MBVCS_ReloadMailView
    // unpacks the same two keys in this order.
    const QVariantMap choice{{KeyEncoding, int(rows()[indexPath.row].encoding)}};
    showMailBodyView_Encoding({{KeyESVCDictionary, choice}});
}

void EncodingSelectViewController::showMailBodyView_Encoding(const QVariantMap &userInfo)
{
    NotificationCenter::defaultCenter().post(MailBodyStructureEncodingNotification, this, {}, userInfo);
    dismissViewControllerAnimated(true);
}

} // namespace tw
