// printjob: drives the engine from the command line. Web pages, documents
// and mails go to printjob-capture beside it, which loads the web engine;
// every other job starts without it.
#include "Discover.h"
#include "PrintJob.h"
#include "Query.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Runs printjob-capture from this program's folder in its place, with the
// same arguments; answers only when it cannot.
int handToCapture(char **argv)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
    path = path.substr(0, path.rfind('/') + 1) + "printjob-capture";
    argv[0] = path.data();
    execv(path.c_str(), argv);
    QTextStream(stderr) << "printjob: cannot start " << QString::fromStdString(path) << ": " << std::strerror(errno)
                        << "\n";
    return 2;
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
        if (tw::needsCapture(printArguments))
            return handToCapture(argv);
        // Pages are drawn with fonts, which need a GUI application; no screen is used.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return tw::runPrintJob(app.arguments().mid(1), out, err);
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
