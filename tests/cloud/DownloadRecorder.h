#pragma once
// What a download controller told its delegate and its bar, in order, and
// the process's peak memory.
#include "cloud/CloudDownloadController.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace tw::test {

class DownloadRecorder : public QObject, public QMDownloadControllerBaseDelegate {
public:
    QStringList events; // "finish <path>", "failure <domain> <code>"
    QList<float> progress; // told to the delegate
    QList<int> dlTypeAtReport; // the controller's state when finish or failure was told
    std::optional<Error> error;
    // Runs inside each call, after it is recorded (may destroy the controller).
    std::function<void(const QString &event)> onEvent;

    void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &c, const QString &path) override;
    void downloadControllerDownlaodProgress(QMDownloadControllerBase &, float value) override;
    void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &c, const Error &e) override;
};

class BarRecorder : public QObject, public QMDownloadProgressBar {
public:
    QList<float> values;
    int busy = 0;
    void setProgress(float value) override { values << value; }
    void setBusy() override { ++busy; }
};

// The files (hidden ones too) in folder; none when it does not exist.
QStringList filesIn(const QString &folder);
// Peak resident memory of this process (VmHWM), in KiB; resetPeakMemory
// starts a new peak from the present size.
long long peakMemoryKiB();
void resetPeakMemory();
// A file of size bytes of a pattern that repeats only over long stretches,
// written in pieces.
void writePatternFile(const QString &path, qint64 size);
// Whether cmp finds the two files equal.
bool sameBytes(const QString &a, const QString &b);

} // namespace tw::test
