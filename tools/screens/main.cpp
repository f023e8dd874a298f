// screens: draws the registered screens offscreen.
//   screens --list
//   screens --idiom pad|phone --out DIR [NAME...]
//   screens --check [--idiom pad|phone] [--part K/N] [NAME...]
// --out writes DIR/NAME-IDIOM.png for each screen (all of them when none
// are named). It fails when a screen cannot be drawn, draws nothing but one
// colour, or Qt warns while it runs.
// --check builds each screen in each idiom (or the one given): at the
// canvas's own sizes (pad in landscape too), texts of 9 pixels and more;
// and as a desktop window opens on screens of 1366 x 768, 1280 x 800,
// 1920 x 1080 and 768 x 576 pixels, at that window's size and scale, texts
// of 11 of the screen's pixels and more. A phone on a screen too small to
// draw its points larger is the phone at its own size, checked as such. It prints one line for each layout finding
// (platform/ui/LayoutCheck.h): "NAME PRESENTATION KIND PATH "TEXT" DETAIL",
// and fails on any; then how many screens it checked in each presentation.
// --part K/N takes every N-th of the screens from the K-th (1 to N), so that
// N runs share the work.
#include "AllScreens.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/ScreenGallery.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>

namespace {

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
    std::fprintf(stderr,
                 "usage: screens --list\n       screens --idiom pad|phone --out DIR [NAME...]\n"
                 "       screens --check [--idiom pad|phone] [--part K/N] [NAME...]\n");
    return 2;
}

struct Presentation {
    tw::UIUserInterfaceIdiom idiom;
    tw::UIInterfaceOrientation orientation;
    QString name;
    std::optional<tw::CGSize> canvas; // a desktop window's; the device's own when none
    tw::LayoutViewing viewing;
};

// The desktop screens a window is checked on, whole screens free; the
// least is a small laptop's or a virtual machine's.
const QSize kDesktopScreens[] = {{1366, 768}, {1280, 800}, {1920, 1080}, {768, 576}};

QList<Presentation> presentations(std::optional<tw::UIUserInterfaceIdiom> only)
{
    using tw::UIInterfaceOrientation;
    using tw::UIUserInterfaceIdiom;
    QList<Presentation> all{{UIUserInterfaceIdiom::Pad, UIInterfaceOrientation::Portrait, "pad", {}, {}},
                            {UIUserInterfaceIdiom::Pad, UIInterfaceOrientation::LandscapeLeft, "pad-landscape", {}, {}},
                            {UIUserInterfaceIdiom::Phone, UIInterfaceOrientation::Portrait, "phone", {}, {}}};
    for (const QSize &screen : kDesktopScreens) {
        for (const UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone}) {
            const tw::DesktopPresentation p = tw::Device::desktopPresentation(idiom, tw::WindowFrame::contentArea(screen));
            if (idiom == UIUserInterfaceIdiom::Phone && p.scale == 1)
                continue; // the "phone" presentation
            all.append({idiom,
                        p.orientation,
                        QStringLiteral("%1@%2x%3").arg(tw::Device::nameOfIdiom(idiom)).arg(screen.width()).arg(screen.height()),
                        p.canvas,
                        {p.scale, tw::kLeastReadableDesktopPixels}});
        }
    }
    if (only)
        all.removeIf([&](const Presentation &p) { return p.idiom != *only; });
    return all;
}

QString describe(const Presentation &p)
{
    const tw::CGSize canvas = p.canvas ? *p.canvas : tw::Device::screenBoundsInOrientation(p.idiom, p.orientation).size;
    return QStringLiteral("%1 (%2 x %3 points at %4 pixels a point, texts of %5 pixels and more)")
        .arg(p.name)
        .arg(canvas.width)
        .arg(canvas.height)
        .arg(p.viewing.scale)
        .arg(p.viewing.leastPixels);
}

// Checks the layout of every named screen in each presentation; the number of failures.
int check(const tw::ScreenGallery &gallery, const QStringList &names, std::optional<tw::UIUserInterfaceIdiom> idiom)
{
    int findings = 0;
    int failures = 0;
    QMap<QString, int> checked;
    QMap<QString, qreal> smallest; // the smallest text of each presentation
    const QList<Presentation> all = presentations(idiom);
    for (const QString &name : names) {
        for (const Presentation &p : all) {
            QString error;
            tw::Device::setCanvasSize(p.canvas);
            const bool shown = gallery.show(
                name, p.idiom, p.orientation,
                [&](tw::Window &window, tw::ViewController &) {
                    const qreal least = tw::smallestText(&window, p.viewing);
                    if (least > 0 && (!smallest.contains(p.name) || least < smallest[p.name]))
                        smallest[p.name] = least;
                    for (const tw::LayoutFinding &finding : tw::checkLayout(&window, p.viewing)) {
                        std::printf("%s %s %s\n", qPrintable(name), qPrintable(p.name), qPrintable(tw::describe(finding)));
                        ++findings;
                    }
                },
                &error);
            tw::Device::setCanvasSize(std::nullopt);
            if (!shown || !error.isEmpty()) {
                std::fprintf(stderr, "screens: %s: %s\n", qPrintable(name), qPrintable(error));
                ++failures;
            } else {
                ++checked[p.name];
            }
        }
    }
    std::fflush(stdout);
    for (const Presentation &p : all)
        std::fprintf(stderr, "screens: %d screens checked as %s; the smallest text %.1f pixels\n", checked.value(p.name),
                     qPrintable(describe(p)), smallest.value(p.name));
    if (findings)
        std::fprintf(stderr, "screens: %d layout findings\n", findings);
    return failures + findings;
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
    bool checking = false;
    int part = 1, parts = 1;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--check"))
            checking = true;
        else if (args[i] == QLatin1String("--idiom") && i + 1 < args.size()) {
            idiom = tw::Device::idiomFromName(args[++i]);
            if (!idiom)
                return usage();
        } else if (args[i] == QLatin1String("--part") && i + 1 < args.size()) {
            const QStringList kn = args[++i].split(u'/');
            part = kn.value(0).toInt();
            parts = kn.value(1).toInt();
            if (kn.size() != 2 || parts < 1 || part < 1 || part > parts)
                return usage();
        } else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else if (args[i].startsWith(QLatin1String("--")))
            return usage();
        else
            names << args[i];
    }
    if (names.isEmpty())
        names = gallery.names();
    QStringList share;
    for (qsizetype i = part - 1; i < names.size(); i += parts)
        share << names[i];
    names = share;
    if (checking) {
        const int failures = check(gallery, names, idiom);
        if (!warnings.isEmpty())
            std::fprintf(stderr, "screens: Qt warned %lld times\n", static_cast<long long>(warnings.size()));
        return failures || !warnings.isEmpty() ? 1 : 0;
    }
    if (!idiom || out.isEmpty())
        return usage();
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
