// A job that ends while the window is in the background is told by one
// desktop notification with the result's text; in the foreground the print
// dialog says it and no notification goes out. The job is a real engine job
// to a loopback port nobody listens on; dbus-monitor watches a private bus.
#include "engine/job/oKarun.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "printdialog/PrintViewController.h"
#include "shell/RootViewController.h"
#include "shell/TidewrenAppDelegate.h"
#include "stores/TmpFileManager.h"
#include "support/SessionBus.h"
#include "support/TestPorts.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QGuiApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tw;
using tw::test::DBusMonitor;
using tw::test::runEventsUntil;
using tw::test::SessionBusPeer;

namespace {

// One private bus for the process: its D-Bus connection stays with the first bus.
SessionBusPeer &sessionBus()
{
    static SessionBusPeer bus;
    return bus;
}

// The Notify calls seen so far, after a marker signal proves the bus is drained.
QByteArrayList notifies(DBusMonitor &monitor, const QByteArray &marker)
{
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
        QStringLiteral("/org/tidewren/test"), QStringLiteral("org.tidewren.Test"), QString::fromLatin1(marker)));
    EXPECT_TRUE(monitor.waitFor("member=" + marker));
    QByteArrayList out;
    for (const QByteArray &m : monitor.messages())
        if (m.startsWith("method call") && m.contains("member=Notify"))
            out.append(m);
    return out;
}

} // namespace

