#pragma once
// The parameter dictionary of one print job, built from the chosen printer
// and the dialog's options, and handed to the engine by value.
#include "engine/job/JobCodes.h"
#include "printdialog/PaperLists.h"
#include "printdialog/PrintContent.h"
#include "printdialog/PrinterSettings.h"

#include <QVariantMap>

namespace tw {

struct PrintJobOptions {
    QString printerName; // the chosen printer's display name
    unsigned mode = 0; // of the content
    unsigned format = 0;
    unsigned orientation = 0;
    PaperRow paper; // the chosen paper, already taken within its list
    bool color = false; // colour switch
    bool sepia = false; // sepia switch
    bool duplex = false; // duplex switch
    int quality = 0; // selected segment
    int tray = 0; // selected segment
    int selectMedia = 0; // row of the printer's media list
    bool connectionCheck = true;
    int copies = 1;
    bool isPDF = false; // the content is a PDF file
};

QVariantMap printJobParameters(const PrinterSettings &printer, const PrintJobOptions &options);
// The dialog's job: the mode, and whether the content is a PDF, are the content's.
QVariantMap printJobParameters(const PrinterSettings &printer, const PrintContent &content, PrintJobOptions options);

// "oKarun Tray" of the tray control's segment.
inline int trayForSegment(int segment) { return segment == 0 ? TrayUpper : segment == 1 ? TrayLower : TrayPhoto; }

} // namespace tw
