#pragma once
// CPDL/Page: page printers that take a control layer (ESC "z" mode switches
// and control commands ending in "*") around a job-language and ESC/Page
// job. Bands of 128 (64) rows go out uncompressed: 24-bit RGB in colour
// (sepia inside the image rectangles when asked), grey as ink (255 - g) in
// monochrome; white bands are not sent. Positions and sizes in the band
// commands are in 1/7200 inch, 24 units a dot.
//
// Every job carries an 18-character job identifier: the local IPv4 address
// in hexadecimal, "00", the local time of year in four base-94 digits and
// the milliseconds in four hexadecimal digits.
#include "engine/raster/RasterBandPrinter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

namespace tw {

class PrinterCPDLPage : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    int printerBeginJob() override;
    int printerBeginPage() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
    int printerEndPage() override;
    int printerEndJob() override;

    // Makes the job identifier from the address and the clock and starts the
    // page count at 1.
    void setupInfo();
    const QByteArray &jobControlData() const { return m_jobControlData; }
    int32_t pageID() const { return m_pageID; }
    // The dotted IPv4 address of the first interface that is up, not a
    // loopback and has one; null when there is none.
    static QString localWiFiIPAddress();

    // Where the job identifier's address and time come from (the first up
    // interface's address and the local clock unless set).
    void setAddressSource(std::function<QString()> source) { m_addressSource = std::move(source); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    int32_t m_pageID = 1;
    QByteArray m_jobControlData;
    std::function<QString()> m_addressSource;
    std::function<QDateTime()> m_clock;
};

} // namespace tw
