#include "printdialog/SelectPrinterViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/Values.h"
#include "platform/ui/Label.h"

namespace tw {

namespace {

QString hostName(const QVariant &record) { return stringForKey(record.toMap(), QStringLiteral("Host Name")); }

} // namespace

SelectPrinterViewController::SelectPrinterViewController(QVariantList printers, QString chosen,
                                                         std::function<void(const QString &)> done)
    : m_printers(std::move(printers)), m_chosen(std::move(chosen)), m_done(std::move(done))
{
    setTitle(localizedString(QStringLiteral("Select Printer")));
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        localizedString(QStringLiteral("Done")), UIBarButtonItemStyle::Done, [this] { m_done(m_chosen); }));
    setContentSizeForViewInPopover(CGSizeMake(320, 480));
}

void SelectPrinterViewController::loadView()
{
    m_table = new TableView(CGRectMake(0, 0, 320, 480));
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

TableViewCell *SelectPrinterViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("SelectPrinter");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Subtitle, reuse);
    const QVariant record = m_printers.value(indexPath.row);
    cell->textLabel()->setText(hostName(record));
    cell->detailTextLabel()->setText(stringForKey(record.toMap(), QStringLiteral("Printer Name")));
    cell->setAccessoryType(hostName(record) == m_chosen ? UITableViewCellAccessoryType::Checkmark
                                                         : UITableViewCellAccessoryType::None);
    return cell;
}

void SelectPrinterViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    m_chosen = hostName(m_printers.value(indexPath.row));
    tableView->reloadData();
}

} // namespace tw
