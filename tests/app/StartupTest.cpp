#include <QProcess>
#include <gtest/gtest.h>

// The application starts offscreen, shows its window and quits cleanly when asked.
TEST(Application, StartsAndQuitsCleanly)
{
    QProcess app;
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(TIDEWREN_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray output;
    while (!output.contains("Tidewren started") && app.waitForReadyRead(30000))
        output += app.readAll();
    ASSERT_TRUE(output.contains("Tidewren started")) << output.constData();
    ASSERT_EQ(app.state(), QProcess::Running) << output.constData();
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAll().constData();
}