TEST(BackgroundPrinting, OneNotificationWhenTheWindowIsInactiveNoneWhenActive)
{
    ASSERT_TRUE(sessionBus().started()) << sessionBus().error().toStdString();
    DBusMonitor monitor;
    ASSERT_TRUE(monitor.started());

    const int port = test::closedPort(test::PortRange::Raw);
    ASSERT_GT(port, 0);
    UserDefaults defaults(QDir(test::tidewrenHome()).filePath(QStringLiteral("background.plist")));
    defaults.setObject(QVariantList{QVariantMap{{"Host Name", "gone"},
                                                {"Printer Name", "Model"},
                                                {"Printer Kind ID", 4},
                                                {"Printer IPAddress", "127.0.0.1"},
                                                {"Printer Port", 1},
                                                {"Port9100 Number", port}}},
                       "Printers");
    defaults.setObject("gone", "Default Printer");
    auto dialog = std::make_shared<PrintViewController>(std::make_shared<oKarunPrintEngine>(), &defaults);
    auto root = std::make_shared<RootViewController>(dialog, defaults);
    TidewrenAppDelegate delegate(root, defaults);
    ASSERT_TRUE(delegate.didFinishLaunching());
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString key = root->tmpFile()->addImage(UIImage(photo), UIImage(photo.scaled(78, 58)));
    dialog->setImages({key});
    dialog->setMode(2);
    dialog->reload();
    root->showPrintView();
    ASSERT_TRUE(runEventsUntil([&] { return dialog->isAppeared(); }));
    // The window's activation reaches the delegate first.
    ASSERT_TRUE(runEventsUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    QCoreApplication::processEvents();

    // In the background: one notification, "Open error.".
    delegate.applicationDidEnterBackground();
    ASSERT_TRUE(delegate.isInBackground());
    dialog->printAction();
    ASSERT_TRUE(runEventsUntil([&] { return dialog->shownAlert() != PrintAlert::None; }));
    QCoreApplication::processEvents(); // the delegate's part of the job's end
    EXPECT_TRUE(delegate.isInBackground());
    EXPECT_FALSE(delegate.isPrinting());
    ASSERT_TRUE(monitor.waitFor("member=Notify"));
    QByteArrayList calls = notifies(monitor, "MarkerOne");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls.first().contains("string \"Open error.\"")) << calls.first().toStdString();

    // In the foreground: the dialog's alert, no notification.
    dialog->alertView()->buttonAtIndex(0)->click();
    ASSERT_TRUE(runEventsUntil([&] { return AlertView::visibleAlerts().isEmpty() && dialog->printingView()->isHidden(); }));
    delegate.applicationWillEnterForeground();
    dialog->printAction();
    ASSERT_TRUE(runEventsUntil([&] { return dialog->shownAlert() != PrintAlert::None; }));
    ASSERT_TRUE(runEventsUntil([&] { return !delegate.isPrinting(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(notifies(monitor, "MarkerTwo").size(), 1);
    for (AlertView *a : AlertView::visibleAlerts())
        a->dismissWithClickedButtonIndex(0, false);
}

namespace {

// An engine whose job runs until the test ends it.
class HeldEngine : public PrintEngine {
public:
    bool doPrint(QVariantMap, oKarunDraw *, DrawCallback) override { return true; }
    float pageProgress() const override { return 0.5f; }
    int printPageNumber() const override { return 1; }
    float jobProgress() const override { return 0.5f; }
    void printCancel() override { cancelled = true; }
    bool canPrintKind(int, bool) const override { return true; }
    const void *sender() const override { return this; }
    bool cancelled = false;
};

} // namespace

// A job held running in the print dialog of a launched application, and
// the frame whose closing asks about it.
struct ClosingMidJob {
    ClosingMidJob()
    {
        defaults.setObject(QVariantList{QVariantMap{{"Host Name", "held"},
                                                    {"Printer Name", "Model"},
                                                    {"Printer Kind ID", 4},
                                                    {"Printer IPAddress", "127.0.0.1"},
                                                    {"Printer Port", 1}}},
                           "Printers");
        defaults.setObject("held", "Default Printer");
    }
    ~ClosingMidJob()
    {
        for (AlertView *a : AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
    }
    void startJob()
    {
        ASSERT_TRUE(delegate.didFinishLaunching());
        delegate.watchWindowFrame(&frame);
        frame.show();
        const QString key = root->tmpFile()->addImage(UIImage(QImage(40, 30, QImage::Format_RGB32)), UIImage());
        dialog->setImages({key});
        dialog->setMode(2);
        dialog->reload();
        root->showPrintView();
        ASSERT_TRUE(runEventsUntil([&] { return dialog->isAppeared(); }));
        dialog->printAction();
        ASSERT_TRUE(delegate.isPrinting());
    }
    // Closing asks first; the window stays.
    AlertView *closeWindow()
    {
        EXPECT_FALSE(frame.close());
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        if (alerts.size() != 1)
            return nullptr;
        EXPECT_EQ(alerts.first()->title(), QStringLiteral("A job is printing."));
        return alerts.first();
    }

    UserDefaults defaults{QDir(test::tidewrenHome()).filePath(QStringLiteral("closing.plist"))};
    std::shared_ptr<HeldEngine> engine = std::make_shared<HeldEngine>();
    std::shared_ptr<PrintViewController> dialog = std::make_shared<PrintViewController>(engine, &defaults);
    std::shared_ptr<RootViewController> root = std::make_shared<RootViewController>(dialog, defaults);
    TidewrenAppDelegate delegate{root, defaults};
    QWidget frame;
};

// Cancelling the job the question asks about asks the program to end: the
// window goes, the job is cancelled, and the job's end leaves the program's
// event loop, with no notification of it.
TEST(BackgroundPrinting, ClosingTheWindowMidJobAndCancellingEndsTheProgramWithTheJob)
{
    ClosingMidJob f;
    ASSERT_NO_FATAL_FAILURE(f.startJob());
    AlertView *ask = f.closeWindow();
    ASSERT_NE(ask, nullptr);
    ask->buttonAtIndex(0)->click();
    EXPECT_TRUE(f.engine->cancelled);
    EXPECT_FALSE(f.frame.isVisible());
    QEventLoop program;
    QTimer::singleShot(0, [&] { NotificationCenter::defaultCenter().post(oKarunCompleteNotification, f.engine->sender(), -1); });
    QTimer::singleShot(TidewrenAppDelegate::kEndingGraceMs / 2, &program, [&] { program.exit(1); });
    EXPECT_EQ(program.exec(), 0) << "the program went on after the job";
}

// Escape backs out of closing, never into the destructive "Cancel printing":
// the window stays and the job goes on. Return takes "Keep printing".
TEST(BackgroundPrinting, EscapeOnTheClosingQuestionKeepsTheWindowAndTheJob)
{
    ClosingMidJob f;
    ASSERT_NO_FATAL_FAILURE(f.startJob());
    QWindow *window = Window::keyWindow()->windowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(f.closeWindow(), nullptr);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_FALSE(f.engine->cancelled);
    EXPECT_TRUE(f.frame.isVisible());
    EXPECT_TRUE(f.delegate.isPrinting());
    EXPECT_FALSE(f.delegate.isInBackground());

    ASSERT_NE(f.closeWindow(), nullptr);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(f.engine->cancelled);
    EXPECT_FALSE(f.frame.isVisible());
    EXPECT_TRUE(f.delegate.isInBackground());
}

// A question still up when the job ends no longer applies: it goes, and
// the window stays with the dialog's result.
TEST(BackgroundPrinting, TheClosingQuestionGoesWhenTheJobEnds)
{
    ClosingMidJob f;
    ASSERT_NO_FATAL_FAILURE(f.startJob());
    ASSERT_NE(f.closeWindow(), nullptr);
    NotificationCenter::defaultCenter().post(oKarunCompleteNotification, f.engine->sender(), -3);
    ASSERT_TRUE(runEventsUntil([] {
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        return std::none_of(alerts.begin(), alerts.end(),
                            [](AlertView *a) { return a->title() == QStringLiteral("A job is printing."); });
    }));
    EXPECT_TRUE(f.frame.isVisible());
    EXPECT_FALSE(f.delegate.isPrinting());
    EXPECT_EQ(f.dialog->shownAlert(), PrintAlert::CommunicationError);
}
