// screens: draws the registered screens offscreen.
//   screens --list
//   screens --idiom pad|phone --out DIR [NAME...]
// writes DIR/NAME-IDIOM.png for each screen (all of them when none are
// named). It fails when a screen cannot be drawn, draws nothing but one
// colour, or Qt warns while it runs.
#include "gdata_ui/GDataScreens.h"
#include "platform/ui/ScreenGallery.h"
#include "printdialog/PrintDialogScreens.h"
#include "printdialog/PrinterSetupScreens.h"
#include "shell/ShellScreens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Every module with screens adds its registration here.
void registerAllScreens(tw::ScreenGallery &gallery)
{
    tw::registerControlsScreens(gallery);
    tw::registerPrinterSetupScreens(gallery);
    tw::registerPrintDialogScreens(gallery);
    tw::registerShellScreens(gallery);
    tw::registerGDataScreens(gallery);
}

QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The web engine's notice that offscreen has no GPU (its pages draw in
    // software), not a fault of a screen.
    const bool noGpu = message.trimmed() == QLatin1String("No suitable graphics backend found");
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !noGpu)
        warnings << message;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

int usage()
{
    std::fprintf(stderr, "usage: screens --list\n       screens --idiom pad|phone --out DIR [NAME...]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Headless unless told otherwise, with a private application home.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("TIDEWREN_HOME"))
        qputenv("TIDEWREN_HOME", home.path().toUtf8());
    // Without a runtime folder Qt warns and makes one in the shared /tmp: a private one instead.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Web views (the sign-in screen) draw through Qt Quick: in software, as offscreen has no OpenGL.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qInstallMessageHandler(collectWarnings);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QApplication app(argc, argv);

    tw::ScreenGallery &gallery = tw::ScreenGallery::shared();
    registerAllScreens(gallery);

    QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("--list")}) {
        for (const QString &name : gallery.names())
            std::printf("%s\n", qPrintable(name));
        return 0;
    }
    std::optional<tw::UIUserInterfaceIdiom> idiom;
    QString out;
    QStringList names;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--idiom") && i + 1 < args.size())
            idiom = tw::Device::idiomFromName(args[++i]);
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else if (args[i].startsWith(QLatin1String("--")))
            return usage();
        else
            names << args[i];
    }
    if (!idiom || out.isEmpty())
        return usage();
    if (names.isEmpty())
        names = gallery.names();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "screens: cannot make %s\n", qPrintable(out));
        return 1;
    }
    int failures = 0;
    for (const QString &name : names) {
        QString error;
        const QImage picture = gallery.render(name, *idiom, &error);
        const QString file = QDir(out).filePath(name + "-" + tw::Device::nameOfIdiom(*idiom) + ".png");
        if (picture.isNull() || !error.isEmpty()) {
            std::fprintf(stderr, "screens: %s: %s\n", qPrintable(name), qPrintable(error));
            ++failures;
        } else if (tw::ScreenGallery::isBlank(picture)) {
            std::fprintf(stderr, "screens: %s is blank\n", qPrintable(name));
            ++failures;
        } else if (!picture.save(file)) {
            std::fprintf(stderr, "screens: cannot write %s\n", qPrintable(file));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    if (!warnings.isEmpty()) {
        std::fprintf(stderr, "screens: Qt warned %lld times\n", static_cast<long long>(warnings.size()));
        ++failures;
    }
    return failures ? 1 : 0;
}
