#pragma once
// What every fuzz target shares: the input as Qt bytes, and the Qt
// application that image plug-ins and fonts need.
#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tw::fuzz {

// The input without a copy; valid during one call of the target.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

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

// A property the target checks on every input; a violation is a finding.
inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace tw::fuzz
