// Starts Tidewren: the main window, and a clean quit on SIGTERM or SIGINT.
#include "platform/core/LocalizedStrings.h"
#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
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

} // namespace

int main(int argc, char *argv[])
{
    std::signal(SIGPIPE, SIG_IGN);   // a printer that hangs up must not end the application
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tidewren"));
    quitOnSignals(app);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { tw::UserDefaults::standard().synchronize(); });

    QMainWindow window;
    window.setWindowTitle(tw::localizedString(QStringLiteral("AppName")));
    auto *label = new QLabel(window.windowTitle(), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(768, 1024);
    window.show();
    // One diagnostic line once the event loop runs: from then on a SIGTERM quits cleanly.
    QTimer::singleShot(0, [] { qInfo("Tidewren started"); });
    return app.exec();
}
