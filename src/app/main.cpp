// Starts Tidewren: the main window in the idiom chosen at launch
// (--idiom phone|pad, pad by default), and a clean quit on SIGTERM or SIGINT.
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Turns SIGTERM and SIGINT into an orderly QApplication::quit().
void quitOnSignals(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Until the home menu comes: the application's name on a white screen.
class StartScreen : public tw::ViewController {
protected:
    void viewDidLoad() override
    {
        view()->setBackgroundColor(Qt::white);
        auto *name = new tw::Label(view()->bounds());
        name->setAutoresizingMask(tw::UIViewAutoresizingFlexibleWidth | tw::UIViewAutoresizingFlexibleHeight);
        name->setTextAlignment(tw::UITextAlignment::Center);
        name->setText(tw::localizedString(QStringLiteral("AppName")));
        view()->addSubview(name);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    std::signal(SIGPIPE, SIG_IGN);   // a printer that hangs up must not end the application
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    if (!tw::Device::setIdiomFromArguments(arguments, &error)) {
        std::fprintf(stderr, "tidewren: %s\n", qPrintable(error));
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tidewren"));
    quitOnSignals(app);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { tw::UserDefaults::standard().synchronize(); });

    auto *canvas = new tw::Window;
    canvas->setWindowTitle(tw::localizedString(QStringLiteral("AppName")));
    canvas->setRootViewController(std::make_shared<StartScreen>());
    tw::WindowFrame frame(canvas);
    frame.show();
    canvas->makeKeyAndVisible();
    // One diagnostic line once the event loop runs: from then on a SIGTERM quits cleanly.
    QTimer::singleShot(0, [] { qInfo("Tidewren started"); });
    return app.exec();
}
