#pragma once
#include <QString>

namespace tw {

// The name under which a file called name goes into folder: name itself
// when free, else the first free "stem (n).ext", n from 2. The extension is
// what follows the last dot, unless that dot leads the name (".profile").
QString freeNameInFolder(const QString &folder, const QString &name);

} // namespace tw
