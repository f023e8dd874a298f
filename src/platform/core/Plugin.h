#pragma once
// Plug-ins that keep a large library out of a program's start: the program
// links a small interface, and the plug-in that implements it over the
// library is loaded on first use. The plug-ins and the helper programs
// (printjob-capture) are the program's private files: in a build folder they
// lie beside it or, for the plug-ins, in the folder its run path names; once
// installed, in its private folder, found relative to the program's own
// (bin/../lib/tidewren), so that an installed tree may be moved whole.
#include <QString>

namespace tw {

// The path of the private file `fileName` of this program: beside it, else in
// its private folder; empty when neither holds it.
QString privateFilePath(const QString &fileName);

// The entry point named `entry` of the plug-in module `fileName`, found as
// privateFilePath finds it, else by the dynamic loader's own search (a build
// folder's run path); null, with the loader's reason in *why, when it does
// not load. Loaded modules stay for the process's life.
void *loadPluginEntry(const QString &fileName, const char *entry, QString *why);

} // namespace tw
