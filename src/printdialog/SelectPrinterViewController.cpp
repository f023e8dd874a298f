/*
 * Lets the user pick one of the given printers and hands the host name of the pick to a callback.
 * A tap only changes m_chosen and reloads the rows; the callback runs when Done is pressed, with
 * the name given at the start if no row was tapped. The host name is the identity here, so records
 * that share one are checked together.
 */
#include "printdialog/SelectPrinterViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/Values.h"
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "printdialog/PrinterRecord.h"
#include "printdialog/PrinterViewCell.h"

namespace tw {

namespace {

QString hostName(const QVariant &record) { return stringForKey(record.toMap(), PrinterKey::HostName); }

} // namespace

SelectPrinterViewController::SelectPrinterViewController(QVariantList printers, QString chosen,
                                                         std::function<void(const QString &)> done)
    : m_printers(std::move(printers)), m_chosen(std::move(chosen)), m_done(std::move(done))
{
    setTitle(localizedString(QStringLiteral("Select Printer")));
    // The button's action holds a plain this and calls m_done untested, so the controller must
    // outlive the button and done must be callable.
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
    // The cast holds as long as this reuse name is given to PrinterViewCell objects alone.
    auto *cell = static_cast<PrinterViewCell *>(tableView->dequeueReusableCellWithIdentifier(reuse));
    if (!cell)
        cell = new PrinterViewCell(reuse);
    const QVariantMap record = m_printers.value(indexPath.row).toMap();
    const bool chosen = hostName(record) == m_chosen;
    cell->setPrinterString(hostName(record), stringForKey(record, PrinterKey::PrinterName),
                           oKarunDiscoverPrinter::bonjourCategory(record.value(PrinterKey::BonjourInformation)), chosen);
    cell->setAccessoryType(chosen ? UITableViewCellAccessoryType::Checkmark : UITableViewCellAccessoryType::None);
    return cell;
}

void SelectPrinterViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    m_chosen = hostName(m_printers.value(indexPath.row));
    tableView->reloadData();
}

} // namespace tw
