#pragma once
// The Dropbox client's levelled log. Lines below WARNING are dropped; the
// rest go to the category "tw.dropbox" as "[LEVEL] text".
// Formats use "%@" placeholders, filled in order from the arguments.
// Callers never pass secrets: request lines name the URL's path only.
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcDropbox)

namespace tw {

enum DBLogLevel : unsigned {
    DBLogLevelInfo = 0,
    DBLogLevelAnalytics = 1,
    DBLogLevelWarning = 2,
    DBLogLevelError = 3,
    DBLogLevelFatal = 4
};

// The level's name: "INFO" … "FATAL", or "" for any other level.
QString dbLogLevelName(unsigned level);

// Called after a line is written, with the level, the prefixed format and the arguments.
using DBLogCallback = std::function<void(unsigned level, const QString &format, const QStringList &args)>;

void dbSetLogCallback(DBLogCallback callback); // an empty function removes it

// Fills "%@" placeholders in order; missing arguments leave "(null)".
QString dbFormat(const QString &format, const QStringList &args);

void dbLogAtLevel(unsigned level, const QString &format, const QStringList &args = {});
inline void dbLogInfo(const QString &format, const QStringList &args = {}) { dbLogAtLevel(DBLogLevelInfo, format, args); }
inline void dbLogWarning(const QString &format, const QStringList &args = {}) { dbLogAtLevel(DBLogLevelWarning, format, args); }
inline void dbLogError(const QString &format, const QStringList &args = {}) { dbLogAtLevel(DBLogLevelError, format, args); }

} // namespace tw
