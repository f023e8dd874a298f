/*
 * Lists the saved printers and hands the chosen one to an edit form that lives as long as the
 * list. The table is drawn straight from the store: row 0 adds a printer and row n stands for
 * record n - 1, so each change to the store is followed by a reload or a row deletion. Taps and
 * disclosure buttons go through showInForm, which fills the form, and then bring it up to date in
 * place on pad or push it on phone. On pad two notifications also drive the list.
 */
#include "printdialog/AddPrinterViewController.h"

#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "printdialog/PrinterInfoViewController.h"
#include "printdialog/PrinterRecord.h"
#include "printdialog/PrinterSetupNotifications.h"
#include "printdialog/PrinterViewCell.h"

namespace tw {

namespace {
const QString kCellIdentifier = QStringLiteral("AddPrinter");
constexpr int kNoBadge = -1;
} // namespace

AddPrinterViewController::AddPrinterViewController(UserDefaults &defaults)
    : m_store(defaults), m_printerInfo(std::make_shared<PrinterInfoViewController>(defaults))
{
}

AddPrinterViewController::~AddPrinterViewController() = default;

// The form must not be null, since the other methods use it unchecked. What viewDidLoad set on an
// earlier form is not carried over to this one.
void AddPrinterViewController::setPrinterInfoViewController(std::shared_ptr<PrinterInfoViewController> form)
{
    m_printerInfo = std::move(form);
}

bool AddPrinterViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void AddPrinterViewController::setEditing(bool editing, bool animated)
{
    ViewController::setEditing(editing, animated);
    // The table keeps its own editing state, so it has to be told as well as the base class.
    tableView()->setEditing(editing, animated);
}

void AddPrinterViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setRowHeight(44);
    setView(m_table);
}

TableView *AddPrinterViewController::tableView()
{
    // Called for its effect: the first call runs loadView, which sets m_table. Without it a caller
    // that comes before the list is shown would get null.
    view();
    return m_table;
}

void AddPrinterViewController::viewDidLoad()
{
    // A phone needs none of this: its form is filled just before it is pushed. On pad the form can
    // be seen beside the list before any row is tapped, so it starts out as a blank new printer.
    if (!Device::isPad())
        return;
    auto &center = NotificationCenter::defaultCenter();
    m_addToken = center.addObserver(TidewrenAddPrinterNotification, [this](const Notification &) { addPrinter(); });
    m_reloadToken = center.addObserver(TidewrenReloadPrinterNotification, [this](const Notification &) { reload(); });
    m_printerInfo->setPrinterDic({});
    m_printerInfo->setPrintersIndex(0);
    m_printerInfo->setTitle(localizedString("Add Printer"));
    m_printerInfo->setBonjourMode(false);
}

void AddPrinterViewController::viewWillAppear(bool)
{
    reload();
    // Back from the form the phone pushed: no row stays highlighted.
    if (const std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow())
        tableView()->deselectRowAtIndexPath(*selected, false);
    navigationItem().setRightBarButtonItem(editButtonItem());
    setEditing(false, false);
    // With no record there is only the add row, which can't be deleted, so there is nothing to
    // edit.
    editButtonItem()->setEnabled(m_store.count() > 0);
}

void AddPrinterViewController::reload() { tableView()->reloadData(); }

// Row 0 is there even when the store is empty, so this needs no check.
void AddPrinterViewController::scroll() { tableView()->scrollToRowAtIndexPath({0, 0}, UITableViewScrollPosition::Top, false); }

void AddPrinterViewController::addPrinter()
{
    reload();
    // The form shows the saved printer now, no longer the add row that was tapped.
    if (const std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow())
        tableView()->deselectRowAtIndexPath(*selected, false);
    // The new printer is taken to be the last record: with three saved, index 2, which the table
    // shows in row 3.
    const int last = m_store.count() - 1;
    showInForm(m_store.printerAt(last), last, m_store.printerAt(last).value(PrinterKey::HostName).toString());
    m_printerInfo->refresh();
}

void AddPrinterViewController::printerInfoDone()
{
    dismissViewControllerAnimated(true);
    reload();
}

// One more than the records, for the add row: three printers give rows 0 to 3.
int AddPrinterViewController::numberOfRowsInSection(TableView *, int) { return m_store.count() + 1; }

