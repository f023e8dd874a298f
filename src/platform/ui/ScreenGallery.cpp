/*
 * Keeps named screen factories and shows one screen at a time in a temporary window. show() does
 * the work: it switches the global device settings, builds the screen, runs the event loop itself
 * until things settle, calls the visitor and tears down again. render() is show() with a visitor
 * that grabs the window, and isBlank() judges such a picture.
 */
#include "platform/ui/ScreenGallery.h"

#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace tw {

ScreenGallery &ScreenGallery::shared()
{
    static ScreenGallery gallery;
    return gallery;
}

bool ScreenGallery::add(const QString &name, Factory factory, Ready ready)
{
    // Takes "mail-2" but not "Mail", "mail--2" or "-mail".
    static const QRegularExpression form(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    if (!factory || !form.match(name).hasMatch() || contains(name))
        return false;
    m_entries.push_back({name, std::move(factory), std::move(ready)});
    return true;
}

QStringList ScreenGallery::names() const
{
    QStringList list;
    for (const Entry &e : m_entries)
        list << e.name;
    return list;
}

// The pointer leads into m_entries, so a later add() can invalidate it; none may run while show()
// is using its entry.
const ScreenGallery::Entry *ScreenGallery::find(const QString &name) const
{
    for (const Entry &e : m_entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

bool ScreenGallery::contains(const QString &name) const { return find(name) != nullptr; }

namespace {

// Runs the event loop for ms, so that layouts, paints and timers happen.
void runEvents(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms) {
        // Time is checked only between rounds, so a wait can overrun ms. The short sleep keeps the
        // loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace

bool ScreenGallery::show(const QString &name, UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation, const Visit &visit,
                         QString *error, int readyLimitMs) const
{
    const Entry *entry = find(name);
    if (!entry) {
        if (error)
            *error = QStringLiteral("no screen named \"%1\"").arg(name);
        return false;
    }
    const UIUserInterfaceIdiom oldIdiom = Device::idiom();
    Device::setIdiom(idiom);
    const std::optional<CGSize> canvas = Device::canvasSize();
    Device::setOrientation(canvas ? Device::orientationForAspect(canvas->width, canvas->height)
                                  : UIInterfaceOrientation::Portrait);
    bool shown = false;
    {
        // The inner block destroys the window before the device settings change back.
        Window window;
        // Made key before the factory runs, so that a factory asking for the key window finds this
        // one.
        window.makeKeyWindow();
        ViewControllerPtr screen = entry->factory();
        if (!screen) {
            if (error)
                *error = QStringLiteral("the factory of \"%1\" built nothing").arg(name);
        } else {
            window.setRootViewController(screen);
            window.makeKeyAndVisible();
            runEvents(150);
            if (orientation != Device::orientation() && window.setInterfaceOrientation(orientation))
                runEvents(150);
            if (entry->ready) {
                QElapsedTimer waited;
                waited.start();
                while (!entry->ready(*screen) && waited.elapsed() < readyLimitMs)
                    runEvents(50);
                // Running out of time only writes the error: the visit still takes place and the
                // result is still true.
                if (!entry->ready(*screen) && error)
                    *error = QStringLiteral("\"%1\" was not ready after %2 ms").arg(name).arg(readyLimitMs);
                runEvents(150);
            }
            visit(window, *screen);
            shown = true;
            window.setRootViewController(nullptr);
        }
    }
    Device::setOrientation(UIInterfaceOrientation::Portrait);
    Device::setIdiom(oldIdiom);
    return shown;
}

QImage ScreenGallery::render(const QString &name, UIUserInterfaceIdiom idiom, QString *error, int readyLimitMs) const
{
    QImage picture;
    // The result can be ignored: when nothing was built the visitor never ran, and picture is
    // still null.
    show(
        name, idiom, UIInterfaceOrientation::Portrait,
        [&](Window &window, ViewController &) { picture = window.grab().toImage(); }, error, readyLimitMs);
    return picture;
}

bool ScreenGallery::isBlank(const QImage &image)
{
    if (image.isNull())
        return true;
    // One 32-bit value per pixel lets the loop read each line as QRgb; alpha counts in the
    // comparison too.
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    // The status bar is always there: only what is below it counts.
    const int top = rgb.height() > int(Device::statusBarHeight) ? int(Device::statusBarHeight) : 0;
    const QRgb first = rgb.pixel(0, top);
    for (int y = top; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] != first)
                return false;
        }
    }
    return true;
}

} // namespace tw
