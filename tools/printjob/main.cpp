// printjob: drives the engine from the command line.
#include "Discover.h"
#include "PrintJob.h"
#include "Query.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList printArguments;
    for (int i = 1; i < argc; ++i)
        printArguments << QString::fromLocal8Bit(argv[i]);
    if (tw::isPrintJob(printArguments)) {
        // Pages are drawn with fonts, and web pages captured in a web view, which
        // need a widget application; no screen is used.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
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
