#pragma once
// String tables compiled in as resources: resources/strings/<language>/<table>.strings,
// lines of the form "key" = "value"; English is complete.
#include <QString>

namespace tw {

// The text for key in table, in the user's language when there is one; the
// key itself when no table has it.
QString localizedString(const QString &key, const QString &table = QStringLiteral("Localizable"));
// The same, but the empty string when missing.
QString localizedStringOrEmpty(const QString &key, const QString &table = QStringLiteral("Localizable"));

} // namespace tw
