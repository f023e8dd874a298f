#pragma once
// A download the test drives as a server would: its bar moves, its file
// lands whole under a name, or it fails; cancels are counted.
#include "webdav/QMDownloadControllerBase.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tw::test {

class ScriptedDownload : public QMDownloadControllerBase {
public:
    void moveTo(float progress) { showProgress(progress); }
    void finishWith(const QString &name, const QByteArray &bytes)
    {
        const QString path = freshDownloadPath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        setContentPath(path);
        reportFinish();
    }
    void failWith(const Error &error) { reportFailure(error); }
    void cancel() override { ++cancels; }
    int cancels = 0;
};

} // namespace tw::test
