/*
 * Shows the media numbers as a checklist and remembers the row last tapped. loadView builds the
 * table with this controller as its data source and delegate; a tap stores the row and reloads,
 * and the cells work out their checkmarks from that stored row. The setters redraw nothing, so
 * reload() has to follow a change made while the table is showing.
 */
#include "printdialog/SelectMediaController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"

namespace tw {

SelectMediaController::SelectMediaController() { setTitle(localizedString("Select Media")); }

void SelectMediaController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

TableView *SelectMediaController::tableView()
{
    view();
    return m_table;
}

void SelectMediaController::reload()
{
    // tableView() has to run first: it loads the view and so sets m_table, which the next line
    // uses directly.
    tableView()->reloadData();
    if (const auto selected = m_table->indexPathForSelectedRow())
        m_table->deselectRowAtIndexPath(*selected, false);
}

TableViewCell *SelectMediaController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString identifier = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    const QString key = QStringLiteral("%1_%2").arg(m_mediaName, m_mediaList.value(indexPath.row).toString());
    cell->textLabel()->setText(localizedString(key));
    cell->textLabel()->setFont(UIFont::boldSystemFontOfSize(16));
    cell->textLabel()->setLineBreakMode(UILineBreakMode::MiddleTruncation);
    // Set either way, because a reused cell still carries the mark of its former row.
    cell->setAccessoryType(indexPath.row == m_select ? UITableViewCellAccessoryType::Checkmark
                                                     : UITableViewCellAccessoryType::None);
    return cell;
}

void SelectMediaController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    m_select = indexPath.row;
    tableView->reloadData();
    tableView->deselectRowAtIndexPath(indexPath, true);
}

} // namespace tw
