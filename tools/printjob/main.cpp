// printjob: drives the engine from the command line. Web pages, documents
// and mails go to printjob-capture, a private file of this program, which
// loads the web engine (this process waits for it and clears its temporary
// files); every other job starts without it.
#include "Discover.h"
#include "JobEnding.h"
#include "PrintJob.h"
#include "Query.h"
#include "engine/job/PrintResult.h"
#include "platform/core/Plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t s_capture = 0;

void forwardToCapture(int signal)
{
    if (s_capture > 0)
        kill(s_capture, signal);
}

// Runs printjob-capture (found as platform/core/Plugin.h says) with the same
// arguments and answers its exit status. Its temporary files (its home, the web
// engine's) go in a folder of this run, removed when it ends however it
// ends: the web engine may end the process without unwinding (a helper it
// cannot start), and a capture still cancelling when this process was
// killed may write there until it ends, which the reaper waits for. A
// capture ended by a signal ends this process alike; a signal to end this
// one goes on to the capture, which ends when this process does.
int runCapture(char **argv)
{
    const QString capture = tw::privateFilePath(QStringLiteral("printjob-capture"));
    std::string path = QFile::encodeName(capture.isEmpty() ? QStringLiteral("printjob-capture") : capture).toStdString();
    argv[0] = path.data();
    QTextStream err(stderr);
    QTemporaryDir temporary(QDir::temp().filePath(QStringLiteral("printjob-web-XXXXXX")));
    if (!temporary.isValid()) {
        err << "printjob: cannot make a temporary folder in " << QDir::tempPath() << "\n";
        return 2;
    }
    tw::reaperRemoves(temporary.path());
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const pid_t parent = getpid();
    s_capture = fork();
    if (s_capture == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(2);
        // An ending signal that this process was started ignoring (as a
        // shell's "&" starts it) ends the capture too, as it ends every job.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal, SIG_DFL);
        tw::reaperWaitsForExec();
        execv(path.c_str(), argv);
        dprintf(STDERR_FILENO, "printjob: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
        _exit(2);
    }
    if (s_capture < 0) {
        err << "printjob: cannot start " << QString::fromStdString(path) << ": " << std::strerror(errno) << "\n";
        return 2;
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signal, forwardToCapture);
    int status = 0;
    while (waitpid(s_capture, &status, 0) < 0 && errno == EINTR) {}
    temporary.remove();
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// Ends the process once the job is done, the application left standing:
// tearing it down would have Qt's font database load the whole font
// configuration only to free it, several milliseconds that a job drawing no
// text never needed. The job has closed its files and ended its threads;
// what the streams hold is written first.
[[noreturn]] void endWithoutTeardown(int status, QTextStream &out, QTextStream &err)
{
    out.flush();
    err.flush();
    std::exit(status);
}

// Qt makes a runtime folder as the application starts: where
// XDG_RUNTIME_DIR names none, runtime-USER in the temporary folder, which
// would outlive the run. The run has one of its own instead, which goes
// with the run (the reaper removes it however the run ends).
std::optional<QTemporaryDir> runtimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return std::nullopt;
    std::optional<QTemporaryDir> folder(std::in_place, QDir::temp().filePath(QStringLiteral("runtime-printjob-XXXXXX")));
    if (!folder->isValid())
        return std::nullopt;
    tw::reaperRemoves(folder->path());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
    return folder;
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList printArguments;
    for (int i = 1; i < argc; ++i)
        printArguments << QString::fromLocal8Bit(argv[i]);
    if (tw::isPrintJob(printArguments)) {
        tw::fitAllocatorToLimits();
        tw::startReaper();
        if (tw::needsCapture(printArguments))
            return tw::checkCaptureMemory(printArguments, err) ? runCapture(argv) : 256 + tw::PrintResult::OutOfMemory;
        tw::handleEndingSignals();
        // Pages are drawn with fonts, which need a GUI application; no screen is used.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        std::optional<QTemporaryDir> runtime = runtimeFolder();
        QGuiApplication app(argc, argv);
        const int status = tw::runPrintJob(app.arguments().mid(1), out, err);
        if (runtime)
            runtime->remove();
        if (const int signal = tw::endingSignal()) {
            out.flush();
            err.flush();
            tw::endBySignal(signal);
        }
        endWithoutTeardown(status, out, err);
    }
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1StringView("--query"))
        return tw::runQuery(arguments, out, err);
    if (arguments.value(0) == QLatin1StringView("--discover"))
        return tw::runDiscover(arguments, out, err);
    err << "usage: printjob --query ADDRESS [--snmp-port P]\n"
           "       printjob --discover [SECONDS]\n"
           "       printjob --address A ... (printjob --address alone for details)\n"
           "       printjob --bonjour NAME ...\n";
    return 2;
}
