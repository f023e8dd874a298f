/*
 * Fills the printer setup screens with sample data and registers them by name in the gallery. Each
 * name is paired with a function that builds a new screen inside a navigation controller. The
 * printer list and the edit form first rewrite the sample printers, so changes made to those
 * records in an earlier screen do not carry over. Both read one settings object, held by
 * fixtureDefaults for the whole run; the other screens are given their values directly or need
 * none.
 */
#include "printdialog/PrinterSetupScreens.h"

#include "engine/job/PrinterKind.h"
#include "engine/job/oKarunKey.h"
#include "engine/query/TWStatus.h"
#include "engine/query/oKarunInformation.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenGallery.h"
#include "printdialog/AddPrinterViewController.h"
#include "printdialog/AdvancedSettingViewController.h"
#include "printdialog/ModelSelectViewController.h"
#include "printdialog/PageSelectViewController.h"
#include "printdialog/PrinterDiscoverViewController.h"
#include "printdialog/PrinterInfoViewController.h"
#include "printdialog/SelectMediaController.h"
#include "printdialog/SuppliesView.h"

#include <QTemporaryDir>

namespace tw {

namespace {

// Builds one supply entry under the marker supplies keys. With the default capacity of 100 the
// level can be read as a percentage: 80 means 80 of 100.
QVariantMap supply(const char *description, const char *colorant, int level, int max = 100, int supplyClass = 3)
{
    return {{prtMarkerSuppliesDescription, description},
            {prtMarkerColorantValue, colorant},
            {prtMarkerSuppliesLevel, level},
            {prtMarkerSuppliesMaxCapacity, max},
            {prtMarkerSuppliesClass, supplyClass}};
}

// The mix is meant to cover different cases: plain levels, a low one of 10, and negative values,
// which are codes and not amounts. The waste box also has a negative capacity, an empty colorant
// and a class of its own.
QVariantList fixtureSupplies()
{
    return {supply("Cyan Toner", "cyan", 80), supply("Magenta Toner", "magenta", 60), supply("Yellow Toner", "yellow", -3),
            supply("Black Toner", "black", 10), supply("Waste Toner Box", "", -3, -2, 4)};
}

// The gallery's own settings file: its fixtures never reach the user's.
UserDefaults &fixtureDefaults()
{
    // The directory must be declared before the settings that lie in it. Statics are destroyed in
    // reverse order, so the folder is still there when the settings object goes, and is removed
    // after it.
    static QTemporaryDir dir;
    static UserDefaults defaults(dir.filePath(QStringLiteral("tidewren.plist")));
    return defaults;
}

// Two saved printers, one by address and one by Bonjour, the first the
// default. The address is on loopback, so that the screens' queries of it
// never leave the machine.
void storeFixturePrinters()
{
    PrinterStore store(fixtureDefaults());
    PrinterForm laser;
    laser.address = QStringLiteral("127.0.0.20");
    laser.printerName = QStringLiteral("Laser 9");
    laser.printerKind = QStringLiteral("PCL\nPOSTSCRIPT\n");
    laser.kind = KindPcl;
    QVariantMap info;
    // Reads the kind, so laser.kind must be set first. The language dictionary is then copied out
    // of the filled map into the form.
    oKarunInformation::makePDLDictionary(info, laser.kind);
    laser.langDict = info.value(oKarunKey::InformationPrinterLanguage).toMap();
    laser.canSuppliesStatus = true;
    laser.suppliesLevel = fixtureSupplies();
    laser.suppliesDate = QStringLiteral("Sunday, 13 December 2026 09:30");
    PrinterForm jet;
    jet.bonjourMode = true;
    jet.bonjourName = QStringLiteral("Office Jet @ Front Desk");
    jet.serviceDict = {{"Domain", "local."}, {"Type", "_ipp._tcp."}, {"Name", jet.bonjourName}};
    jet.printerName = QStringLiteral("Office Jet");
    jet.kind = KindPdf;
    fixtureDefaults().removeObjectForKey(kPrintersKey);
    // The order decides the default: addPrinter makes each new record the default, so the laser,
    // added last, ends up with it. In the list itself the laser has index 1.
    store.addPrinter(makePrinterRecord(jet, {}), wantedHostName(jet));
    store.addPrinter(makePrinterRecord(laser, {}), wantedHostName(laser));
}

// Wraps a screen as the root of its own navigation controller, with a black bar, so that it has a
// title bar to show.
ViewControllerPtr inNavigation(ViewControllerPtr screen)
{
    auto nav = std::make_shared<NavigationController>(std::move(screen));
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    return nav;
}

ViewControllerPtr printerList()
{
    // Must come before the controller is made, so that it finds the two sample printers whenever
    // it reads the settings.
    storeFixturePrinters();
    auto list = std::make_shared<AddPrinterViewController>(fixtureDefaults());
    list->setTitle(localizedString("Add Printer"));
    return inNavigation(list);
}

// With record true the form opens on the saved laser; with false it gets neither a record nor an
// index and stands for a new printer.
ViewControllerPtr printerEdit(bool record)
{
    storeFixturePrinters();
    auto form = std::make_shared<PrinterInfoViewController>(fixtureDefaults());
    if (record) {
        const PrinterStore store(fixtureDefaults());
        // The index is looked up by name, so it does not depend on the order in which the samples
        // are added. The record and the index given to the form must belong together, which is why
        // both come from this one value.
        const int index = store.indexOfHostName(QStringLiteral("127.0.0.20"));
        form->setPrinterDic(store.printerAt(index));
        form->setPrintersIndex(index);
        form->setTitle(QStringLiteral("127.0.0.20 (Default)")); // the row's text, as the list gives it
    } else {
        form->setTitle(localizedString("Add Printer"));
    }
    return inNavigation(form);
}

// The port argument selects the variant: 0 for the LPR entry of the gallery, 1 for the port entry.
// The values of both variants are set either way. The number 9905 differs from the usual 9100, so
// a default shown in its place can be told apart.
ViewControllerPtr advanced(int port)
{
    auto screen = std::make_shared<AdvancedSettingViewController>();
    screen->setPort(port);
    screen->setPort9100Number(9905);
    screen->setQueueName(QStringLiteral("lp"));
    screen->setLprUserID(QStringLiteral("anna"));
    return inNavigation(screen);
}

// Gives the supplies view a controller of its own so that it can stand in the gallery like the
// other screens. Both gallery entries show the same supplies and date; the flag passed to setIsNew
// is all that differs.
class SuppliesScreen : public ViewController {
public:
    explicit SuppliesScreen(bool fresh) : m_fresh(fresh) { setTitle(localizedString("PrinterInfo_Supplies")); }

protected:
    void loadView() override
    {
        auto *view = new SuppliesView(Device::applicationFrame());
        // Centres a column 320 points wide: a view 768 wide gives (768 - 320) / 2 = 224, and one
        // 320 wide gives 0.
        view->setOffset(CGPointMake((view->frame().size.width - 320) / 2, 0));
        view->setSupplies(fixtureSupplies());
        view->setIsNew(m_fresh);
        view->setDate(QStringLiteral("Sunday, 13 December 2026 09:30"));
        setView(view);
    }

private:
    bool m_fresh;
};

} // namespace

// The lambdas capture nothing and build their screen when they run, so registering alone neither
// creates a screen nor touches the sample settings. Each run gives a new screen.
void registerPrinterSetupScreens(ScreenGallery &gallery)
{
    gallery.add(QStringLiteral("printer-list"), [] { return printerList(); });
    gallery.add(QStringLiteral("printer-new"), [] { return printerEdit(false); });
    gallery.add(QStringLiteral("printer-edit"), [] { return printerEdit(true); });
    gallery.add(QStringLiteral("printer-discovery"),
                [] { return inNavigation(std::make_shared<PrinterDiscoverViewController>()); });
    gallery.add(QStringLiteral("printer-advanced-lpr"), [] { return advanced(0); });
    gallery.add(QStringLiteral("printer-advanced-port"), [] { return advanced(1); });
    gallery.add(QStringLiteral("media-select"), [] {
        auto list = std::make_shared<SelectMediaController>();
        list->setMediaName(QStringLiteral("oKarunMediaName"));
        // The codes equal their places in the list, so the selected 1 means the second entry
        // whether it is taken as a place or as a code.
        list->setMediaList({0, 1, 2, 3});
        list->setSelect(1);
        return inNavigation(list);
    });
    gallery.add(QStringLiteral("model-select"), [] {
        auto list = std::make_shared<ModelSelectViewController>();
        list->setModels({QStringLiteral("LP-S5000"), QStringLiteral("LP-S6000"), QStringLiteral("LP-S7000")});
        list->setSelect(1);
        return inNavigation(list);
    });
    gallery.add(QStringLiteral("page-select"), [] {
        auto picker = std::make_shared<PageSelectViewController>();
        // The sample range keeps start <= end <= page count: pages 3 to 7 of 12.
        picker->setPageNumber(12);
        picker->setStartPage(3);
        picker->setEndPage(7);
        picker->setCopies(2);
        return inNavigation(picker);
    });
    gallery.add(QStringLiteral("supplies-latest"), [] { return inNavigation(std::make_shared<SuppliesScreen>(true)); });
    gallery.add(QStringLiteral("supplies-saved"), [] { return inNavigation(std::make_shared<SuppliesScreen>(false)); });
}

} // namespace tw
