/*
 * Runs the built program as a child process and judges it from outside, by its output, process
 * state and exit code.
 */
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

using tw::test::AppProcess;

// The application starts offscreen, shows its window and quits cleanly when asked.
TEST(Application, StartsAndQuitsCleanly)
{
    AppProcess app(tw::test::builtProgram(TIDEWREN_BINARY));
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForOutput("Tidewren started")) << app.output().constData();
    // Catches a program that prints its start line and then exits at once.
    ASSERT_EQ(app.process().state(), QProcess::Running) << app.output().constData();
    ASSERT_TRUE(app.terminate());
    // The exit code below means something only after a normal exit, not a crash.
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0) << app.output().constData();
}

// The idiom is phone or pad; anything else is refused before a window opens.
TEST(Application, StartsAsAPhoneAndRefusesAnUnknownIdiom)
{
    AppProcess phone(tw::test::builtProgram(TIDEWREN_BINARY), {QStringLiteral("--idiom"), QStringLiteral("phone")});
    ASSERT_TRUE(phone.started());
    EXPECT_TRUE(phone.waitForOutput("Tidewren started")) << phone.output().constData();
    ASSERT_TRUE(phone.terminate());
    EXPECT_EQ(phone.process().exitCode(), 0);

    QProcess tablet;
    // readAll reads standard output, so merging lets the check below find the message even if it
    // goes to standard error.
    tablet.setProcessChannelMode(QProcess::MergedChannels);
    tablet.start(tw::test::builtProgram(TIDEWREN_BINARY), {QStringLiteral("--idiom"), QStringLiteral("tablet")});
    // Also false if the program never started.
    ASSERT_TRUE(tablet.waitForFinished(tw::test::workWaitMs()));
    EXPECT_EQ(tablet.exitCode(), 2);
    EXPECT_TRUE(tablet.readAll().contains("phone or pad"));
}
