#pragma once
// XML property lists: dict → QVariantMap, array → QVariantList, string →
// QString, integer → qlonglong, real → double, true/false → bool, date →
// QDateTime (UTC), data → QByteArray.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace tw {

// nullopt (and a message in *error) for malformed or too deeply nested input.
std::optional<QVariant> readPropertyList(const QByteArray &xml, QString *error = nullptr);
std::optional<QVariant> readPropertyListFile(const QString &path, QString *error = nullptr);

// Values of other types are written as their string form. nullopt (and a
// message in *error) when a string or key holds a character that XML 1.0
// cannot hold (a control character other than tab, line feed and carriage
// return; an unpaired surrogate; U+FFFE, U+FFFF).
[[nodiscard]] std::optional<QByteArray> writePropertyList(const QVariant &root, QString *error = nullptr);
// Written atomically: a temporary file beside the target, then a rename. A
// refused value leaves the old file as it was.
bool writePropertyListFile(const QString &path, const QVariant &root, QString *error = nullptr);

} // namespace tw
