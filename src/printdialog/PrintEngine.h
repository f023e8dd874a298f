#pragma once
// What the print dialog needs of the print engine, so that a test can stand
// in for it. The engine posts "oKarunCompleteNotification" with the result
// code on its job thread when a started job ends.
#include "engine/job/oKarun.h"

#include <QVariantMap>

#include <memory>

namespace tw {

class PrintEngine {
public:
    virtual ~PrintEngine() = default;
    // Starts a job on the engine's thread; false when nothing was started.
    virtual bool doPrint(QVariantMap params, oKarunDraw *target, DrawCallback callback) = 0;
    virtual float pageProgress() const = 0; // below 0 while connecting
    virtual int printPageNumber() const = 0; // pages begun, every copy
    virtual float jobProgress() const = 0; // band progress; below 0 between pages
    virtual void printCancel() = 0;
    // Whether the engine has an encoder for the kind.
    virtual bool canPrintKind(int kind, bool color) const = 0;
    // The sender of this engine's completion notifications.
    virtual const void *sender() const = 0;
    // Why the last job failed, in the engine's words (what printjob says);
    // empty when it gives none. Read once the completion has come.
    virtual QString failureReason() const { return {}; }
};

// The engine itself.
class oKarunPrintEngine : public PrintEngine {
public:
    oKarunPrintEngine() = default;
    // Transports and encoders from factory (tests send the jobs to their own ports).
    explicit oKarunPrintEngine(std::shared_ptr<PrintFactory> factory) { m_engine.setFactory(std::move(factory)); }
    bool doPrint(QVariantMap params, oKarunDraw *target, DrawCallback callback) override
    {
        return m_engine.doPrint(params, target, std::move(callback));
    }
    float pageProgress() const override { return m_engine.pageProgress(); }
    int printPageNumber() const override { return m_engine.printPageNumber(); }
    float jobProgress() const override { return m_engine.jobProgress(); }
    void printCancel() override { m_engine.printCancel(); }
    bool canPrintKind(int kind, bool color) const override;
    const void *sender() const override { return &m_engine; }
    QString failureReason() const override { return m_engine.failureReason(); }

private:
    oKarun m_engine;
};

} // namespace tw
