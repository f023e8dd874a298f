#pragma once
// The print engine: runs one job, described by a parameter dictionary, on a
// thread of its own. It finds the printer's address, picks a transport by
// kind and port and an encoder by kind, pulls every page of every copy from
// the page source band by band through the encoder, and posts
// "oKarunCompleteNotification" with the result code (PrintResult.h) on the
// job's thread. The main thread follows the progress and may cancel.
#include "engine/job/EncoderFactory.h"
#include "engine/job/PrintResult.h"
#include "engine/job/oKarunKey.h"
#include "engine/query/oKarunInformation.h"
#include "engine/job/oKarunDraw.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace tw {

inline const QString oKarunCompleteNotification = QStringLiteral("oKarunCompleteNotification");

// The printer-information, kind-table and supplies class methods come from
// oKarunInformation.
class oKarun : public oKarunInformation {
public:
    oKarun();
    // Cancels a running job and waits for its thread.
    ~oKarun();
    oKarun(const oKarun &) = delete;
    oKarun &operator=(const oKarun &) = delete;

    // Starts a job and returns at once. The page source is not owned: the
    // caller keeps it alive until the completion arrives. Answers false, and
    // starts nothing, while a job of any engine object runs or without a
    // page source.
    bool doPrint(const QVariantMap &params, oKarunDraw *target, DrawCallback callback);
    // Band progress of the current page, 0.0 to 1.0; -1.0 when no encoder is current.
    float jobProgress() const;
    void printCancel();
    // Whether a job of any engine object is running.
    static bool isPrinting();
    // Why the last job failed, in words: the step and what the printer
    // answered or the connection's error ("sending page 2: the printer at
    // 10.0.0.7:9100 took no data for 120 s"); empty after one that
    // completed. Read it once the completion has come.
    QString failureReason() const;
    // The resolution of a job that gives none: the kind table's, 300 for a
    // kind outside it.
    static int defaultResolution(int kind);
    // The highest resolution a job may ask for: the largest paper at it still
    // fits the page's pixel sizes and band bitmaps with room to spare. A job
    // above it, or with a negative one, fails with -4 before anything is sent.
    static constexpr int MaxResolution = 2400;

    int printPageNumber() const { return m_printPageNumber.load(); }
    void setPrintPageNumber(int n) { m_printPageNumber.store(n); }
    float pageProgress() const { return m_pageProgress.load(); }
    void setPageProgress(float p) { m_pageProgress.store(p); }

    // The encoders, transports and resolver of the jobs to come.
    void setFactory(std::shared_ptr<PrintFactory> factory) { m_factory = std::move(factory); }

protected:
    void printTask();
    int doPrintSub();

private:
    struct Address;
    bool findAddress(Address &address, int &result);
    std::shared_ptr<Sender> makeTransport(int kind, const Address &address);
    // The DNS-SD service name the job names ("oKarun Bonjour Information").
    QString serviceName() const;
    // Where the job goes, for its log line: the transport's destination,
    // after the service's name for a printer found by DNS-SD.
    QString destinationOf(const Sender &transport) const;
    void configureEncoder(Printer &encoder, int kind);
    int printPages(Printer *encoder);
    int printCopy(Printer *encoder, unsigned pages, int copies);
    // Runs the transport's epilogue and closes it; false when the epilogue failed.
    bool finishJob(const std::shared_ptr<Sender> &transport);
    // Keeps why the job fails (the step, then the transport's reason when
    // it has one) and logs it; answers result.
    int failJob(int result, const QString &step, const Sender *transport = nullptr);
    // What a page's failing result means, for failJob.
    QString pageFailure(int result) const;

    std::shared_ptr<PrintFactory> m_factory;
    std::atomic<int> m_printPageNumber{0};
    std::atomic<float> m_pageProgress{0.0f};

    // The running job (written before its thread starts, read by it).
    QVariantMap m_params;
    oKarunDraw *m_target = nullptr;
    DrawCallback m_callback;
    std::atomic<bool> m_encoderOwnsConnection{false};
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;

    // The current encoder and transport, reached from the main thread.
    mutable std::mutex m_currentMutex;
    std::shared_ptr<Printer> m_encoder;
    std::shared_ptr<Sender> m_transport;
    QString m_failure;
};

} // namespace tw
