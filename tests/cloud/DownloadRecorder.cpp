/*
 * Keeps what a download controller tells its delegate in lists that a test can compare, and
 * supplies file and memory helpers for download tests. Finish and failure share one event list, so
 * their order is kept. Each callback records first and runs the test's hook last.
 */
#include "DownloadRecorder.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tw::test {

void DownloadRecorder::downloadControllerDonwloadDidFinish(QMDownloadControllerBase &c, const QString &path)
{
    // Read before the hook runs, since the hook may destroy the controller. The cast is unchecked:
    // c must be a CloudDownloadController.
    dlTypeAtReport << static_cast<CloudDownloadController &>(c).dlType();
    events << QStringLiteral("finish ") + path;
    if (onEvent)
        onEvent(events.last());
}

void DownloadRecorder::downloadControllerDownlaodProgress(QMDownloadControllerBase &, float value)
{
    progress << value;
    if (onEvent)
        onEvent(QStringLiteral("progress"));
}

void DownloadRecorder::downloadControllerDownloadFaildWithError(QMDownloadControllerBase &c, const Error &e)
{
    dlTypeAtReport << static_cast<CloudDownloadController &>(c).dlType();
    error = e;
    events << QStringLiteral("failure %1 %2").arg(e.domain).arg(e.code);
    if (onEvent)
        onEvent(events.last());
}

QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

long long peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmHWM:    5124 kB" this drops the six-character label, trims, and takes "5124".
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void writePatternFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The last piece is cut to fit: 1.5 MiB is written as 1 MiB and then 512 KiB.
    for (qint64 done = 0; done < size; done += block.size()) {
        for (qsizetype i = 0; i < block.size(); ++i) {
            const qint64 at = done + i;
            // The first term alone repeats every 256 bytes; the second shifts the pattern by one
            // every 977.
            block[i] = char((at * 131 + at / 977) & 0xFF);
        }
        file.write(block.constData(), std::min<qint64>(block.size(), size - done));
    }
}

bool sameBytes(const QString &a, const QString &b) { return run(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0; }

} // namespace tw::test
