// A program ends cleanly after its network threads used TLS, while they are
// still ending: the TLS library's state of each thread is freed once, by the
// thread, never also by the program's exit, which could free it under a
// thread still ending and have the thread free it again. A program whose
// thread waits in a synchronous call to a server that never answers ends
// too: the call fails as the application ends, whichever of the network
// worker and the part that joins the thread ends first.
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

TEST(NetworkExit, ASynchronousCallStillWaitingFailsAsTheApplicationEnds)
{
    for (const QStringList &args : {QStringList(), QStringList{QStringLiteral("--worker-first")}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QByteArray output;
        const int code = run(tw::test::builtProgram(SYNC_CALL_EXIT_PROBE), args, &output);
        EXPECT_EQ(code, 0) << output.toStdString();
        EXPECT_TRUE(output.contains("the server took the call: yes\nthe call failed: The application is ending\njoined"))
            << output.toStdString();
    }
}
