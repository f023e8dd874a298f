// Starts Tidewren: the home menu in the idiom chosen at launch (--idiom
// phone|pad, pad by default), the URLs and files of the command line opened
// in it, and an orderly end on SIGTERM or SIGINT (a printing job cancelled
// first, TidewrenAppDelegate.h). When Tidewren already runs
// for this application home, the URLs go to it and this process ends.
// --help and --version answer, and an unknown option is refused, before
// anything needs a display (CommandLine.h).
//
// The window opens as Device::desktopPresentation says for the screen,
// without a phone's status bar, and takes the keyboard: a phone's points
// are drawn as several pixels by Qt's own scale factor, chosen before the
// application starts. Web views and Qt Quick draw in
// software where the display has no OpenGL in hardware, or when
// --software-rendering asks for it. The certificate authorities of the file
// SSL_CERT_FILE names, as OpenSSL programs read it, are trusted besides the
// system's.
#include "platform/core/AppHome.h"
#include "platform/core/EndBySignal.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/MemoryShortAlert.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "shell/CommandLine.h"
#include "shell/SingleInstance.h"
#include "shell/TidewrenAppDelegate.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QScreen>
#include <QSslCertificate>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcApp, "tw.app")

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Hands SIGTERM and SIGINT to the event loop: ending is told the signal there.
void endOnSignals(QApplication &app, std::function<void(int signal)> ending)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [ending = std::move(ending)] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            ending(byte);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The part of the primary screen a window may fill, in the screen's own
// pixels, asked by a child process: Qt takes the factor it draws a point
// with only as its application starts. Empty when the child cannot tell.
QSize screenAreaBeforeStart(int argc, char *argv[])
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QGuiApplication probe(argc, argv);
        const QSize area = tw::WindowFrame::contentArea(QGuiApplication::primaryScreen());
        const int size[2] = {area.width(), area.height()};
        [[maybe_unused]] ssize_t n = ::write(channel[1], size, sizeof size);
        ::_exit(0);
    }
    ::close(channel[1]);
    int size[2] = {0, 0};
    const bool read = child > 0 && ::read(channel[0], size, sizeof size) == ssize_t(sizeof size);
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return read ? QSize(size[0], size[1]) : QSize();
}

// A phone draws each point as several of the screen's pixels: Qt's scale
// factor, times any the person set. The pixels a point takes.
float scalePhonePoints(int argc, char *argv[])
{
    if (tw::Device::isPad())
        return 1;
    const float scale = tw::Device::desktopPresentation(tw::Device::idiom(), screenAreaBeforeStart(argc, argv)).scale;
    if (scale == 1)
        return scale;
    bool set = false;
    const double own = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&set);
    qputenv("QT_SCALE_FACTOR", QByteArray::number((set && own > 0 ? own : 1.0) * scale));
    return scale;
}

// Qt's TLS reads only the system's folders of certificates; a private
// authority named the OpenSSL way is added to what every connection trusts.
void trustCertificateFileOfEnvironment()
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (file.isEmpty())
        return;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(file);
    if (authorities.isEmpty())
        qCWarning(lcApp, "tidewren: no certificate in %s (SSL_CERT_FILE)", qPrintable(file));
    tw::URLConnection::addTrustedCertificates(authorities); // web requests, web views and mail read this list
}

// Help, the version or a refused command line, written without a display:
// nothing of the application is made. A refusal goes to standard error as it
// stands, as help goes to standard output: no logging rule silences it.
int answerWithoutStarting(const tw::CommandLine &line)
{
    switch (line.action) {
    case tw::CommandLine::Action::Help:
        std::fputs(qPrintable(tw::CommandLine::help()), stdout);
        return 0;
    case tw::CommandLine::Action::Version:
        std::fputs(qPrintable(tw::CommandLine::version(QStringLiteral(TW_VERSION))), stdout);
        return 0;
    default:
        std::fprintf(stderr, "tidewren: %s\n%s\n", qPrintable(line.error), // answers the command line
                     qPrintable(tw::CommandLine::usage().trimmed()));
        return tw::CommandLine::kRefusedExitCode;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    std::signal(SIGPIPE, SIG_IGN); // a printer that hangs up must not end the application
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const tw::CommandLine line = tw::CommandLine::parse(arguments);
    if (line.action != tw::CommandLine::Action::Run)
        return answerWithoutStarting(line);
    if (line.idiom)
        tw::Device::setIdiom(*line.idiom);
    const bool forceSoftware = line.softwareRendering;
    const float pointScale = scalePhonePoints(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Memory that runs short for an input is an alert, and the program goes on.
    tw::AlertingApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tidewren"));
    const QStringList urls = tw::SingleInstance::urlsFromArguments(line.operands, QDir::currentPath());
    tw::SingleInstance instance(tw::AppHome::root());
    if (!instance.listen()) {
        if (tw::SingleInstance::forward(tw::AppHome::root(), urls))
            return 0;
        qCCritical(lcApp, "tidewren: another Tidewren runs but does not answer");
        return 1;
    }
    trustCertificateFileOfEnvironment();
    if (pointScale != 1)
        qCInfo(lcApp, "Tidewren draws a point as %g pixels", double(pointScale));
    if (tw::chooseWebRendering(forceSoftware))
        qCInfo(lcApp, "Tidewren draws web pages in software");
    if (const QString refusal = tw::webEngineRefusal(); !refusal.isEmpty())
        qCWarning(lcApp, "tidewren: %s", qPrintable(refusal));
    if (tw::Device::isPad()) {
        const tw::DesktopPresentation opening =
            tw::Device::desktopPresentation(tw::Device::idiom(), tw::WindowFrame::contentArea(QGuiApplication::primaryScreen()));
        tw::Device::setOrientation(opening.orientation);
        tw::Device::setCanvasSize(opening.canvas);
    }

    tw::TidewrenAppDelegate delegate;
    endOnSignals(app, [&delegate](int signal) {
        delegate.endingSignal([&delegate, signal] {
            delegate.applicationWillTerminate();
            tw::endBySignal(signal);
        });
    });
    std::unique_ptr<tw::WindowFrame> frame;
    delegate.didFinishLaunching(urls, [&](tw::Window *window) {
        window->setStatusBarHidden(true);
        frame = std::make_unique<tw::WindowFrame>(window);
        QObject::connect(frame.get(), &tw::WindowFrame::firstFrameDrawn, [] { qCInfo(lcApp, "Tidewren drew its first frame"); });
        frame->setWindowTitle(tw::localizedString(QStringLiteral("AppName")));
        delegate.watchWindowFrame(frame.get());
        frame->show();
    });
    QObject::connect(&instance, &tw::SingleInstance::urlsReceived, &delegate, [&](const QStringList &received) {
        frame->show();
        frame->raise();
        frame->activateWindow();
        for (const QString &url : received) {
            // A link's query may carry a token (a sign-in's answer): it stays out of the log.
            qCInfo(lcApp, "Tidewren was handed %s",
                   qPrintable(QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
            delegate.handleOpenURL(url);
        }
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
    // One diagnostic line once the event loop runs: from then on a SIGTERM ends the program in order.
    QTimer::singleShot(0, [] { qCInfo(lcApp, "Tidewren started"); });
    return app.exec();
}
