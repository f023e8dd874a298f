#pragma once
// The application delegate: seeds the settings, puts the home menu in its
// navigation stack on the window, hands URLs to the Dropbox session or the
// home menu, and tells the user by a desktop notification how a job ended
// while the window was in the background (not the active window).
//
// A job's end comes on the print thread; only the flag is touched there,
// the rest hops to the main thread. Closing the window while a job prints
// asks whether to cancel it or to let it finish hidden. Cancelling asks the
// program to end: it ends as on an ending signal (below), telling nothing
// more. A job let finish quits the application after the job's
// notification, unless the window has been shown again meanwhile; a result
// that no notification server takes is shown in the window, which comes
// back for it. A question still up when the job ends goes: the window
// shows the result instead.
//
// An ending signal (SIGTERM, SIGINT: a session that logs out or shuts
// down) asks nothing: a printing job is cancelled and the program ends
// once the engine has stopped it (told the printer, closed the connection),
// or at the end of kEndingGraceMs.
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

namespace tw {

class RootViewController;
class SplashViewController;
class TidewrenNavigationController;

class TidewrenAppDelegate : public QObject, public AlertViewDelegate {
    Q_OBJECT
public:
    explicit TidewrenAppDelegate(std::shared_ptr<RootViewController> root = nullptr,
                                 UserDefaults &defaults = UserDefaults::standard());
    ~TidewrenAppDelegate() override;

    // Start-up; urls are opened as open-URL requests once the home menu is
    // up. host, when given, puts the window in its desktop frame before it shows.
    bool didFinishLaunching(const QStringList &urls = {}, const std::function<void(Window *)> &host = {});
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    // An ending signal. endAtOnce ends the process without waiting any
    // longer: for a second signal, or a job not stopped within the grace.
    void endingSignal(std::function<void()> endAtOnce);
    // A stalled printer's write notices a cancel within a wait of 3 s, and
    // the connection closes a second later.
    static constexpr int kEndingGraceMs = 6000;
    // A URL handed to the running application (command line, second launch).
    bool handleOpenURL(const QString &url);

    // The phone's start-up splash, gone again a second after it left the screen.
    Q_INVOKABLE void releaseSplashView();
    std::shared_ptr<SplashViewController> splashViewController() const { return m_splash; }

    void printStart();
    // On any thread: the job's result.
    void printComplete(int result);

    Window *window() const { return m_window.data(); }
    std::shared_ptr<TidewrenNavigationController> navigationController() const { return m_navigationController; }
    std::shared_ptr<RootViewController> rootView() const { return m_rootView; }
    bool isPrinting() const { return m_printing.load(); }
    bool isInBackground() const { return m_background; }
    // Watches the desktop window that shows the canvas for its close.
    void watchWindowFrame(QWidget *frame);

    void clickedButtonAtIndex(AlertView *alert, int index) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Cancels the job and ends the program once the engine has stopped it;
    // endAtOnce ends it at the end of the grace.
    void endWithJob(std::function<void()> endAtOnce);
    void jobEnded(int result);
    void showResultInWindow(int result);
    void showWindow();
    void applicationStateChanged(Qt::ApplicationState state);

    UserDefaults &m_defaults;
    std::shared_ptr<RootViewController> m_rootView;
    std::shared_ptr<TidewrenNavigationController> m_navigationController;
    std::shared_ptr<SplashViewController> m_splash;
    QPointer<Window> m_window;
    QPointer<QWidget> m_frame;
    std::atomic<bool> m_printing{false};
    bool m_background = false;
    bool m_quitAfterJob = false;
    bool m_ending = false; // an ending signal came
    QPointer<AlertView> m_closeQuestion;
    std::vector<NotificationCenter::Token> m_observers;
};

} // namespace tw
