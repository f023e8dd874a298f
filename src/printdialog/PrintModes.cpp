/*
 * Chooses the "Main Format" key of a print mode. Picture modes add " ESCPR" for printers whose row
 * in the kind table is marked ink-jet, so ModePhotos gives "Format List Image ESCPR" there.
 */
#include "printdialog/PrintModes.h"

#include "engine/job/PrinterKind.h"

namespace tw {

bool isInkjet(int printerKind)
{
    const PrinterKindRow *row = printerKindRow(printerKind);
    // A kind without a row counts as not ink-jet.
    return row && row->dialog.inkjet;
}

std::optional<QString> formatListKey(const FormatListChoice &c)
{
    const QString inkjet = isInkjet(c.printerKind) ? QStringLiteral(" ESCPR") : QString();
    switch (c.mode) {
    case ModeCamera:
        return QStringLiteral("Format List Camera") + inkjet;
    case ModePhotos:
        return QStringLiteral("Format List Image") + inkjet;
    case ModeMemo:
        return QStringLiteral("Format List Memo");
    case ModeCalendar:
        return QStringLiteral("Format List Calendar");
    case ModeCard:
        return QStringLiteral("Format List Card") + inkjet;
    case ModeWeb:
        // A web address takes the ink-jet twin only when it is an image.
        return QStringLiteral("Format List Web") + (c.urlIsImage ? inkjet : QString());
    case ModeMail:
        return c.isHTMLText ? QStringLiteral("Format List HtmlMail") : QStringLiteral("Format List TextMail");
    case ModeMailAttachment:
        // No key means the caller keeps its present list.
        if (!c.tmpFileMode)
            return std::nullopt;
        return QStringLiteral("Format List MailAttachment");
    default:
        return QStringLiteral("Format List Contacts");
    }
}

} // namespace tw
