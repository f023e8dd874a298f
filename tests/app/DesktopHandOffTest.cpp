// The desktop entry is valid, and the desktop's own opener (xdg-open, with
// the entry registered in a private XDG_DATA_HOME) hands okarun: URLs and
// pictures to the Tidewren that already runs.
#include "support/AppProcess.h"
#include "support/SessionBus.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::AppProcess;
using tw::test::SessionBusPeer;

namespace {

QString desktopEntry() { return test::sourceDir() + QStringLiteral("/resources/tidewren.desktop"); }

} // namespace

TEST(DesktopEntry, Validates)
{
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validate.isEmpty()) << "desktop-file-validate (desktop-file-utils) is missing";
    QByteArray output;
    EXPECT_EQ(test::run(validate, {desktopEntry()}, &output), 0) << output.constData();
    EXPECT_FALSE(output.contains("error")) << output.constData();
}

TEST(DesktopEntry, XdgOpenReachesTheRunningInstance)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    ASSERT_FALSE(xdgOpen.isEmpty()) << "xdg-open (xdg-utils) is missing";
    ASSERT_FALSE(xdgMime.isEmpty()) << "xdg-mime (xdg-utils) is missing";

    // The desktop session's bus is the test's own.
    SessionBusPeer bus;
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    QTemporaryDir home, data, config, runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The entry as installed, starting this build's binary.
    QDir(data.path()).mkpath(QStringLiteral("applications"));
    QFile source(desktopEntry());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray entry = source.readAll();
    entry.replace("Exec=tidewren %U", "Exec=" + tw::test::builtProgram(TIDEWREN_BINARY).toUtf8() + " %U");
    QFile installed(data.filePath(QStringLiteral("applications/tidewren.desktop")));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write(entry);
    installed.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIDEWREN_HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // xdg-open opens files only "with a display": a Wayland name that nothing
    // serves. No X display: with one (":0" may be another test's Xvfb) D-Bus
    // clients autolaunch a session bus tied to that server, which dies with
    // it and takes the running Tidewren (exit code 1) along.
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), runtime.filePath(QStringLiteral("wayland-none")));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("DESKTOP_SESSION"));
    env.remove(QStringLiteral("BROWSER"));
    const auto runWith = [&env](const QString &program, const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(tw::test::workWaitMs());
        return std::make_pair(p.exitCode(), p.readAll());
    };
    for (const char *type : {"x-scheme-handler/okarun", "image/jpeg"}) {
        const auto [code, out] =
            runWith(xdgMime, {QStringLiteral("default"), QStringLiteral("tidewren.desktop"), QString::fromLatin1(type)});
        ASSERT_EQ(code, 0) << out.constData();
    }

    AppProcess app(tw::test::builtProgram(TIDEWREN_BINARY), {}, env);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForOutput("Tidewren started")) << app.output().constData();

    // A link's query may carry a token: the log names the link without it.
    const auto [code, out] = runWith(xdgOpen, {QStringLiteral("okarun://127.0.0.1:8631/a.html?token=s3cret")});
    EXPECT_EQ(code, 0) << out.constData();
    EXPECT_TRUE(app.waitForOutput("Tidewren was handed okarun://127.0.0.1:8631/a.html\n")) << app.output().constData();
    EXPECT_FALSE(app.output().contains("s3cret")) << app.output().constData();

    const QString picture = home.filePath(QStringLiteral("Holiday.JPG"));
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    ASSERT_TRUE(img.save(picture, "JPG"));
    const auto [code2, out2] = runWith(xdgOpen, {picture});
    EXPECT_EQ(code2, 0) << out2.constData();
    EXPECT_TRUE(app.waitForOutput("Tidewren was handed file://" + picture.toUtf8())) << app.output().constData();

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << app.output().constData();
    EXPECT_EQ(app.process().exitCode(), 0) << app.output().constData();
}
