// printjob: drives the engine from the command line.
#include "Discover.h"
#include "Query.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.value(0) == QLatin1StringView("--query"))
        return tw::runQuery(arguments, out, err);
    if (arguments.value(0) == QLatin1StringView("--discover"))
        return tw::runDiscover(arguments, out, err);
    err << "usage: printjob --query ADDRESS [--snmp-port P]\n"
           "       printjob --discover [SECONDS]\n";
    return 2;
}
