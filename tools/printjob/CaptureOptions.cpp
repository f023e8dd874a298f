/*
 * Reads the options of captured jobs one at a time from a command line that the caller walks
 * through. The return value says whether the option was recognised, while ok gathers whether the
 * values were good, so a bad value still counts as taken. The format helpers then rest on whether
 * an attachment was chosen.
 */
#include "CaptureOptions.h"

#include <QRegularExpression>

namespace tw {

bool takeWebOption(const QStringList &args, qsizetype &i, WebJobOptions &options, bool &ok)
{
    const QString &a = args[i];
    // An option that lacks its value falls through to the final branch and is refused like an
    // unknown one, with i unmoved.
    const bool hasValue = i + 1 < args.size();
    if (a == QLatin1StringView("--title") && hasValue) {
        options.title = args[++i];
    } else if (a == QLatin1StringView("--zoom") && hasValue) {
        bool good = false;
        options.zoom = args[++i].toInt(&good);
        // ok is only ever lowered, so a later good option cannot hide an earlier bad one.
        ok = ok && good && options.zoom >= 0 && options.zoom <= 3;
    } else if (a == QLatin1StringView("--viewport") && hasValue) {
        static const QRegularExpression form(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
        const QRegularExpressionMatch m = form.match(args[++i]);
        // "800x600" gives 800 by 600. "0x600" fits the pattern but makes an empty size, which is
        // refused like a mismatch.
        options.viewport = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
        ok = ok && !options.viewport.isEmpty();
    } else if (a == QLatin1StringView("--load-timeout") && hasValue) {
        bool good = false;
        options.loadTimeoutS = args[++i].toInt(&good);
        ok = ok && good && options.loadTimeoutS > 0 && options.loadTimeoutS <= 3600;
    } else if (a == QLatin1StringView("--password-file") && hasValue) {
        options.passwordFile = args[++i];
    } else {
        return false;
    }
    return true;
}

bool takeMailOption(const QStringList &args, qsizetype &i, MailJobOptions &options, bool &ok)
{
    const QString &a = args[i];
    if (a == QLatin1StringView("--attachment") && i + 1 < args.size()) {
        bool good = false;
        options.attachment = args[++i].toInt(&good);
        // 0 is refused because it stands for the mail itself.
        ok = ok && good && options.attachment >= 1;
    } else if (a == QLatin1StringView("--allow-remote")) {
        options.allowRemote = true;
    } else {
        return false;
    }
    return true;
}

unsigned defaultMailFormat(const MailJobOptions &options) { return options.attachment ? 705 : 700; }

bool mailFormatFits(const MailJobOptions &options, unsigned format)
{
    return options.attachment ? format >= 705 && format <= 708 : format >= 700 && format <= 704;
}

} // namespace tw
