// printjob-capture: printjob for the contents that a web view captures (web
// pages, documents, mails and their attachments). printjob hands such jobs
// here, so that only they load the web engine.
#include "JobEnding.h"
#include "MailPages.h"
#include "PrintJob.h"
#include "WebPages.h"
#include "platform/core/WebEngineSwitches.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    tw::fitAllocatorToLimits();
    // A signal cancels the job as it cancels printjob's own (JobEnding.h).
    tw::handleEndingSignals();
    // Web pages are captured in a web view, which needs a widget
    // application; no screen is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (!tw::isPrintJob(arguments)) {
        err << "usage: printjob-capture --address A ... (as printjob)\n";
        return 2;
    }
    // The web engine would end the process with a line of its own, before
    // any connection: say why in printjob's words instead.
    if (const QString refusal = tw::webEngineRefusal(); !refusal.isEmpty()) {
        err << "printjob: " << refusal << "\n";
        return 2;
    }
    const int status = tw::runPrintJob(arguments, out, err, [](const tw::CaptureRequest &request) {
        return request.mail ? std::unique_ptr<tw::CapturedPages>(std::make_unique<tw::MailJobPages>(request))
                            : std::unique_ptr<tw::CapturedPages>(std::make_unique<tw::WebJobPages>(request));
    });
    if (const int signal = tw::endingSignal()) {
        out.flush();
        err.flush();
        tw::endBySignal(signal);
    }
    return status;
}
