/*
 * Shows the model names as a table with one checked row and reports the choice when the screen
 * goes away. A tap only moves m_select and redraws; the notification is posted once, from
 * viewWillDisappear, so the last tap counts.
 */
#include "printdialog/ModelSelectViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "printdialog/PrinterSetupNotifications.h"

namespace tw {

ModelSelectViewController::ModelSelectViewController() { setTitle(localizedString("PrinterInfo_Model")); }

void ModelSelectViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Grouped);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

TableView *ModelSelectViewController::tableView()
{
    // Called for its side effect: it makes loadView run if it has not yet, which sets m_table.
    view();
    return m_table;
}

TableViewCell *ModelSelectViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString identifier = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    // value() gives an empty text for a row outside the list instead of failing.
    cell->textLabel()->setText(m_models.value(indexPath.row));
    cell->setAccessoryType(indexPath.row == m_select ? UITableViewCellAccessoryType::Checkmark
                                                     : UITableViewCellAccessoryType::None);
    return cell;
}

void ModelSelectViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    m_select = indexPath.row;
    // Both the old and the new row change their mark, so the whole table is redrawn.
    tableView->reloadData();
    tableView->deselectRowAtIndexPath(indexPath, true);
}

void ModelSelectViewController::viewWillDisappear(bool)
{
    // If m_select lies outside the list, as with an empty one, the name sent is empty.
    NotificationCenter::defaultCenter().post(TidewrenModelSelect, this, m_models.value(m_select));
}

} // namespace tw
