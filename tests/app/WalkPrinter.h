#pragma once
// Adding the walks' printer through the printer screens, as a person does.
#include "WalkSupport.h"
#include "printdialog/PrinterPeers.h"

#include <QImage>

#include <utility>

namespace tw {
class PrinterInfoViewController;
}

namespace tw::test {

// The printer screens opened from the ring, at the empty form for a new printer.
void openNewPrinterForm(WalkApp &app);
// The form for a new printer on screen.
PrinterInfoViewController &form(WalkApp &app);
// Chooses PostScript on the form's language list (and the model the list offers).
void choosePostScript(ClickDriver &person);
// The dark pixels of a printed page (every other pixel of every other line).
int darkPixels(const QImage &page);
// Writes a one-page A4 PDF that is black from its top down to the middle.
void writeHalfBlackPdf(const QString &path);
// The share of dark pixels in the top half and in the bottom half of a page.
std::pair<double, double> darkHalves(const QImage &page);
class RawPort;
// The viewer's file printed as a person prints it (Print Settings, then
// Print, each once it can be tapped): the page reaches printer's port, and
// it is the half-black page of writeHalfBlackPdf.
void printShownFileAsHalfBlackPage(ClickDriver &person, RawPort &printer);
// Adds the snmpd printer at 127.0.0.1 printing PostScript raw to port, and goes back to the home menu.
void addPrinterWithRawPort(WalkApp &app, const SnmpOptions &snmp, int port);
// The page of writeHalfBlackPdf, "Tide table.pdf", handed to the running
// instance by a second start of binary: the browser comes with the page
// drawn and the file's name for its title, without waiting on a page load,
// and the page reaches the printer added for it (addPrinterWithRawPort).
void printPdfHandedToTheRunningInstance(WalkApp &app, const QString &binary);

} // namespace tw::test
