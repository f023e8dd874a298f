#pragma once
// The encoder of printers shared over IPP (KindPdf): every page becomes a
// one-page PDF file, sent as the document of its own IPP Print-Job request
// over HTTP on the ipp transport's connection. Each reply is read before the
// next request goes out. A printer may close the connection while a page is
// drawn (its keep-alive time passed): the next request then goes over a new
// one. Before the first page of a copy it can ask the
// printer for its state and refuse a stopped or unshared printer. It also
// reads the printer's PPD for the page sizes it offers.
//
// Pages are measured in points: the page source's content rectangle is the
// page's printable area at 72 units an inch, and the PDF page is that area
// with a margin of 14.4 points on every side.
#include "engine/job/EncoderFactory.h"
#include "engine/raster/Printer.h"
#include "engine/encoders/pdf/HttpReply.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tw {

class ipp;

// How long the replies of an IPP printer are waited for. Tests and tools
// shorten the waits.
struct IppReplyWaits {
    int tries = 5; // reads of the status reply and of the PPD
    int pauseMs = 2000; // after a try that found nothing
    int replyLimitMs = 15000; // one reply, from its first byte to its end
};

class PrinterPDF : public Printer {
public:
    // The resolution at which the content rectangle is in points.
    static constexpr int PageResolution = 72;
    static constexpr float PageMargin = 14.4f; // on each side of the content
    static constexpr int PdfSourceResolution = 200;
    static constexpr int PdfSourceBandRows = 512;
    static constexpr qint64 ChunkSize = 65536;
    static constexpr qsizetype MessageCapacity = 10239; // of a status reply's body
    static constexpr qsizetype PpdCapacity = 262144;

    explicit PrinterPDF(Sender *sender);
    ~PrinterPDF() override;

    // With the connection check, asks the printer's state first: -3 when it
    // is not shared, -5 when it is stopped; no answer lets the job go on.
    int printerBeginJob() override;
    int printerEndPage() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
    // The page drawn once into the page file.
    int printerSendImageNormal(oKarunDraw *source, const DrawCallback &callback);
    // A PDF document's page, rendered at 200 dpi in bands of 512 rows that
    // the page file holds as images.
    int printerSendImagePDF(oKarunDraw *source, const DrawCallback &callback);

    bool connectionCheck() const { return m_connectionCheck; }
    void setConnectionCheck(bool check) override { m_connectionCheck = check; }
    int requestID() const { return m_requestID; }
    int page() const { return m_page; }
    void setReplyWaits(const IppReplyWaits &waits) { m_waits = waits; }

    // Sends the HTTP head and the Print-Job message of the current page,
    // announcing a document of fileSize bytes. False when a write failed.
    bool postStart(quint64 fileSize);
    // The printer's attributes (name → first value), asked with
    // Get-Printer-Attributes; none when no IPP reply came.
    std::optional<QVariantMap> getStatus();

    // Appends one attribute (tag, 2-byte name length, name, 2-byte value
    // length, value) and answers the bytes written. Names and values longer
    // than 65,535 bytes are cut there.
    static int setAttribute(QByteArray &out, uint8_t tag, const QByteArray &name, const QByteArray &value);
    // The attributes of an IPP reply body, each name with its first value's
    // bytes (a later attribute of the same name replaces the earlier).
    // Values of length 0 are skipped; the walk ends at the end tag or where a
    // length runs past the bytes received. None for an HTML page ("<").
    static std::optional<QVariantMap> parseAttr(const QByteArray &body);

    // The Print-Job and Get-Printer-Attributes messages and the HTTP head of
    // a request, for the transport's address and resource path.
    QByteArray printJobMessage();
    QByteArray getPrinterAttributesMessage();
    QByteArray httpHead(quint64 bodyLength) const;
    // "ipp://<address>:631/<rp>", the path percent-encoded.
    QByteArray printerURI() const;
    // The resource path as it may stand in a request line or URI: every byte
    // outside the path characters of RFC 3986 percent-encoded.
    static QByteArray encodedPath(const QByteArray &rp);

    // One HTTP reply read from the transport, its body cut at capacity.
    HttpReadResult read(qsizetype capacity);

    // The PPD: fetched with "GET /<rp>.ppd"; true once the buffer exists,
    // whether or not a PPD came.
    bool ppdOpen();
    // The page sizes of the fetched PPD, one entry a paper code, in code
    // order, A4 and Letter added when missing.
    QVariantList paperSizeList() const;
    void ppdCloase();

    // The paper entries of one "*PageSize" line, added to list.
    static void paperSizeListSub(const QByteArray &line, QVariantList &list);
    // The media keyword of a "*PageSize" line; null when the line names none
    // or names a size that is not offered (borderless and the like).
    static QString paperCommand(const QByteArray &line);
    // Adds A4 (code 0) and Letter (code 1) when no entry has their name.
    static void checkList(QVariantList &list);
    // The page sizes in a PPD's text.
    static QVariantList paperSizeListOfPpd(const QByteArray &ppdText);

    // The page sizes of the IPP printer behind a Bonjour service: resolved
    // with the resolver, its PPD read over a new ipp connection. Empty when
    // the service does not resolve. portOverride points the connection
    // elsewhere (tests only).
    static QVariantList sharedPrinterPaperSizes(const QVariantMap &service, PrinterResolver &resolver,
                                                const IppReplyWaits &waits = {}, int portOverride = 0);

protected:
    // Sends the page file: the request head and message, the file in chunks
    // of 65,536 bytes, then reads the reply. progressShare of the page's
    // progress is spread over the chunks.
    int sendPageFile(const QString &path, float progressShare);

private:
    ipp *replyTransport() const;
    // Whether a request may be sent again once some of it went out: a
    // Print-Job never is, the status request (which changes nothing) is.
    enum class Repeat { Never, Idempotent };
    // Sends a request with sendRequest (0 or a result code) and reads the
    // first read of its reply into reply. A connection the printer closed
    // while it was idle is opened again before the request. A request is
    // sent once more, over a new connection, when the connection failed
    // before any byte of it went out, and an idempotent one also when the
    // printer closed before any byte of a reply came; never a second time.
    // A Print-Job of which a byte went is never sent again: a printer that
    // read it whole and closed without answering may have printed it.
    // Answers sendRequest's last result.
    int request(const std::function<int()> &sendRequest, qsizetype capacity, HttpReadResult &reply,
                Repeat repeat = Repeat::Never);
    int checkStatus();
    // -3, with the printer's answer kept as the transport's failure, unless
    // the reply is an HTTP 200 with an IPP status below 0x0400.
    int printJobResult(const HttpReadResult &reply);
    // Waits pauseMs in short steps; false when cancel came meanwhile.
    bool pause();
    QByteArray operationHeader(uint16_t operation);

    int m_requestID = 1;
    int m_sentRequestID = 0; // of the last request built
    bool m_connectionCheck = false;
    int m_page = 1;
    std::optional<QByteArray> m_ppd; // the PPD text, once fetched
    IppReplyWaits m_waits;
};

} // namespace tw
