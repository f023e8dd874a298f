// From a click on Print to the first byte at a loopback raw port, for a
// one-photo page: what a person waits through before the printer stirs.
// The application runs as main() starts it (pad, offscreen) with a printer
// saved for the port and a 12-megapixel photo handed to it, the print
// dialog open. Each iteration clicks Print where it shows, as a person
// does, and times the first byte's arrival; the rest of the job is read
// and waited for, untimed.
#include "BenchPhoto.h"
#include "FirstBytePort.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Window.h"
#include "printdialog/PrinterStore.h"
#include "shell/ImageViewController.h"
#include "shell/RootViewController.h"
#include "shell/TidewrenAppDelegate.h"
#include "support/ClickDriver.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace tw;
using tw::bench::FirstBytePort;
using Clock = FirstBytePort::Clock;

namespace {

void BM_ClickOnPrintToFirstByte(benchmark::State &state)
{
    QTemporaryDir files;
    const QString photo = files.filePath(QStringLiteral("photo.jpg"));
    bench::photoLikeImage(4032, 3024).save(photo, "JPEG", 90);
    FirstBytePort printer;
    if (!printer.port()) {
        state.SkipWithError("no free raw port");
        return;
    }
    PrinterStore store;
    store.addPrinter({{"Host Name", "bench"},
                      {"Printer Name", "Model"},
                      {"Printer Kind ID", 4},
                      {"Printer IPAddress", "127.0.0.1"},
                      {"Printer Colorants", 4},
                      {"Printer Port", 1},
                      {"Port9100 Number", printer.port()}},
                     QStringLiteral("bench"));
    store.setDefaultPrinter(QStringLiteral("bench"));

    Device::setIdiom(UIUserInterfaceIdiom::Pad);
    TidewrenAppDelegate delegate;
    std::unique_ptr<WindowFrame> frame;
    delegate.didFinishLaunching({}, [&](Window *window) {
        frame = std::make_unique<WindowFrame>(window);
        frame->show();
    });
    frame->activateWindow();
    test::ClickDriver person;
    delegate.handleOpenURL(QUrl::fromLocalFile(photo).toString());
    const QString print = localizedString(QStringLiteral("Print"));
    if (!person.until([&] { return delegate.rootView()->pickedPhotos()->keys.size() == 1; }, 60000) ||
        !person.tap(localizedString(QStringLiteral("Print Settings"))) ||
        !person.until([&] { return bool(person.find(print)); }, 60000)) {
        state.SkipWithError("the print dialog did not open with the photo");
        return;
    }
    for (auto _ : state) {
        person.waitForStillScreen();
        test::Spot button;
        const bool shown = person.untilTappable(print, nullptr, &button);
        const int jobs = printer.jobsRead();
        const Clock::time_point clicked = Clock::now();
        if (!shown || !person.tap(button) ||
            !person.until([&] { return printer.firstByte() > clicked || printer.jobsRead() > jobs; }, 120000)) {
            state.SkipWithError("no byte arrived");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(printer.firstByte() - clicked).count());
        // The job ends and the dialog takes clicks again.
        person.until([&] { return printer.jobsRead() > jobs && bool(person.find(print)); }, 300000);
    }
}

} // namespace

BENCHMARK(BM_ClickOnPrintToFirstByte)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
