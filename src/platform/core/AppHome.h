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

} // namespace tw::AppHome
