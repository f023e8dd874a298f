/*
 * Formats an error as one line of text, leaving out an empty description.
 */
#include "platform/core/Error.h"

namespace tw {

QString Error::description() const
{
    QString text = QStringLiteral("Error Domain=%1 Code=%2").arg(domain).arg(code);
    if (!localizedDescription.isEmpty())
        text += QStringLiteral(" \"%1\"").arg(localizedDescription);
    return text;
}

} // namespace tw
