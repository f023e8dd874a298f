/*
 * Runs a Bonjour search and lists the services it finds, starting in the constructor, before the
 * table exists. The discoverer reports changes through the default notification center, and those
 * notifications drive the row count and the reloads. A tap stops the search, stores the row and
 * posts a notification with this list as sender, from which the receiver can read selectPrinter().
 * The receiver has to answer with selectionDone(), because until then further taps are dropped.
 */
#include "printdialog/PrinterDiscoverViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "printdialog/PrinterSetupNotifications.h"
#include "printdialog/PrinterViewCell.h"

namespace tw {

namespace {
constexpr int kAllServiceTypes = 15;
const QString kCellIdentifier = QStringLiteral("oKarunPrinterDiscovery");
} // namespace

PrinterDiscoverViewController::PrinterDiscoverViewController()
{
    // Both observers are in place before the search starts, so an update posted while
    // startDiscover() runs is not missed.
    auto &center = NotificationCenter::defaultCenter();
    m_updateToken = center.addObserver(oKarunDiscoverPrinterUpdateListNotification, [this](const Notification &) { update(); });
    m_update2Token =
        center.addObserver(oKarunDiscoverPrinterUpdateList2Notification, [this](const Notification &) { update2(); });
    m_discover.startDiscover(kAllServiceTypes);
}

// After a tap the search has already been stopped, so stopDiscover() then runs a second time.
PrinterDiscoverViewController::~PrinterDiscoverViewController() { m_discover.stopDiscover(); }

void PrinterDiscoverViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setRowHeight(44);
    // The search runs for as long as the list is open: say so above the rows.
    auto *header = new View(CGRectMake(0, 0, m_table->frame().size.width, 36));
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto *spinner = new ActivityIndicatorView(UIActivityIndicatorViewStyle::Gray);
    spinner->setFrame(CGRectMake(10, 8, 20, 20));
    spinner->startAnimating();
    header->addSubview(spinner);
    // The text starts 8 points after the spinner (10 + 20 + 8 = 38) and keeps 10 free on the
    // right: in a 320 wide table it is 272 wide and ends at 310.
    auto *label = new Label(CGRectMake(38, 0, m_table->frame().size.width - 48, 36));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    label->setText(localizedString("Searching for printers"));
    label->setTextColor(QColor(76, 86, 107));
    label->setFont(UIFont::systemFontOfSize(15));
    header->addSubview(label);
    m_table->setTableHeaderView(header);
    setView(m_table);
}

void PrinterDiscoverViewController::viewDidLoad()
{
    // The button is shared and may outlive the list, so its handler checks first.
    const QPointer<QObject> alive(this);
    navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>(localizedString("Cancel"), UIBarButtonItemStyle::Done, [this, alive] {
            if (alive)
                cancel();
        }));
    navigationItem().setTitle(QStringLiteral("Bonjour"));
}

QVariantMap PrinterDiscoverViewController::selectPrinter() const
{
    // The service is looked up at each call by the tapped row, and -1 means no tap yet.
    // selectionDone() leaves the row set, so the choice can still be read afterwards.
    return m_select < 0 ? QVariantMap() : m_discover.serviceAtIndex(m_select);
}

QString PrinterDiscoverViewController::selectPrinterName() const
{
    return m_select < 0 ? QString() : m_discover.nameAtIndex(m_select);
}

View *PrinterDiscoverViewController::spinnerView() const
{
    return m_cellOfCurrentResolve ? m_cellOfCurrentResolve->accessoryView() : nullptr;
}

void PrinterDiscoverViewController::cancel()
{
    if (m_cancelled)
        m_cancelled();
    dismissViewControllerAnimated(true);
}

bool PrinterDiscoverViewController::escapeKeyPressed()
{
    // Goes through the button, so Escape obeys its enabled state; false reports the key as not
    // taken.
    const BarButtonItemPtr cancelItem = navigationItem().rightBarButtonItem();
    if (!cancelItem || !cancelItem->isEnabled())
        return false;
    cancelItem->trigger();
    return true;
}

int PrinterDiscoverViewController::numberOfRowsInSection(TableView *, int) { return m_bonjourPrinterNum; }

TableViewCell *PrinterDiscoverViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    m_bonjourPrinterNum = m_discover.serviceCount();
    // The cast holds because only PrinterViewCell objects are created under this identifier.
    auto *cell = static_cast<PrinterViewCell *>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = new PrinterViewCell(kCellIdentifier);
    const QVariantMap service = m_discover.serviceAtIndex(indexPath.row);
    cell->setPrinterString(m_discover.nameAtIndex(indexPath.row), oKarunDiscoverPrinter::bonjourHost(service),
                           oKarunDiscoverPrinter::bonjourCategory(service), false);
    return cell;
}

void PrinterDiscoverViewController::update()
{
    // The count is stored even when there is no table yet, ready for its first load.
    m_bonjourPrinterNum = m_discover.serviceCount();
    if (m_table)
        m_table->reloadData();
}

void PrinterDiscoverViewController::update2()
{
    // Leaves the stored count alone and skips the reload while a finger is on the table, so the
    // touched row is not replaced.
    if (m_table && !m_table->isTracking())
        m_table->reloadData();
}

void PrinterDiscoverViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    if (m_resolving)
        return;
    // Null for a row that is not on screen; the choice then goes ahead without a spinner.
    TableViewCell *cell = tableView->cellForRowAtIndexPath(indexPath);
    if (cell)
        cell->setSelected(true);
    m_discover.stopDiscover();
    if (m_timer)
        m_timer->invalidate();
    m_cellOfCurrentResolve = cell;
    const QPointer<QObject> alive(this);
    // An answer within 0.1 s shows no spinner at all. Comparing the timers rejects one that has
    // since been replaced or reset.
    m_timer = Timer::scheduledTimerWithTimeInterval(0.1, false, [this, alive](Timer &timer) {
        if (alive && m_timer.get() == &timer)
            showSpinner();
    });
    // Row and flag are set before the post, since an observer may read selectPrinter() or call
    // selectionDone() before post() returns.
    m_select = indexPath.row;
    m_resolving = true;
    NotificationCenter::defaultCenter().post(TidewrenBonjourSelect, this);
}

void PrinterDiscoverViewController::showSpinner()
{
    // The answer may have come, or the cell been deleted, since the tap.
    if (!m_resolving || !m_cellOfCurrentResolve)
        return;
    auto *spinner = new ActivityIndicatorView(UIActivityIndicatorViewStyle::White);
    spinner->setFrame(CGRectMake(0, 0, 20, 20));
    spinner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    m_cellOfCurrentResolve->setAccessoryView(spinner);
    spinner->startAnimating();
}

void PrinterDiscoverViewController::selectionDone()
{
    m_resolving = false;
    if (m_timer)
        m_timer->invalidate();
    // With the pointer empty, a late firing fails the identity check in the timer's handler.
    m_timer.reset();
    if (m_cellOfCurrentResolve)
        m_cellOfCurrentResolve->setAccessoryView(nullptr);
    m_cellOfCurrentResolve = nullptr;
    if (!Device::isPad())
        dismissViewControllerAnimated(true);
}

} // namespace tw