TableViewCell *AddPrinterViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    // The cast holds because only PrinterViewCell is created under this identifier.
    auto *cell = static_cast<PrinterViewCell *>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = new PrinterViewCell(kCellIdentifier);
    cell->setAccessoryType(UITableViewCellAccessoryType::DetailDisclosureButton);
    if (indexPath.row == 0) {
        cell->setPrinterString(localizedString("<Add Printer>"), {}, kNoBadge, false);
        return cell;
    }
    const QVariantMap record = m_store.printerAt(indexPath.row - 1);
    const QString name = record.value(PrinterKey::HostName).toString();
    // The default is matched by host name, not by index, so deleting rows above it doesn't move
    // the mark.
    const bool isDefault = name == m_store.defaultPrinter();
    cell->setPrinterString(isDefault ? name + localizedString(" (Default)") : name,
                           record.value(PrinterKey::PrinterName).toString(),
                           oKarunDiscoverPrinter::bonjourCategory(record.value(PrinterKey::BonjourInformation)), isDefault);
    return cell;
}

UITableViewCellEditingStyle AddPrinterViewController::editingStyleForRowAtIndexPath(TableView *, IndexPath indexPath)
{
    return indexPath.row == 0 ? UITableViewCellEditingStyle::None : UITableViewCellEditingStyle::Delete;
}

void AddPrinterViewController::showInForm(const QVariantMap &record, int index, const QString &title)
{
    m_printerInfo->setPrinterDic(record);
    m_printerInfo->setPrintersIndex(index);
    m_printerInfo->setTitle(title);
    // Loading a saved record leaves the Bonjour mode as it is; only a blank form on pad resets it.
    if (record.isEmpty() && Device::isPad())
        m_printerInfo->setBonjourMode(false);
}

// Pad: the edit screen beside the list shows the new state; phone: it is pushed.
void AddPrinterViewController::showForm()
{
    if (Device::isPad()) {
        m_printerInfo->refresh();
    } else if (NavigationController *nav = navigationController()) {
        // Without a navigation controller a phone shows nothing, though the form has been filled.
        nav->pushViewController(m_printerInfo, true);
    }
}

void AddPrinterViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    if (indexPath.row == 0) {
        showInForm({}, 0, localizedString("Add Printer"));
        showForm();
        return;
    }
    const QVariantMap record = m_store.printerAt(indexPath.row - 1);
    // The store changes before the reload, so that the mark moves to the tapped row. On phone the
    // tap ends there and the form stays closed.
    m_store.setDefaultPrinter(record.value(PrinterKey::HostName).toString());
    reload();
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (Device::isPad()) {
        showInForm(record, indexPath.row - 1, record.value(PrinterKey::HostName).toString());
        m_printerInfo->refresh();
    }
}

void AddPrinterViewController::accessoryButtonTappedForRowWithIndexPath(TableView *tableView, IndexPath indexPath)
{
    const TableViewCell *cell = tableView->cellForRowAtIndexPath(indexPath);
    // The title is the text the row shows, so the default printer's carries the default mark too.
    // A row that has no cell gives an empty title.
    const QString title = cell ? static_cast<const PrinterViewCell *>(cell)->printerLabel()->text() : QString();
    if (indexPath.row == 0)
        showInForm({}, 0, localizedString("Add Printer"));
    else
        showInForm(m_store.printerAt(indexPath.row - 1), indexPath.row - 1, title);
    showForm();
}

void AddPrinterViewController::commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath)
{
    if (style != UITableViewCellEditingStyle::Delete || indexPath.row == 0)
        return;
    tableView->beginUpdates();
    // The record goes before its row, because the table's row count comes from the store: with
    // three records, deleting row 2 removes record 1 and leaves three rows, which is what the
    // table must find at endUpdates.
    const bool defaultChanged = m_store.deletePrinter(indexPath.row - 1);
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
    if (m_store.count() == 0) {
        editButtonItem()->setEnabled(false);
        setEditing(false, true);
    }
    tableView->endUpdates();
    // When the default stays the same, the other rows' marks still hold and the form is left
    // alone.
    if (!defaultChanged)
        return;
    reload();
    if (Device::isPad()) {
        // The form moves to the first remaining record, or to a blank one when the list is empty.
        if (m_store.count() > 0)
            showInForm(m_store.printerAt(0), 0, m_store.printerAt(0).value(PrinterKey::HostName).toString());
        else
            showInForm({}, 0, localizedString("Add Printer"));
        m_printerInfo->refresh();
    }
}

} // namespace tw
