#pragma once
// What the shell's screen tests share: an engine that takes every job and
// runs none, and a wait that runs a manual clock with the main thread's queue.
#include "platform/core/Clock.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/UiTestSupport.h"
#include "printdialog/PrintEngine.h"
#include "printdialog/PrintViewController.h"
#include "shell/RootViewController.h"
#include "shell/ShellScreens.h"
#include "shell/TidewrenNavigationController.h"
#include "support/ClickDriver.h"
#include "support/FatalFailures.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>

namespace tw::test {

class IdleEngine : public PrintEngine {
public:
    bool doPrint(QVariantMap, oKarunDraw *, DrawCallback) override { return true; }
    float pageProgress() const override { return 0; }
    int printPageNumber() const override { return 0; }
    float jobProgress() const override { return 0; }
    void printCancel() override {}
    bool canPrintKind(int, bool) const override { return true; }
    const void *sender() const override { return this; }
};

// Advances clock by 50 ms steps and runs queued work until done holds.
inline bool waitRunning(ManualClock &clock, const std::function<bool()> &done, int limitMs = workWaitMs())
{
    return runEventsUntil(done, limitMs, [&clock] { clock.advance(50); });
}

// The home menu in a window of the idiom, with settings of its own (the
// file name under the application home), an idle engine and no camera
// unless one is given.
struct HomeScreens {
    HomeScreens(UIUserInterfaceIdiom idiom, const QString &settingsFile, const std::function<void(UserDefaults &)> &seed = {},
                const std::function<void()> &installCamera = {})
        : ui(std::make_unique<UiFixture>(idiom)),
          defaults(std::make_unique<UserDefaults>(QDir(tidewrenHome()).filePath(settingsFile)))
    {
        if (seed)
            seed(*defaults);
        if (installCamera)
            installCamera();
        else
            installStandInCamera(false);
        dialog = std::make_shared<PrintViewController>(std::make_shared<IdleEngine>(), defaults.get());
        root = std::make_shared<RootViewController>(dialog, *defaults);
        nav = std::make_shared<TidewrenNavigationController>(root);
        ui->window->setRootViewController(nav);
        ui->window->makeKeyAndVisible();
        ui->settle();
    }
    ~HomeScreens()
    {
        for (AlertView *a : AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        ImagePickerController::setImageSource(UIImagePickerControllerSourceType::Camera, nullptr);
        nav.reset();
        root.reset();
        dialog.reset();
        ui.reset();
    }
    bool waitFor(const std::function<bool()> &done, int limitMs = workWaitMs())
    {
        return waitRunning(ui->clock.clock(), done, limitMs);
    }

    std::unique_ptr<UiFixture> ui;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<PrintViewController> dialog;
    std::shared_ptr<RootViewController> root;
    std::shared_ptr<TidewrenNavigationController> nav;
};

} // namespace tw::test
