// A program ends cleanly after its network threads used TLS, while they are
// still ending: the TLS library's state of each thread is freed once, by the
// thread, never also by the program's exit, which could free it under a
// thread still ending and have the thread free it again.
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw::test;

TEST(NetworkExit, TheExitLeavesEachThreadsTlsStateToTheThread)
{
    QTemporaryDir site;
    writeFile(site.filePath(QStringLiteral("page.txt")), "served");
    Peer server(QStringLiteral("http-files.sh"), {site.path(), QStringLiteral("--tls")});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString url = QStringLiteral("https://127.0.0.1:%1/page.txt").arg(server.lines().value(0));
    QByteArray output;
    const int code =
        run(tw::test::builtProgram(NETWORK_EXIT_PROBE), {url, server.lines().value(2), QStringLiteral("4")}, &output);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("answered 5 of 5")) << output.toStdString();
    EXPECT_FALSE(output.contains("TLS state freed at exit")) << output.toStdString();
}
