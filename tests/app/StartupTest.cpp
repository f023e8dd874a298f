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

// The idiom is phone or pad; anything else is refused before a window opens.
TEST(Application, StartsAsAPhoneAndRefusesAnUnknownIdiom)
{
    QProcess phone;
    phone.setProcessChannelMode(QProcess::MergedChannels);
    phone.start(QStringLiteral(TIDEWREN_BINARY), {QStringLiteral("--idiom"), QStringLiteral("phone")});
    ASSERT_TRUE(phone.waitForStarted(10000));
    QByteArray output;
    while (!output.contains("Tidewren started") && phone.waitForReadyRead(30000))
        output += phone.readAll();
    EXPECT_TRUE(output.contains("Tidewren started")) << output.constData();
    phone.terminate();
    ASSERT_TRUE(phone.waitForFinished(10000));
    EXPECT_EQ(phone.exitCode(), 0);

    QProcess tablet;
    tablet.setProcessChannelMode(QProcess::MergedChannels);
    tablet.start(QStringLiteral(TIDEWREN_BINARY), {QStringLiteral("--idiom"), QStringLiteral("tablet")});
    ASSERT_TRUE(tablet.waitForFinished(10000));
    EXPECT_EQ(tablet.exitCode(), 2);
    EXPECT_TRUE(tablet.readAll().contains("phone or pad"));
}
