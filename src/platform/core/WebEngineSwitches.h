#pragma once
// What the web engine reads at its start, told apart from the web views that
// use it: a program that captures pages without a screen asks it too.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tw {

// The switches the web engine reads: its flags variable
// (QTWEBENGINE_CHROMIUM_FLAGS) when set, else the program's arguments after
// --webEngineArgs.
QStringList webEngineSwitches(const QProcessEnvironment &environment, const QStringList &arguments);

// Why the web engine cannot start, in a person's words; empty when it can.
// As the root user it runs only with its sandbox switched off
// (QTWEBENGINE_DISABLE_SANDBOX set, or --no-sandbox among its switches);
// otherwise it ends the process.
QString webEngineRefusal(bool root, const QProcessEnvironment &environment, const QStringList &arguments);
// The same for this process.
QString webEngineRefusal();

} // namespace tw
