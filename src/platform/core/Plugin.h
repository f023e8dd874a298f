#pragma once
// Plug-ins that keep a large library out of a program's start: the program
// links a small interface, and the plug-in that implements it over the
// library is loaded on first use.
#include <QString>

namespace tw {

// The entry point named `entry` of the plug-in module `built` (the path this
// build made it at), loaded from there or else from beside the program;
// null, with dlerror's reason in *why, when neither loads. Loaded modules
// stay for the process's life.
void *loadPluginEntry(const QString &built, const char *entry, QString *why);

} // namespace tw
