/*
 * Filters messages by level, writes the rest to a Qt logging category, then hands them to one
 * process-wide callback, which gets the format and arguments still apart.
 */
#include "dropbox/DBLog.h"

#include <mutex>

Q_LOGGING_CATEGORY(lcDropbox, "tw.dropbox")

namespace tw {
namespace {

std::mutex g_callbackMutex;
DBLogCallback &callbackSlot()
{
    static DBLogCallback callback;
    return callback;
}

} // namespace

QString dbLogLevelName(unsigned level)
{
    static const char *const names[] = {"INFO", "ANALYTICS", "WARNING", "ERROR", "FATAL"};
    return level < 5 ? QString::fromLatin1(names[level]) : QString();
}

void dbSetLogCallback(DBLogCallback callback)
{
    std::lock_guard lock(g_callbackMutex);
    callbackSlot() = std::move(callback);
}

QString dbFormat(const QString &format, const QStringList &args)
{
    QString out;
    out.reserve(format.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'@') {
            // Inserted text is not scanned again, so a "%@" inside an argument stays as it is.
            // Arguments beyond the last placeholder are ignored.
            out += next < args.size() ? args[next] : QStringLiteral("(null)");
            ++next;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

void dbLogAtLevel(unsigned level, const QString &format, const QStringList &args)
{
    if (level < DBLogLevelWarning)
        return;
    const QString prefixed = QStringLiteral("[%1] ").arg(dbLogLevelName(level)) + format;
    const QByteArray line = dbFormat(prefixed, args).toUtf8();
    if (level >= DBLogLevelError)
        qCCritical(lcDropbox, "%s", line.constData());
    else if (level == DBLogLevelWarning)
        qCWarning(lcDropbox, "%s", line.constData());
    else
        qCInfo(lcDropbox, "%s", line.constData());
    // The callback is copied under the lock and called after its release. Calling it with the lock
    // held would deadlock if it logged a warning or set another callback, as std::mutex is not
    // recursive.
    DBLogCallback callback;
    {
        std::lock_guard lock(g_callbackMutex);
        callback = callbackSlot();
    }
    if (callback)
        callback(level, prefixed, args);
}

} // namespace tw
