#pragma once
// Start-up rules without widgets: the settings seeded at launch, the oldest
// devices, the text of a job's end for the desktop notification, and the
// move of stores that older versions kept in the Documents folder.
#include "platform/core/UserDefaults.h"

#include <QString>

namespace tw {

// The model identifiers of the oldest devices (none on a desktop machine).
bool isLegacy(const QString &machine);

// Writes each default setting that is absent ("Default PaperSize",
// "Address Format", "Web High Resolution", the five restriction switches),
// then synchronises once.
void setDefault(UserDefaults &defaults, bool legacy);

// The string-table key of the message for a job's result: 0 completed,
// -1 cancelled, -2 and -5 open errors, -3 communication, -4 memory; any
// other failure a generic one, never "completed".
QString printResultMessageKey(int result);

// Moves the memo store, its notes and the saved web files from the
// application's own Documents folder into Library/Preferences and removes
// the old temporary stores. Only names of the memo store's own forms
// ("F%07d.txt", "D%07d") are moved, and only when Preferences has no memo
// index yet: the index moves first and comes back if a note cannot move.
// Answers whether the memo store was moved.
bool cleanDocumentsFolder(const QString &documents, const QString &preferences);

} // namespace tw
