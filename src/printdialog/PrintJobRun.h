#pragma once
// One print job of the dialog, from its start on the engine to its result,
// without widgets. It starts the engine on the dialog's renderer, reads the
// engine's progress once a second while the job runs, passes a cancel on and
// hands the result back on the main thread; the dialog draws what it is
// told. The renderer belongs to the job from its start until the result has
// reached the main thread.
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "printdialog/DialogRenderer.h"
#include "printdialog/PrintEngine.h"

#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tw {

// What the job has done so far, as the dialog shows it.
struct PrintJobProgress {
    bool connecting = true; // the printer's connection is not open yet
    int pagesBegun = 0; // every copy
    int pages = 0; // the job's pages, every copy
    float pageProgress = 0;
    float bandProgress = -1; // below 0 between pages
};

class PrintJobRun : public QObject {
public:
    struct Listener {
        std::function<void(const PrintJobProgress &)> progressed; // once a second while the job runs, until a cancel
        std::function<void(int result)> ended; // the engine's result code, on the main thread
    };

    PrintJobRun(std::shared_ptr<PrintEngine> engine, DialogRenderer &renderer, Listener listener);
    ~PrintJobRun() override;

    // Starts the job of params on the renderer, which prints pages pages in
    // all, then the progress timer; false when the engine started nothing.
    // content is held from here to the job's end, and over the retries of a
    // printer that could not be reached or was stopped, until releaseContent().
    bool start(const QVariantMap &params, int pages, const std::shared_ptr<void> &content);
    bool isRunning() const { return m_renderer.inJob(); }
    // Tells the engine to stop; the result still comes through ended.
    void cancel();
    void releaseContent() { m_content.reset(); }

    // "oKarun Connection Check" of the next job: on, except for the one job
    // after skipConnectionCheck() (the user's Continue to a stopped printer).
    bool connectionCheck() const { return m_preConnectionCheck; }
    void skipConnectionCheck() { m_preConnectionCheck = false; }
    // The parameters of the last job started.
    const QVariantMap &parameters() const { return m_parameters; }

    PrintEngine &engine() const { return *m_print; }

    // The progress timer's target, once a second while the job runs: after a
    // cancel it does nothing; else it hands the engine's progress to the
    // listener.
    void setProgressTimer();

private:
    void scheduleProgress();
    void finish(int result);
    void stopProgress();

    std::shared_ptr<PrintEngine> m_print;
    DialogRenderer &m_renderer;
    Listener m_listener;
    NotificationCenter::Token m_completeObserver;
    QVariantMap m_parameters;
    std::shared_ptr<void> m_content;
    std::shared_ptr<Timer> m_progressTimer; // on the clock it was scheduled on, which may be gone before us
    int m_pages = 0;
    bool m_printCancel = false;
    bool m_preConnectionCheck = true;
};

} // namespace tw
