#pragma once
// The application's private folders: $TIDEWREN_HOME when set, else
// $XDG_DATA_HOME/tidewren. Each folder is created on first use; tmp/ is 0700.
#include <QString>

namespace tw::AppHome {

QString root();
QString documents(); // Documents/
QString inbox(); // Documents/Inbox/
QString libraryPreferences(); // Library/Preferences/
QString libraryCaches(); // Library/Caches/
QString tmp(); // tmp/, private to the user

// Removes the folders under tmp/ that a private-folder pattern of an earlier
// run made (pattern: a name ending in "XXXXXX", as QTemporaryDir takes it),
// and all they hold; a symbolic link is neither followed nor removed. A run
// that ended abnormally leaves such folders behind: called at start, before
// any folder of the pattern is made.
void removeStaleTmpFolders(const QString &pattern);

} // namespace tw::AppHome
