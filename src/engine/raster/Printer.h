#pragma once
// The encoder base: a subclass per printer language turns the bands the page
// source draws into the printer's command stream and sends it through the
// transport. The base holds the job's print settings; its job and page
// operations send nothing and answer 0.
#include "engine/job/JobCodes.h"
#include "engine/job/oKarunDraw.h"
#include "engine/transport/Sender.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace tw {

class Printer {
public:
    explicit Printer(Sender *sender) : m_sender(sender) {} // initWithSender; not owned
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
    // the rectangles, each first flipped about floor(content height); on a
    // turned page the point is on the printed raster and each flipped
    // rectangle is turned a quarter turn (turnedRect).
    static bool isContainsPointInRects(CGPoint point, const CGRect *rects, unsigned count, CGRect contentRect,
                                       bool turned = false);
    // Called after each band has been drawn, before it is converted.
    virtual void oKarunLibDraw(CGContext &, CGRect) {}

    // Asks an encoder whose library runs its own input and output to stop it.
    virtual void setCancel() {}
    // For the kinds whose row asks for it (connectionCheck): check the
    // printer's state before sending.
    virtual void setConnectionCheck(bool) {}

    // The job's print settings, filled by the engine at once (setSettings) or
    // one by one through the accessors below.
    struct Settings {
        unsigned paperCode = 0;
        unsigned orientation = 0;
        unsigned format = 0;
        bool duplex = false;
        bool color = false;
        unsigned mode = 0;
        CGSize paperSize = CGSizeZero;
        int efect = 0;
        int tidewrenMode = PlacementFixedMargins;
        int resolution = 0;
        oKarunDraw *draw = nullptr;
        int quality = 0;
        int media = 0;
        int layout = 0;
        QString paperCommand;
        int tray = 0;
        bool isPDF = false;
        QString modelName;
        int copies = 0;
    };
    const Settings &settings() const { return m_settings; }
    void setSettings(const Settings &settings) { m_settings = settings; }

    Sender *sender() const { return m_sender; }
    unsigned paperCode() const { return m_settings.paperCode; }
    void setPaperCode(unsigned v) { m_settings.paperCode = v; }
    unsigned orientation() const { return m_settings.orientation; }
    void setOrientation(unsigned v) { m_settings.orientation = v; }
    unsigned format() const { return m_settings.format; }
    void setFormat(unsigned v) { m_settings.format = v; }
    bool duplex() const { return m_settings.duplex; }
    void setDuplex(bool v) { m_settings.duplex = v; }
    bool color() const { return m_settings.color; }
    void setColor(bool v) { m_settings.color = v; }
    unsigned mode() const { return m_settings.mode; }
    void setMode(unsigned v) { m_settings.mode = v; }
    CGSize paperSize() const { return m_settings.paperSize; }
    void setPaperSize(CGSize v) { m_settings.paperSize = v; }
    int efect() const { return m_settings.efect; }
    void setEfect(int v) { m_settings.efect = v; }
    // The job asks for sepia; each encoder tones only what its language can.
    bool sepia() const { return m_settings.efect == EffectSepia; }
    // A camera job prints in short bands: 64 rows a band where others take 128.
    bool shortBands() const { return m_settings.mode == ModeCamera; }
    int bandRows() const { return shortBands() ? 64 : 128; }
    int tidewrenMode() const { return m_settings.tidewrenMode; }
    void setTidewrenMode(int v) { m_settings.tidewrenMode = v; }
    // Pages of this application's renderer: placed with fixed margins.
    bool fixedMargins() const { return m_settings.tidewrenMode == PlacementFixedMargins; }
    int resolution() const { return m_settings.resolution; }
    void setResolution(int v) { m_settings.resolution = v; }
    oKarunDraw *draw() const { return m_settings.draw; }
    void setDraw(oKarunDraw *v) { m_settings.draw = v; }
    int quality() const { return m_settings.quality; }
    void setQuality(int v) { m_settings.quality = v; }
    int media() const { return m_settings.media; }
    void setMedia(int v) { m_settings.media = v; }
    int layout() const { return m_settings.layout; }
    void setLayout(int v) { m_settings.layout = v; }
    const QString &paperCommand() const { return m_settings.paperCommand; }
    void setPaperCommand(const QString &v) { m_settings.paperCommand = v; }
    int tray() const { return m_settings.tray; }
    void setTray(int v) { m_settings.tray = v; }
    bool isPDF() const { return m_settings.isPDF; }
    void setIsPDF(bool v) { m_settings.isPDF = v; }
    const QString &modelName() const { return m_settings.modelName; }
    void setModelName(const QString &v) { m_settings.modelName = v; }
    int copies() const { return m_settings.copies; }
    void setCopies(int v) { m_settings.copies = v; }
    // Written by the main thread, polled between bands.
    bool printCancel() const { return m_printCancel.load(std::memory_order_relaxed); }
    void setPrintCancel(bool v) { m_printCancel.store(v, std::memory_order_relaxed); }
    // Band progress of the current page, read by the main thread.
    float progress() const { return m_progress.load(std::memory_order_relaxed); }
    void setProgress(float v) { m_progress.store(v, std::memory_order_relaxed); }

protected:
    // Passes bytes to the transport: 0, or -3 when it took fewer.
    int sendBytes(const void *bytes, size_t length);
    int sendText(const QByteArray &text) { return sendBytes(text.constData(), size_t(text.size())); }
    // Sends each text as a write of its own, stopping at the first short one.
    int sendEach(std::initializer_list<QByteArray> texts);
    // Band k of a page of pageHeight rows, bandRows rows a band: moves the
    // page so that its rows H - B(k+1) .. H - Bk fill the bitmap, has the page
    // source draw the whole page (in a saved graphics state), then runs the
    // oKarunLibDraw hook.
    void drawBand(CGContext &context, oKarunDraw *source, const DrawCallback &callback, int bandIndex, int bandRows,
                  int pageHeight);

private:
    Sender *m_sender;
    Settings m_settings;
    std::atomic<bool> m_printCancel{false};
    std::atomic<float> m_progress{0.0f};
};

} // namespace tw
