// The program's window on a bare X server (Xvfb, no window manager): it
// takes the keyboard when first shown, so that Tab reaches a control before
// any click; it shows no phone's status bar across its top; and a quit
// during a long contacts import ends the program at once, keeping the
// cards written so far.
#include "platform/ui/NavigationController.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::AppProcess;
using tw::test::Peer;
using tw::test::workWaitMs;

namespace {

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIDEWREN_HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("HOME"), home.path());
    }
    // The program on a screen of its own, once it has drawn.
    std::unique_ptr<AppProcess> startOnXvfb(const QStringList &args)
    {
        xvfb = std::make_unique<Peer>(QStringLiteral("xvfb.sh"), QStringList{QStringLiteral("1366x768")});
        if (!xvfb->started())
            return nullptr;
        env.insert(QStringLiteral("DISPLAY"), xvfb->value(QStringLiteral("DISPLAY")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        auto app = std::make_unique<AppProcess>(tw::test::builtProgram(TIDEWREN_BINARY), args, env);
        if (!app->started() || !app->waitForOutput("drew its first frame", workWaitMs()))
            return nullptr;
        return app;
    }
    QByteArray onDisplay(const QString &program, const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(workWaitMs());
        return p.readAllStandardOutput().trimmed();
    }
    QImage screen() const
    {
        return QImage::fromData(onDisplay(QStringLiteral("import"), {"-window", "root", "png:-"}), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir home, runtime;
    QProcessEnvironment env;
    std::unique_ptr<Peer> xvfb;
};

// Pixels of the focus ring's orange in the picture.
int ringPixels(const QImage &picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            count += c.red() > 230 && c.green() > 140 && c.green() < 190 && c.blue() < 40;
        }
    return count;
}

} // namespace

TEST_F(DesktopWindow, TakesTheKeyboardWhenFirstShownAndHasNoStatusBar)
{
    const auto app = startOnXvfb({QStringLiteral("--idiom"), QStringLiteral("pad")});
    ASSERT_TRUE(app) << "tidewren did not draw on Xvfb";
    const QString window =
        QString::fromUtf8(onDisplay(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^Tidewren$"}))
            .section(u'\n', 0, 0);
    ASSERT_FALSE(window.isEmpty());

    // No strip across the top: the home view's own ground reaches the window's top edge.
    const QImage first = screen();
    ASSERT_FALSE(first.isNull());
    const QString geometry = QString::fromUtf8(onDisplay(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window}));
    const auto field = [&](const char *name) {
        const QRegularExpression line(QStringLiteral("^%1=(\\d+)$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        return line.match(geometry).captured(1).toInt();
    };
    const QRect frame(field("X"), field("Y"), field("WIDTH"), field("HEIGHT"));
    int black = 0;
    for (int x = frame.left() + 200; x < frame.left() + 400; ++x)
        black += first.pixel(x, frame.top() + 10) == qRgb(0, 0, 0);
    EXPECT_LT(black, 100) << "the top of the window is a black strip";

    // Tab at once, with no click: the ring shows on the first control.
    const int before = ringPixels(first);
    onDisplay(QStringLiteral("xdotool"), {"key", "Tab"});
    bool ring = false;
    for (QDeadlineTimer limit(workWaitMs()); !ring && !limit.hasExpired(); QThread::msleep(200))
        ring = ringPixels(screen()) > before + 40;
    EXPECT_TRUE(ring) << "Tab before any click moved no focus";
    app->terminate();
}

// A quit while 100,000 cards go in ends the program at once: the cards
// written stay, the rest are not written.
TEST_F(DesktopWindow, AQuitStopsALongContactsImport)
{
    constexpr int kCards = 100000;
    QByteArray cards;
    for (int i = 0; i < kCards; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person;Number " + QByteArray::number(i) + ";;;\r\nEND:VCARD\r\n";
    QTemporaryDir files;
    QFile vcf(files.filePath(QStringLiteral("many.vcf")));
    ASSERT_TRUE(vcf.open(QIODevice::WriteOnly));
    vcf.write(cards);
    vcf.close();

    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    AppProcess app(tw::test::builtProgram(TIDEWREN_BINARY), {vcf.fileName()}, env);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForOutput("Tidewren started")) << app.output().constData();
    const QDir store(home.filePath(QStringLiteral("Library/AddressBook")));
    bool writing = false;
    for (QDeadlineTimer limit(workWaitMs()); !writing && !limit.hasExpired(); QThread::msleep(50))
        writing = !store.entryList(QDir::Files).isEmpty();
    ASSERT_TRUE(writing) << app.output().constData();

    ASSERT_TRUE(app.terminate(workWaitMs())) << "the quit waited for the import";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0) << app.output().constData();
    const qsizetype kept = store.entryList(QDir::Files).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kCards);
}
