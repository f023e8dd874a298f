#pragma once
// File helpers shared by the content stores.
#include <QByteArray>
#include <QString>

namespace tw {

// Through a temporary file beside the target, then a rename.
bool writeFileAtomically(const QString &path, const QByteArray &data);
// Creates the folder when missing, then removes everything inside it
// (symbolic links themselves, never what they point to); errors are ignored.
void emptyFolder(const QString &path);

} // namespace tw
