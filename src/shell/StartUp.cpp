/*
 * Holds the start-up rules that work on settings and files, and maps a job's result to its message
 * key. Settings are seeded only where no value exists and stores are moved only where the target
 * is free, so a later launch leaves what is already in place. The memo move is one unit: the index
 * goes first, its notes follow, and a note that fails turns the whole move round. The functions
 * share no state and work on what they are handed.
 */
#include "shell/StartUp.h"

#include "platform/core/PropertyList.h"
#include "shell/ShellKeys.h"
#include "stores/TWFileManager.h"

#include <QDir>
#include <QFileInfo>

namespace tw {

bool isLegacy(const QString &machine)
{
    static const QStringList kOldest = {QStringLiteral("iPhone1,1"), QStringLiteral("iPhone1,2"), QStringLiteral("iPod1,1"),
                                        QStringLiteral("iPod2,1")};
    return kOldest.contains(machine);
}

void setDefault(UserDefaults &defaults, bool legacy)
{
    const auto seed = [&defaults](const QString &key, const QVariant &value) {
        // A stored false or 0 is still a valid QVariant, so a switch that was turned off survives
        // the next launch.
        if (!defaults.objectForKey(key).isValid())
            defaults.setObject(value, key);
    };
    seed(kDefaultPaperSizeKey, QStringLiteral("A4"));
    seed(kAddressFormatKey, QVariant(qulonglong(0)));
    seed(kWebHighResolutionKey, QVariant(qlonglong(legacy ? 2 : 3)));
    for (const QString &key :
         {kRestrictionWebKey, kRestrictionServerKey, kRestrictionCameraKey, kRestrictionDocumentsKey, kRestrictionMailKey})
        seed(key, true);
    defaults.synchronize();
}

QString printResultMessageKey(int result)
{
    switch (result) {
    case -5:
        return QStringLiteral("Open error2.");
    case -4:
        return QStringLiteral("Memory error.");
    case -3:
        return QStringLiteral("Communication error.");
    case -2:
        return QStringLiteral("Open error.");
    case -1:
        return QStringLiteral("Print job cancel.");
    default:
        // An unlisted negative such as -9 is the generic failure; zero and every positive value
        // count as completed.
        return result < 0 ? QStringLiteral("Print job failed.") : QStringLiteral("Print job completed.");
    }
}

namespace {

// Moves a file or folder; false when the source is missing or the target exists.
bool moveItem(const QString &from, const QString &to)
{
    if (!QFileInfo::exists(from) || QFileInfo::exists(to))
        return false;
    return QDir().rename(from, to);
}

// The memo store: the index first, then every note and folder it lists;
// a note that cannot move brings the ones already moved and the index back.
bool moveMemoStore(const QString &documents, const QString &preferences)
{
    const QString oldIndex = documents + QStringLiteral("/index.xml");
    const QString newIndex = preferences + QStringLiteral("/index.xml");
    if (!QFileInfo::exists(oldIndex) || QFileInfo::exists(newIndex))
        return false;
    const std::optional<QVariant> read = readPropertyListFile(oldIndex);
    if (!read)
        return false; // an index we cannot read stays where it is, with its notes
    const QVariantMap index = read->toMap();
    QStringList names;
    for (const QVariant &entry : index.value(QStringLiteral("File List")).toList()) {
        const QString name = entry.toMap().value(QStringLiteral("File Name")).toString();
        // These names come out of a file and are joined to paths below, so a name that fails both
        // forms is dropped and its file stays in Documents.
        if (TWFileManager::isEntryName(name, false) || TWFileManager::isEntryName(name, true))
            names.append(name);
    }
    if (!moveItem(oldIndex, newIndex))
        return false;
    QStringList moved;
    for (const QString &name : names) {
        const QString from = documents + QLatin1Char('/') + name, to = preferences + QLatin1Char('/') + name;
        // Also covers a name listed twice: on its second turn the source has already moved.
        if (!QFileInfo::exists(from))
            continue; // listed but already gone: nothing to lose
        if (!moveItem(from, to)) {
            // If A and B have moved and C is refused, perhaps because Preferences already has a C,
            // A and B go back and then the index. With newIndex free again, the next launch can
            // retry.
            for (const QString &back : moved)
                moveItem(preferences + QLatin1Char('/') + back, documents + QLatin1Char('/') + back);
            moveItem(newIndex, oldIndex);
            return false;
        }
        moved.append(name);
    }
    return true;
}

} // namespace

bool cleanDocumentsFolder(const QString &documents, const QString &preferences)
{
    // A rename needs its target folder to exist, so this comes before any move.
    QDir().mkpath(preferences);
    const bool moved = moveMemoStore(documents, preferences);
    QDir(documents + QStringLiteral("/Images")).removeRecursively();
    QDir(documents + QStringLiteral("/WebFiles")).removeRecursively();
    moveItem(documents + QStringLiteral("/WebSavedFiles"), preferences + QStringLiteral("/WebSavedFiles"));
    return moved;
}

} // namespace tw
