#pragma once
// The Qt application that image plug-ins and fonts need, for the fuzz targets
// that read images or draw text (the others stay without Qt Gui).
#include <QGuiApplication>

namespace tw::fuzz {

// An offscreen application for the whole run, made once.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

} // namespace tw::fuzz
