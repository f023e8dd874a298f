/*
 * Finds the switches meant for the web engine and decides whether a root process has to be
 * refused. The refusal test searches the same switch list for the one that turns the sandbox off,
 * and the overload without parameters supplies this process's user, environment and arguments.
 */
#include "platform/core/WebEngineSwitches.h"

#include "platform/core/LocalizedStrings.h"

#include <QCoreApplication>

#include <unistd.h>

namespace tw {

QStringList webEngineSwitches(const QProcessEnvironment &environment, const QStringList &arguments)
{
    const QString flags = QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS");
    // A variable that is set but empty still wins: the list is then empty and the arguments are
    // not looked at.
    if (environment.contains(flags))
        return environment.value(flags).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype at = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    return at < 0 ? QStringList() : arguments.mid(at + 1);
}

QString webEngineRefusal(bool root, const QProcessEnvironment &environment, const QStringList &arguments)
{
    if (!root || environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")) ||
        webEngineSwitches(environment, arguments).contains(QStringLiteral("--no-sandbox")))
        return {};
    return localizedString(QStringLiteral("WebEngine_Root_Refusal"));
}

QString webEngineRefusal()
{
    // Worked out at the first call and kept, so later changes to the environment have no effect.
    // The application object must exist by then, as it supplies the arguments.
    static const QString refusal =
        webEngineRefusal(::geteuid() == 0, QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments());
    return refusal;
}

} // namespace tw
