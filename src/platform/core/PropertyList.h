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

// Values of other types are written as their string form.
QByteArray writePropertyList(const QVariant &root);
// Written atomically: a temporary file beside the target, then a rename.
bool writePropertyListFile(const QString &path, const QVariant &root);

} // namespace tw
