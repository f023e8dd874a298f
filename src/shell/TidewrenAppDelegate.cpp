/*
 * Wires the application together at launch and from then on decides when the process may end.
 * Print notifications drive m_printing, and each completion reaches jobEnded on the main thread,
 * which quits, stays silent or notifies the user. Its choice rests on m_ending, m_background and
 * m_quitAfterJob, which the ending signal, the application's state changes and the answer to the
 * close question set. Unless a home menu was passed to the constructor, didFinishLaunching must
 * come before the calls that use m_rootView.
 */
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
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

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
    // The callbacks capture this, so their tokens are dropped first, while the object is still
    // whole.
    m_observers.clear();
    if (m_window && !m_window->parentWidget()) // a desktop frame owns the window it shows
        delete m_window.data();
}

bool TidewrenAppDelegate::didFinishLaunching(const QStringList &urls, const std::function<void(Window *)> &host)
{
    // Seeded first, so a home menu created just below starts with its defaults filled in.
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
        // m_splash keeps the splash alive until it calls releaseSplashView() on this, the owner
        // passed here.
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
    // Handled last, when the home menu, the job observers and the URL opener are all in place.
    for (const QString &url : urls)
        handleOpenURL(url);
    return true;
}

void TidewrenAppDelegate::applicationStateChanged(Qt::ApplicationState state)
{
    // Inactive, hidden and suspended all count as background, so losing focus is enough. A change
    // from one of these to another returns below and does not call didEnterBackground() twice.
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

void TidewrenAppDelegate::applicationWillTerminate()
{
    // The home menu ends before the defaults are synchronised, so any setting it writes on the way
    // out is part of the save.
    m_rootView->applicationTerminate();
    m_defaults.synchronize();
}

void TidewrenAppDelegate::endingSignal(std::function<void()> endAtOnce)
{
    // Cancelling from the close question sets m_ending too, so even the first signal after that
    // ends the process at once.
    if (m_ending) {
        endAtOnce();
        return;
    }
    if (m_closeQuestion)
        m_closeQuestion->dismissWithClickedButtonIndex(AlertView::kNoButton, false);
    endWithJob(std::move(endAtOnce));
}

void TidewrenAppDelegate::endWithJob(std::function<void()> endAtOnce)
{
    // Set before the cancel, so that when the job's completion arrives jobEnded exits and reports
    // nothing.
    m_ending = true;
    if (!m_printing) {
        QCoreApplication::exit(0);
        return;
    }
    // The job's end (jobEnded) ends the program.
    m_rootView->printViewController()->doPrintCancel();
    // The fallback if no completion arrives in time. With this as the timer's context object, the
    // call is dropped if the delegate is destroyed first.
    QTimer::singleShot(kEndingGraceMs, this, std::move(endAtOnce));
}

bool TidewrenAppDelegate::handleOpenURL(const QString &url)
{
    const std::shared_ptr<DBSession> session = DBSession::sharedSession();
    // A URL the session accepts goes no further, whether or not it ends up linked. Without a
    // session, every URL goes on to the home menu.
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
    // Cleared at once on the calling thread, so a window closed before jobEnded has run no longer
    // brings up the question.
    m_printing = false;
    dispatchToMain(this, [this, result] { jobEnded(result); });
}

void TidewrenAppDelegate::jobEnded(int result)
{
    if (m_ending) {
        QCoreApplication::exit(0);
        return;
    }
    if (m_closeQuestion)
        m_closeQuestion->dismissWithClickedButtonIndex(AlertView::kNoButton, false);
    // In the window the print dialog reports the result itself.
    if (!m_background)
        return;
    const UILocalNotification notice{localizedString(printResultMessageKey(result)), QStringLiteral("alarmsound.caf")};
    // The answer can come after the delegate is gone, so self is tested before this is used. An
    // undelivered notice wins over m_quitAfterJob: the program then stays open to show the result.
    presentLocalNotificationNow(notice, [this, self = QPointer<TidewrenAppDelegate>(this), result](bool delivered) {
        if (!self)
            return;
        if (!delivered)
            showResultInWindow(result);
        else if (m_quitAfterJob)
            QCoreApplication::exit(0);
    });
}

// The window back, and the result in it: the print dialog's alert tells a
// failure; a job that completed or was cancelled is told here.
void TidewrenAppDelegate::showResultInWindow(int result)
{
    showWindow();
    const std::shared_ptr<PrintViewController> dialog = m_rootView->printViewController();
    // An alert already up in the dialog tells the result, so a second one is not stacked on it.
    if (dialog && dialog->shownAlert() == PrintAlert::None)
        (new AlertView(localizedString(printResultMessageKey(result)), QString(), nullptr, localizedString(QStringLiteral("OK"))))
            ->show();
}

void TidewrenAppDelegate::showWindow()
{
    // The desktop frame is preferred, since the canvas window may sit inside it.
    QWidget *window = m_frame ? m_frame.data() : m_window.data();
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

// The frame must not be null: it is used straight away. Without this call the close question never
// appears.
void TidewrenAppDelegate::watchWindowFrame(QWidget *frame)
{
    m_frame = frame;
    frame->installEventFilter(this);
}

bool TidewrenAppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // A window shown again (a second launch) stays once the job has ended.
    if (watched == m_frame && event->type() == QEvent::Show)
        m_quitAfterJob = false;
    if (watched == m_frame && event->type() == QEvent::Close && m_printing) {
        // Needed besides returning true: QWidget::close() looks at the event's accepted flag, and
        // a close event starts out accepted.
        event->ignore();
        auto *alert =
            new AlertView(localizedString(QStringLiteral("A job is printing.")),
                          localizedString(QStringLiteral("Cancel it, or let it finish and quit then?")), this,
                          localizedString(QStringLiteral("Cancel printing")), {localizedString(QStringLiteral("Keep printing"))});
        alert->setTag(kCloseWhilePrintingAlert);
        // Escape backs out of closing: the window stays and the job goes on.
        alert->setEscapeButtonIndex(AlertView::kNoButton);
        alert->show();
        m_closeQuestion = alert;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TidewrenAppDelegate::clickedButtonAtIndex(AlertView *alert, int index)
{
    if (alert->tag() != kCloseWhilePrintingAlert)
        return;
    if (!m_printing) { // the job ended as the question was answered
        QCoreApplication::exit(0);
        return;
    }
    if (m_frame)
        m_frame->hide();
    // Index 0 is "Cancel printing". The other answer falls through to the end, where the job runs
    // on behind the hidden frame.
    if (index == 0) {
        endWithJob([this] {
            // std::_Exit skips destructors and exit handlers, so the home menu's ending and the
            // saving of the defaults are run by hand first.
            applicationWillTerminate();
            std::_Exit(0);
        });
        return;
    }
    m_quitAfterJob = true;
    // Set by hand, without waiting for a state change, so that jobEnded gets past its background
    // test and reaches the notice that leads to quitting.
    m_background = true;
}

} // namespace tw
