#pragma once
// The overlay that covers the print dialog while a job runs: the job's
// status, its pages begun of all, the page's and the band's progress, a
// turning wheel and Cancel. While content is prepared it shows only a
// message and the wheel.
#include "platform/ui/View.h"
#include "printdialog/PrintJobRun.h"

#include <functional>

namespace tw {

class ActivityIndicatorView;
class Button;
class Label;
class ProgressView;

class PrintingOverlay : public View {
public:
    // cancel: the Cancel button's action.
    explicit PrintingOverlay(std::function<void()> cancel);

    // Covers a dialog of that size; the job's parts sit in its middle.
    void place(CGSize size);
    // Shown over frame at the start of a job.
    void showJob(CGRect frame);
    // Shown over frame with message and the wheel only.
    void showBusy(CGRect frame, const QString &message);
    void hideOverlay();
    void showProgress(const PrintJobProgress &progress);
    // After Cancel: the job goes on until the engine stops it.
    void showCancelling();

    Label *status() const { return m_printStatus; }
    Label *pageNumber() const { return m_pageNumber; }
    Button *cancelButton() const { return m_cancelButton; }

private:
    void spin(bool on);

    Label *m_printStatus = nullptr;
    Label *m_pageNumber = nullptr;
    ProgressView *m_pageProgressView = nullptr;
    ProgressView *m_progressView = nullptr;
    ActivityIndicatorView *m_activityView = nullptr;
    Button *m_cancelButton = nullptr;
};

} // namespace tw
