#pragma once
// printjob --address A ...: prints image files (one a page, fitted to the
// content rectangle) or a built-in test pattern through the engine, shows
// the page and band progress while the job runs, and answers the job's
// result code as the exit status.
#include <QStringList>
#include <QTextStream>

namespace tw {

// Whether the arguments ask for a print job.
bool isPrintJob(const QStringList &arguments);
// Whether the arguments make a well-formed job (files are not read yet);
// when not, the usage goes to err.
bool checkPrintJobArguments(const QStringList &arguments, QTextStream &err);
// Answers the job's result code (0 done, -1 cancelled, -2 unreachable, -3
// communication failure, ...), or 2 for bad arguments.
int runPrintJob(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace tw
