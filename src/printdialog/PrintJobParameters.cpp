/*
 * Turns the chosen printer and the dialog's options into the dictionary the engine reads. The
 * dialog's overload first takes the mode and the PDF flag from the content, then calls the general
 * one, which writes the entries and drops choices that the mode or the printer does not allow.
 */
#include "printdialog/PrintJobParameters.h"

#include "engine/job/oKarunKey.h"
#include "printdialog/PrintModes.h"
#include "render/FormatTable.h"
#include "stores/WebFileManager.h"

namespace tw {

namespace K = oKarunKey;

QVariantMap printJobParameters(const PrinterSettings &printer, const PrintJobOptions &o)
{
    QVariantMap p;
    p[K::BonjourMode] = printer.bonjourMode;
    if (!printer.bonjourDict.isEmpty())
        p[K::BonjourInformation] = printer.bonjourDict;
    // Over Bonjour the printer is addressed by its display name, otherwise by its IP address.
    p[K::PrinterAddress] = printer.bonjourMode ? o.printerName : printer.ipAddress;
    p[K::PrinterKind] = printer.kind;
    // A memo is sent without colour even with the switch on.
    p[K::Color] = o.mode == ModeMemo ? false : o.color;
    p[K::PaperCode] = paperCodeParameter(o.paper, printer.sizeList);
    p[K::Orientation] = int(o.orientation);
    // The switch counts only for a printer that can do duplex.
    p[K::Duplex] = printer.isDuplex && o.duplex;
    p[K::PrintMode] = int(o.mode);
    p[K::Format] = int(o.format);
    // A sepia switch left on from photos has no effect in a memo: the job gets EffectNone.
    p[K::Effect] = int(o.sepia && modeAllowsSepia(o.mode) ? EffectSepia : EffectNone);
    p[K::Tidewren] = int(PlacementFixedMargins);
    p[K::Resolution] = printer.resolution;
    p[K::LPRZeroLength] = printer.lprZeroLength;
    p[K::Quality] = o.quality;
    if (!printer.mediaList.isEmpty())
        p[K::Media] = printer.mediaList[rowOrZero(o.selectMedia, printer.mediaList.size())];
    p[K::Layout] = int(engineLayoutForFormat(o.format));
    p[K::PrinterPort] = printer.printerPort;
    p[K::Port9100Number] = printer.port9100Number;
    p[K::QueueName] = printer.queueName;
    p[K::ConnectionCheck] = o.connectionCheck;
    p[K::Tray] = trayForSegment(o.tray);
    // The key is absent, not false, for other content.
    if (modeSendsPdfDocument(o.mode) && o.isPDF)
        p[K::IsPDF] = true;
    p[K::ModelName] = printer.modelName;
    p[K::InformationCopies] = o.copies;
    p[K::InformationManufacture] = printer.manufacture;
    p[K::LPRUserID] = printer.lprUserID;
    return p;
}

QVariantMap printJobParameters(const PrinterSettings &printer, const PrintContent &content, PrintJobOptions options)
{
    // The options are a copy, so the caller's own keep their values.
    options.mode = content.mode;
    options.isPDF = WebFileManager::isPDF(content.url);
    return printJobParameters(printer, options);
}

} // namespace tw
