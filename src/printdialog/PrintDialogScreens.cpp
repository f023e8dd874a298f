// The gallery's pictures of the print dialog: one per group of printer
// kinds (ink-jet, PCL3GUI with its tray, shared printers, ESC/Page-S, the
// others), the printing overlay, the enlarged preview and a result alert.
#include "engine/job/PrinterKind.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenGallery.h"
#include "printdialog/PrintDialogScreens.h"
#include "printdialog/PrintViewController.h"
#include "printdialog/SelectPrinterViewController.h"

#include <QPainter>

namespace tw {

namespace {

// An engine that starts every job and keeps it half done.
class StillEngine : public PrintEngine {
public:
    // Reports success and never posts a completion itself, so a job started here stays in progress
    // for as long as the screen is shown.
    bool doPrint(QVariantMap, oKarunDraw *, DrawCallback) override { return true; }
    // Not below 0, so PrintJobRun::setProgressTimer() counts the printer as connected and goes on
    // to read the page number and the band progress.
    float pageProgress() const override { return 0.5f; }
    int printPageNumber() const override { return 1; }
    float jobProgress() const override { return 0.4f; }
    void printCancel() override {}
    bool canPrintKind(int, bool) const override { return true; }
    // PrintJobRun observes completions of this sender alone, which lets a screen post a result on
    // behalf of its own engine.
    const void *sender() const override { return this; }
};

// The dialog with something to do once it is on screen.
class GalleryPrintDialog : public PrintViewController {
public:
    using PrintViewController::PrintViewController;
    // May be empty; the screens that show the plain dialog leave it so.
    std::function<void(PrintViewController &)> afterAppear;

protected:
    void viewDidAppear(bool animated) override
    {
        // The base class goes first, so that the hook acts on a dialog that has finished its own
        // work on appearing.
        PrintViewController::viewDidAppear(animated);
        if (afterAppear)
            afterAppear(*this);
    }
};

// One store, built on the first call and shared by the dialogs after that. dialog() asks for the
// keys "0", "1" and "2", so the number of colours here and the keys there have to change together.
std::shared_ptr<TmpFileManager> galleryPhotos()
{
    static std::shared_ptr<TmpFileManager> store = [] {
        auto s = std::make_shared<TmpFileManager>();
        s->prepare();
        const QColor colours[] = {QColor(214, 96, 77), QColor(67, 147, 195), QColor(120, 180, 90)};
        for (const QColor &c : colours) {
            QImage img(400, 300, QImage::Format_RGB32);
            img.fill(c);
            QPainter p(&img);
            p.fillRect(QRect(40, 200, 320, 60), c.darker(160));
            p.setBrush(QColor(250, 230, 120));
            p.drawEllipse(QPoint(300, 80), 40, 40);
            // Painting has to end before the image is copied and scaled below, while no painter is
            // active on it.
            p.end();
            // The second image is the small one: 400 x 300 fitted into 188 x 188 with its
            // proportions kept becomes 188 x 141.
            s->addImage(UIImage(img), UIImage(img.scaled(188, 188, Qt::KeepAspectRatio)));
        }
        return s;
    }();
    return store;
}

// The kind is part of both names, so records of different kinds can be told apart: 9 gives
// "Gallery printer 9" and "Model 9". dialog() and the printer list select a record by its "Host
// Name".
QVariantMap galleryPrinter(int kind)
{
    QVariantMap record{{"Host Name", QStringLiteral("Gallery printer %1").arg(kind)},
                       {"Printer Name", QStringLiteral("Model %1").arg(kind)},
                       {"Printer Kind ID", kind},
                       {"Printer IPAddress", "127.0.0.20"}, // on loopback: its queries never leave the machine
                       {"Printer Colorants", 4},
                       {"Printer Media Path Bool", true},
                       {"Printer Port", 1},
                       {"Can Supplies Status", true}};
    // Kinds without a media list get no such key at all, and printJobParameters() then leaves the
    // media out of the job.
    if (kind == KindEscPR)
        record["Printer Media List"] = QVariantList{0, 3, 5};
    if (kind == KindPcl3Gui)
        record["Printer Media List"] = QVariantList{0, 1, 2};
    // Sizes are maps of a code and a name, unlike the media lists above, which hold bare codes.
    if (kind == KindPdf)
        record["Printer Size List"] =
            QVariantList{QVariantMap{{"Code", 0}, {"Name", "A4"}}, QVariantMap{{"Code", 6}, {"Name", "HalfLetter"}}};
    return record;
}

// Stores a single printer as the whole printer list, makes it the default, then builds the dialog
// on it with the same sample content for each mode. Without an engine of the caller's the dialog
// gets a StillEngine. Calling this overwrites the "Printers" and "Default Printer" entries of the
// standard defaults.
ViewControllerPtr dialog(int kind, unsigned mode, std::function<void(PrintViewController &)> afterAppear = {},
                         std::shared_ptr<PrintEngine> engine = nullptr)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QVariantMap record = galleryPrinter(kind);
    defaults.setObject(QVariantList{record}, QStringLiteral("Printers"));
    // The default is stored by name and has to equal the record's "Host Name".
    defaults.setObject(record.value("Host Name"), QStringLiteral("Default Printer"));
    auto screen = std::make_shared<GalleryPrintDialog>(engine ? engine : std::make_shared<StillEngine>());
    screen->afterAppear = std::move(afterAppear);
    // Content for several modes is filled in at once; the mode set below decides which of it a
    // screen is about.
    screen->setTmpFile(galleryPhotos());
    screen->setImages({"0", "1", "2"});
    screen->setMemoTitle(QStringLiteral("Shopping"));
    screen->setMemo(QStringLiteral("Bread\nApples\nCoffee beans\nLetter stamps"));
    screen->setYear(2026);
    screen->setMonth(12);
    screen->setMode(mode);
    // Comes after the printer, the content and the mode are in place, so that the dialog is
    // brought up to date with all of them.
    screen->reload();
    auto nav = std::make_shared<NavigationController>(screen);
    nav->setToolbarHidden(false);
    return nav;
}

} // namespace

