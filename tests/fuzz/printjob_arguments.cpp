// printjob's command line: the input split at NUL bytes into arguments (as
// UTF-8, the way the tool receives them), checked without reading files or
// starting a job. Numbers out of range, options missing their value and any
// order of options end in the usage, never past the end of the list.
#include "FuzzSupport.h"
#include "PrintJob.h"

#include <QStringList>
#include <QTextStream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments;
    for (const QByteArray &part : tw::fuzz::bytes(data, size).split('\0'))
        arguments << QString::fromUtf8(part);
    QString usage;
    QTextStream err(&usage);
    const bool accepted = tw::checkPrintJobArguments(arguments, err);
    err.flush();
    tw::fuzz::check(accepted == usage.isEmpty());
    return 0;
}
