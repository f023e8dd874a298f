#pragma once
// The application as a person meets it, for the walk tests: started as
// main() starts it (the delegate, the home menu, the desktop frame that
// holds the canvas), in the idiom given, upright at its device's size, with
// this process's private home; and a click driver on its window.
#include "platform/core/AppHome.h"
#include "platform/core/Device.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "shell/SingleInstance.h"
#include "shell/TidewrenAppDelegate.h"
#include "support/ClickDriver.h"

#include <QFile>
#include <QProcess>
#include <memory>

namespace tw::test {

struct WalkApp {
    explicit WalkApp(UIUserInterfaceIdiom idiom)
    {
        // A first start: no settings left by an earlier walk in this process.
        QFile::remove(AppHome::libraryPreferences() + QStringLiteral("/tidewren.plist"));
        UserDefaults::standard().reload();
        Device::setIdiom(idiom);
        Device::setOrientation(UIInterfaceOrientation::Portrait);
        delegate = std::make_unique<TidewrenAppDelegate>();
        delegate->didFinishLaunching({}, [this, idiom](Window *window) {
            // The device's own screen, upright, whatever the test machine's screen.
            const CGSize canvas = Device::screenBoundsInOrientation(idiom, UIInterfaceOrientation::Portrait).size;
            frame = std::make_unique<WindowFrame>(window, QSize(int(canvas.width), int(canvas.height)));
            frame->show();
        });
        frame->activateWindow();
        person.settle();
    }
    ~WalkApp()
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        person.waitForStillScreen();
        frame.reset();
        delegate.reset();
        person.waitForStillScreen();
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
    }

    std::unique_ptr<TidewrenAppDelegate> delegate;
    std::unique_ptr<WindowFrame> frame;
    ClickDriver person;
};

// `binary argument` started while the walk's application runs, as a person
// opens a file from the desktop: the second start hands the argument to the
// running instance (which opens it as main() does) and ends.
inline ::testing::AssertionResult startSecondInstance(WalkApp &app, const QString &binary, const QString &argument)
{
    SingleInstance instance(AppHome::root());
    if (!instance.listen())
        return ::testing::AssertionFailure() << "another instance listens";
    QObject::connect(&instance, &SingleInstance::urlsReceived, app.delegate.get(), [&app](const QStringList &urls) {
        for (const QString &url : urls)
            app.delegate->handleOpenURL(url);
    });
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(binary, {argument});
    if (!app.person.until([&] { return second.state() == QProcess::NotRunning; }))
        return ::testing::AssertionFailure() << "the second start did not end";
    if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0)
        return ::testing::AssertionFailure() << "the second start failed: " << second.readAll().constData();
    return ::testing::AssertionSuccess();
}

} // namespace tw::test
