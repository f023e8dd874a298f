#include "shell/TidewrenAppDelegate.h"

#include "cloud/DropboxManager.h"
#include "dropbox/DBSession.h"
#include "engine/job/oKarun.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/desktop/LocalNotification.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "printdialog/PrintViewController.h"
#include "shell/FileDrop.h"
#include "shell/RootViewController.h"
#include "shell/ShellKeys.h"
#include "shell/SplashViewController.h"
#include "shell/StartUp.h"
#include "shell/TidewrenNavigationController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWidget>

namespace tw {

namespace {
constexpr int kCloseWhilePrintingAlert = 29;
}

TidewrenAppDelegate::TidewrenAppDelegate(std::shared_ptr<RootViewController> root, UserDefaults &defaults)
    : m_defaults(defaults), m_rootView(std::move(root))
{
}

TidewrenAppDelegate::~TidewrenAppDelegate()
{
    m_observers.clear();
    if (m_window && !m_window->parentWidget()) // a desktop frame owns the window it shows
        delete m_window.data();
}

bool TidewrenAppDelegate::didFinishLaunching(const QStringList &urls, const std::function<void(Window *)> &host)
{
    setDefault(m_defaults, isLegacy(Device::machine()));
    if (!m_rootView)
        m_rootView = std::make_shared<RootViewController>(nullptr, m_defaults);
    m_navigationController = std::make_shared<TidewrenNavigationController>(m_rootView);
    m_window = new Window;
    m_window->setWindowTitle(localizedString(QStringLiteral("AppName")));
    m_window->setRootViewController(m_navigationController);
    acceptFileDrops(m_window, m_rootView.get());
    if (host)
        host(m_window);
    m_window->makeKeyAndVisible();
    m_rootView->applicationLaunched();
    if (!Device::isPad()) {
        m_splash = std::make_shared<SplashViewController>();
        m_splash->setDataWindow(m_window, QStringLiteral("icon_200.png"), localizedString(QStringLiteral("AppName")), this,
                                false);
    }

    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(TidewrenPrintStartNotification, [this](const Notification &) { printStart(); }));
    m_observers.push_back(
        center.addObserver(oKarunCompleteNotification, [this](const Notification &n) { printComplete(n.object.toInt()); }));
    DBSession::setURLOpener([](const QUrl &url) { Application::sharedApplication().openURL(url); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &TidewrenAppDelegate::applicationStateChanged);
    for (const QString &url : urls)
        handleOpenURL(url);
    return true;
}

void TidewrenAppDelegate::applicationStateChanged(Qt::ApplicationState state)
{
    const bool background = state != Qt::ApplicationActive;
    if (background == m_background)
        return;
    if (background)
        applicationDidEnterBackground();
    else
        applicationWillEnterForeground();
}

void TidewrenAppDelegate::applicationDidEnterBackground()
{
    m_background = true;
    m_rootView->didEnterBackground();
}

void TidewrenAppDelegate::applicationWillEnterForeground() { m_background = false; }

void TidewrenAppDelegate::applicationWillTerminate() { m_rootView->applicationTerminate(); }

bool TidewrenAppDelegate::handleOpenURL(const QString &url)
{
    const std::shared_ptr<DBSession> session = DBSession::sharedSession();
    if (session && session->handleOpenURL(url)) {
        if (session->isLinked())
            NotificationCenter::defaultCenter().post(DropboxManagerAuthDidFinishedNotification);
        return true;
    }
    NotificationCenter::defaultCenter().post(TidewrenLaunchingWithOptionsNotification, nullptr, url);
    return true;
}

void TidewrenAppDelegate::releaseSplashView() { m_splash.reset(); }

void TidewrenAppDelegate::printStart() { m_printing = true; }

void TidewrenAppDelegate::printComplete(int result)
{
    m_printing = false;
    dispatchToMain(this, [this, result] { jobEnded(result); });
}

void TidewrenAppDelegate::jobEnded(int result)
{
    // In the window the print dialog reports the result itself.
    if (m_background)
        presentLocalNotificationNow({localizedString(printResultMessageKey(result)), QStringLiteral("alarmsound.caf")});
    if (m_quitAfterJob)
        QCoreApplication::quit();
}

void TidewrenAppDelegate::watchWindowFrame(QWidget *frame)
{
    m_frame = frame;
    frame->installEventFilter(this);
}

bool TidewrenAppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frame && event->type() == QEvent::Close && m_printing) {
        event->ignore();
        auto *alert =
            new AlertView(localizedString(QStringLiteral("A job is printing.")),
                          localizedString(QStringLiteral("Cancel it, or let it finish and quit then?")), this,
                          localizedString(QStringLiteral("Cancel printing")), {localizedString(QStringLiteral("Keep printing"))});
        alert->setTag(kCloseWhilePrintingAlert);
        // Escape backs out of closing: the window stays and the job goes on.
        alert->setEscapeButtonIndex(AlertView::kNoButton);
        alert->show();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TidewrenAppDelegate::clickedButtonAtIndex(AlertView *alert, int index)
{
    if (alert->tag() != kCloseWhilePrintingAlert)
        return;
    if (!m_printing) { // the job ended while the question was up
        QCoreApplication::quit();
        return;
    }
    m_quitAfterJob = true;
    m_background = true;
    if (m_frame)
        m_frame->hide();
    if (index == 0)
        m_rootView->printViewController()->doPrintCancel();
}

} // namespace tw
