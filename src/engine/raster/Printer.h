#pragma once
// The encoder base: a subclass per printer language turns the bands the page
// source draws into the printer's command stream and sends it through the
// transport. The base holds the job's print settings; its job and page
// operations send nothing and answer 0.
#include "engine/job/oKarunDraw.h"
#include "engine/transport/Sender.h"

#include <QString>

#include <atomic>
#include <cstdint>

namespace tw {

class Printer {
public:
    explicit Printer(Sender *sender) : m_sender(sender) {}   // initWithSender; not owned
    virtual ~Printer() = default;
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    virtual int printerBeginJob() { return 0; }
    virtual int printerBeginPage() { return 0; }
    virtual int printerEndPage() { return 0; }
    virtual int printerEndJob() { return 0; }
    // Renders and sends the current page band by band.
    virtual int printerSendImage(oKarunDraw *source, const DrawCallback &callback);

    // Whether the point (y counted from the top of the page) lies in one of
    // the rectangles, each first flipped about floor(content height).
    static bool isContainsPointInRects(CGPoint point, const CGRect *rects, unsigned count, CGRect contentRect);
    // Called after each band has been drawn, before it is converted.
    virtual void oKarunLibDraw(CGContext &, CGRect) {}

    // Asks an encoder whose library runs its own input and output to stop it.
    virtual void setCancel() {}
    // Kind 100 only: check the printer's state before sending.
    virtual void setConnectionCheck(bool) {}

    Sender *sender() const { return m_sender; }
    unsigned paperCode() const { return m_paperCode; }
    void setPaperCode(unsigned v) { m_paperCode = v; }
    unsigned orientation() const { return m_orientation; }
    void setOrientation(unsigned v) { m_orientation = v; }
    unsigned format() const { return m_format; }
    void setFormat(unsigned v) { m_format = v; }
    bool duplex() const { return m_duplex; }
    void setDuplex(bool v) { m_duplex = v; }
    bool color() const { return m_color; }
    void setColor(bool v) { m_color = v; }
    // Written by the main thread, polled between bands.
    bool printCancel() const { return m_printCancel.load(std::memory_order_relaxed); }
    void setPrintCancel(bool v) { m_printCancel.store(v, std::memory_order_relaxed); }
    // Band progress of the current page, read by the main thread.
    float progress() const { return m_progress.load(std::memory_order_relaxed); }
    void setProgress(float v) { m_progress.store(v, std::memory_order_relaxed); }
    unsigned mode() const { return m_mode; }
    void setMode(unsigned v) { m_mode = v; }
    CGSize paperSize() const { return m_paperSize; }
    void setPaperSize(CGSize v) { m_paperSize = v; }
    int efect() const { return m_efect; }
    void setEfect(int v) { m_efect = v; }
    int tidewrenMode() const { return m_tidewrenMode; }
    void setTidewrenMode(int v) { m_tidewrenMode = v; }
    int resolution() const { return m_resolution; }
    void setResolution(int v) { m_resolution = v; }
    oKarunDraw *draw() const { return m_draw; }
    void setDraw(oKarunDraw *v) { m_draw = v; }
    int quality() const { return m_quality; }
    void setQuality(int v) { m_quality = v; }
    int media() const { return m_media; }
    void setMedia(int v) { m_media = v; }
    int layout() const { return m_layout; }
    void setLayout(int v) { m_layout = v; }
    const QString &paperCommand() const { return m_paperCommand; }
    void setPaperCommand(const QString &v) { m_paperCommand = v; }
    int tray() const { return m_tray; }
    void setTray(int v) { m_tray = v; }
    bool isPDF() const { return m_isPDF; }
    void setIsPDF(bool v) { m_isPDF = v; }
    const QString &modelName() const { return m_modelName; }
    void setModelName(const QString &v) { m_modelName = v; }
    int copies() const { return m_copies; }
    void setCopies(int v) { m_copies = v; }

protected:
    // Passes bytes to the transport: 0, or -3 when it took fewer.
    int sendBytes(const void *bytes, size_t length);
    int sendText(const QByteArray &text) { return sendBytes(text.constData(), size_t(text.size())); }
    // Band k of a page of pageHeight rows, bandRows rows a band: moves the
    // page so that its rows H - B(k+1) .. H - Bk fill the bitmap, has the page
    // source draw the whole page (in a saved graphics state), then runs the
    // oKarunLibDraw hook.
    void drawBand(CGContext &context, oKarunDraw *source, const DrawCallback &callback, int bandIndex,
                  int bandRows, int pageHeight);

private:
    Sender *m_sender;
    unsigned m_paperCode = 0;
    unsigned m_orientation = 0;
    unsigned m_format = 0;
    bool m_duplex = false;
    bool m_color = false;
    std::atomic<bool> m_printCancel{false};
    std::atomic<float> m_progress{0.0f};
    unsigned m_mode = 0;
    CGSize m_paperSize = CGSizeZero;
    int m_efect = 0;
    int m_tidewrenMode = 1;
    int m_resolution = 0;
    oKarunDraw *m_draw = nullptr;
    int m_quality = 0;
    int m_media = 0;
    int m_layout = 0;
    QString m_paperCommand;
    int m_tray = 0;
    bool m_isPDF = false;
    QString m_modelName;
    int m_copies = 0;
};

} // namespace tw
