/*
 * Follows one job from start to result. start() lends the renderer to the engine and arms a
 * one-second timer that rearms itself while the job runs; the engine's completion notification is
 * moved to the main thread, where finish() takes the renderer back and tells the listener. The
 * renderer's in-job flag is what isRunning() reads, so it has to be set and cleared in step with
 * the job.
 */
#include "printdialog/PrintJobRun.h"

#include "engine/job/PrintResult.h"
#include "platform/core/Values.h"

#include <QPointer>

namespace tw {

PrintJobRun::PrintJobRun(std::shared_ptr<PrintEngine> engine, DialogRenderer &renderer, Listener listener)
    : m_print(std::move(engine)), m_renderer(renderer), m_listener(std::move(listener))
{
    // The completion comes on the job's thread; everything it does happens on the main thread.
    const QPointer<QObject> self(this);
    m_completeObserver = NotificationCenter::defaultCenter().addObserver(
        oKarunCompleteNotification,
        [this, self](const Notification &n) {
            const int result = intValue(n.object);
            dispatchToMain(self, [this, result] { finish(result); });
        },
        m_print->sender());
}

PrintJobRun::~PrintJobRun()
{
    m_completeObserver.reset();
    stopProgress();
}

bool PrintJobRun::start(const QVariantMap &params, int pages, const std::shared_ptr<void> &content)
{
    m_printCancel = false;
    m_parameters = params;
    m_pages = pages;
    // Content kept from a job that may be retried stays in place; the argument is then ignored.
    if (!m_content)
        m_content = content;
    // Set before the engine starts, since the job thread may begin drawing at once; taken back
    // below if nothing started.
    m_renderer.setInJob(true);
    const bool started = m_print->doPrint(params, &m_renderer, m_renderer.callback());
    // A skipped connection check lasts for one job, so it is on again even when the start failed.
    m_preConnectionCheck = true;
    if (!started) {
        m_content.reset();
        m_renderer.setInJob(false);
        return false;
    }
    scheduleProgress();
    return true;
}

void PrintJobRun::cancel()
{
    m_printCancel = true;
    m_print->printCancel();
}

void PrintJobRun::scheduleProgress()
{
    QPointer<PrintJobRun> self(this);
    m_progressTimer = Timer::scheduledTimerWithTimeInterval(1.0, false, [self](Timer &) {
        if (!self)
            return;
        // This timer has fired and is dropped before the listener runs.
        self->m_progressTimer.reset();
        self->setProgressTimer();
        // The listener may have destroyed this object, hence the second look at self.
        if (self && self->isRunning())
            self->scheduleProgress();
    });
}

void PrintJobRun::setProgressTimer()
{
    if (m_printCancel || !m_listener.progressed)
        return;
    PrintJobProgress p;
    p.pages = m_pages;
    p.pageProgress = m_print->pageProgress();
    p.connecting = p.pageProgress < 0;
    // While connecting, the page count and band progress keep their defaults of 0 and -1.
    if (!p.connecting) {
        p.pagesBegun = m_print->printPageNumber();
        p.bandProgress = m_print->jobProgress();
    }
    m_listener.progressed(p);
}

void PrintJobRun::stopProgress()
{
    if (m_progressTimer) {
        m_progressTimer->invalidate();
        m_progressTimer.reset();
    }
}

void PrintJobRun::finish(int result)
{
    // The renderer is freed before the listener hears of the end, so isRunning() is already false
    // there.
    m_renderer.setInJob(false);
    m_renderer.setJobEndPage(-1);
    stopProgress();
    // Only a stopped or unreachable printer may be tried again with the same content.
    if (result != PrintResult::PrinterStopped && result != PrintResult::Unreachable)
        m_content.reset();
    if (m_listener.ended)
        m_listener.ended(result);
}

} // namespace tw