void registerPrintDialogScreens(ScreenGallery &gallery)
{
    // The entries are factories: nothing is built or stored until the gallery runs one, so each
    // dialog finds the printer its own call to dialog() has just written.
    gallery.add(QStringLiteral("print-dialog-inkjet"), [] { return dialog(3, 2); });
    gallery.add(QStringLiteral("print-dialog-pcl3gui"), [] { return dialog(9, 2); });
    gallery.add(QStringLiteral("print-dialog-shared-printer"), [] { return dialog(100, 3); });
    gallery.add(QStringLiteral("print-dialog-page-s"), [] { return dialog(11, 4); });
    gallery.add(QStringLiteral("print-dialog-other"), [] { return dialog(4, 2); });
    // Printing starts once the dialog is on screen, and the overlay stays because StillEngine
    // reports no end.
    gallery.add(QStringLiteral("print-dialog-printing"),
                [] { return dialog(4, 2, [](PrintViewController &d) { d.printAction(); }); });
    gallery.add(QStringLiteral("print-dialog-printer-list"), [] {
        // This list gets its records directly and does not go through dialog(), so the stored
        // printers are left alone. The record of kind 9 is the selected one, and choosing another
        // does nothing.
        const QVariantList printers{galleryPrinter(3), galleryPrinter(9), galleryPrinter(100)};
        auto list = std::make_shared<SelectPrinterViewController>(printers, galleryPrinter(9).value("Host Name").toString(),
                                                                  [](const QString &) {});
        return std::make_shared<NavigationController>(list);
    });
    gallery.add(QStringLiteral("print-dialog-enlarged"),
                [] { return dialog(3, 2, [](PrintViewController &d) { d.previewTapped(); }); });
    gallery.add(
        QStringLiteral("print-dialog-connect-error"),
        [] {
            // Made here and not by dialog(), because the hook needs the same engine the dialog
            // prints with in order to post under its sender.
            auto engine = std::make_shared<StillEngine>();
            return dialog(
                4, 2,
                [engine](PrintViewController &d) {
                    // The job has to be started first; the result posted next then ends a running
                    // job. The alert may appear later than this hook returns, which is why the
                    // entry also has a condition that holds once an alert is visible.
                    d.printAction();
                    NotificationCenter::defaultCenter().post(oKarunCompleteNotification, engine->sender(), -2);
                },
                engine);
        },
        [](ViewController &) { return !AlertView::visibleAlerts().isEmpty(); });
}

} // namespace tw
