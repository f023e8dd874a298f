// The program's own command line: --help and --version answer without a
// display, an unknown option is refused with a usage line, and an option is
// never handed to the Tidewren that already runs; what follows "--" is.
#include "support/AppProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tw::test::AppProcess;

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

// The program with no display of any kind: Qt would end it at its first window.
QProcessEnvironment withoutDisplay(const QString &home, const QString &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("TIDEWREN_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

Outcome run(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tw::test::builtProgram(TIDEWREN_BINARY), args);
    Outcome r;
    if (!p.waitForFinished(tw::test::workWaitMs()))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = withoutDisplay(home.path(), runtime.path());
    }
    QTemporaryDir home, runtime;
    QProcessEnvironment env;
};

} // namespace

TEST_F(CommandLine, HelpAndVersionAnswerWithoutADisplay)
{
    const Outcome help = run({QStringLiteral("--help")}, env);
    EXPECT_EQ(help.exitCode, 0) << help.err.constData();
    EXPECT_TRUE(help.out.startsWith("usage: tidewren [--idiom phone|pad]")) << help.out.constData();
    EXPECT_TRUE(help.out.contains("--version")) << help.out.constData();

    const Outcome version = run({QStringLiteral("--idiom"), QStringLiteral("phone"), QStringLiteral("--version")}, env);
    EXPECT_EQ(version.exitCode, 0) << version.err.constData();
    EXPECT_EQ(version.out, QByteArray("Tidewren " TW_VERSION "\n"));
}

TEST_F(CommandLine, RefusesWhatItDoesNotKnow)
{
    struct Case {
        QStringList args;
        const char *says;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"file.pdf", "-x"}, "unknown option \"-x\""},
        {{"--help", "--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"--idiom", "tablet"}, "phone or pad"},
        {{"--idiom"}, "phone or pad"},
        {{"-platform"}, "-platform takes a value"},
    };
    for (const Case &c : cases) {
        const Outcome refused = run(c.args, env);
        const std::string args = c.args.join(u' ').toStdString();
        EXPECT_EQ(refused.exitCode, 2) << args << ": " << refused.err.constData();
        EXPECT_TRUE(refused.err.contains(c.says)) << args << ": " << refused.err.constData();
        EXPECT_TRUE(refused.err.contains("usage: tidewren")) << args << ": " << refused.err.constData();
        EXPECT_TRUE(refused.out.isEmpty()) << args;
    }
}

// The refusal is written to standard error as it stands, whatever the
// logging rules and message pattern say.
TEST_F(CommandLine, NoLoggingRuleSilencesARefusal)
{
    for (const char *rules : {"tw.app.critical=false", "*=false"}) {
        SCOPED_TRACE(rules);
        QProcessEnvironment quiet = env;
        quiet.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(rules));
        quiet.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("[%{category}] %{message}"));
        const Outcome refused = run({QStringLiteral("--bogus")}, quiet);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.startsWith("tidewren: unknown option \"--bogus\"\nusage: tidewren")) << refused.err.constData();
        EXPECT_TRUE(refused.out.isEmpty());
    }
}

// With Tidewren running, options print or are refused here; only a URL
// reaches the running one, also one that looks like an option after "--".
TEST_F(CommandLine, OptionsNeverReachTheRunningInstance)
{
    QProcessEnvironment offscreen = env;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    AppProcess running(tw::test::builtProgram(TIDEWREN_BINARY), {}, offscreen);
    ASSERT_TRUE(running.started());
    ASSERT_TRUE(running.waitForOutput("Tidewren started")) << running.output().constData();

    EXPECT_EQ(run({QStringLiteral("--version")}, env).exitCode, 0);
    EXPECT_EQ(run({QStringLiteral("--help")}, env).exitCode, 0);
    EXPECT_EQ(run({QStringLiteral("--bogus")}, env).exitCode, 2);
    const Outcome handed = run({QStringLiteral("--"), QStringLiteral("-odd.pdf")}, offscreen);
    ASSERT_EQ(handed.exitCode, 0) << handed.err.constData();

    // The running one takes its hand-offs in order: the last is the first it names.
    ASSERT_TRUE(running.waitForOutput("Tidewren was handed")) << running.output().constData();
    ASSERT_TRUE(running.waitForOutput("-odd.pdf")) << running.output().constData();
    EXPECT_EQ(running.output().count("Tidewren was handed"), 1) << running.output().constData();
    EXPECT_TRUE(running.output().contains(QDir(QDir::currentPath()).filePath(QStringLiteral("-odd.pdf")).toUtf8()))
        << running.output().constData();
    EXPECT_FALSE(running.output().contains("--bogus")) << running.output().constData();
    ASSERT_TRUE(running.terminate());
}
