#pragma once
// The real tidewren on an X server in memory, as a person at that screen
// meets it: Xvfb without OpenGL (as CI has) at the screen size given, the
// program started with this test process's application home (so that what
// a test stores there beforehand, settings and caches, is what the program
// finds), its window found, its pixels read from screenshots, and the
// pointer and keys driven by xdotool at points of the canvas.
//
// Waiting is for the screen to show something, up to a limit fitted to it
// (kScreenWaitMs, TestSupport.h), which only stops a program that hangs;
// nothing is timed. The screen's pixels are read from the server's framebuffer
// file, without a process a shot.
#include "platform/core/Device.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tw::test {

class XvfbApp {
public:
    explicit XvfbApp(UIUserInterfaceIdiom idiom, QSize screen = QSize(1366, 768));
    ~XvfbApp();
    XvfbApp(const XvfbApp &) = delete;
    XvfbApp &operator=(const XvfbApp &) = delete;

    // A variable of the program's environment besides this process's own
    // (a certificate authority to trust); before start.
    void setEnvironment(const QString &name, const QString &value) { m_extraEnv.insert(name, value); }
    // The program to start instead of this build's (an installed copy); before start.
    void setProgram(const QString &path) { m_program = path; }
    // Starts Xvfb and the program with args, and waits until its window has
    // drawn and come to rest.
    ::testing::AssertionResult start(const QStringList &args = {});
    // The environment the program runs in (its display, its home): for a
    // second start that hands it a file, or any X client.
    QProcessEnvironment environment() const { return m_env; }
    AppProcess &process() { return *m_app; }
    // Runs another program (xdotool, a second tidewren) on the display; its output.
    QString runOnDisplay(const QString &program, const QStringList &args) const;

    // Resizes the program's window as a person's window manager would, and
    // reads its pixels at the new size from then on.
    void resize(QSize size);

    UIUserInterfaceIdiom idiom() const { return m_idiom; }
    QRect windowGeometry() const { return m_geometry; }
    // The screen's pixels one canvas point takes, and the canvas's size in points.
    float scale() const;
    CGSize canvas() const;

    // The window's pixels now.
    QImage screenshot() const;
    // The window's pixels once two shots in a row are alike; null when they
    // never settle within the limit.
    QImage stillScreenshot(int limitMs = workWaitMs()) const;
    // Waits until the window's pixels pass test; the last shot in *last.
    // The last shot of a wait that runs out is kept as a PNG under the
    // build's Testing/Temporary/shots, named after the test, and its path
    // printed.
    bool untilShows(const std::function<bool(const QImage &)> &test, int limitMs = workWaitMs(), QImage *last = nullptr) const;
    // The window pixel of a canvas point.
    QPoint pixelOf(CGPoint canvasPoint) const;

    // Waits for a visible window of another program's or this one's, titled
    // exactly name (a file dialog); its X id, empty when none came.
    QString untilWindow(const QString &name, int limitMs = workWaitMs()) const;
    // Presses keys in the window of that X id until it has gone (a dialog
    // may take the first key before it listens); whether it went.
    bool keyUntilGone(const QString &keys, const QString &window, int limitMs = workWaitMs()) const;

    // Asks the program's window to close as a window manager's close button
    // does (WM_DELETE_WINDOW).
    void closeWindow() const;
    // Whether the program's window is mapped (shown) now.
    bool windowShown() const;

    // Moves the pointer to a canvas point and clicks the left button there.
    void click(CGPoint canvasPoint) const;
    // Types text in the focused window.
    void type(const QString &text) const;
    // Presses keys by their X names ("Escape", "Tab", "shift+Tab") in the
    // focused window, or in the window of that X id.
    void key(const QString &keys, const QString &window = {}) const;

    // Where the home ring shows an entry on a fresh start (a point in the
    // middle of its icon); (-1, -1) when the ring has no such entry.
    CGPoint ringEntry(const QString &name) const;
    // The frame of that entry's icon; empty when the ring has no such entry.
    CGRect ringEntryFrame(const QString &name) const;
    // The navigation bar's back button on a screen pushed from the home menu.
    CGPoint backButton() const;

private:
    void readGeometry();
    void keepShot(const QImage &shot) const;

    UIUserInterfaceIdiom m_idiom;
    QSize m_screen;
    std::unique_ptr<Peer> m_xvfb;
    std::unique_ptr<AppProcess> m_app;
    QProcessEnvironment m_env;
    QProcessEnvironment m_extraEnv;
    QTemporaryDir m_home; // the program's HOME: its file dialogs' folders
    QString m_program = tw::test::builtProgram(TIDEWREN_BINARY);
    QTemporaryDir m_framebuffer; // the server's screen, as a file
    QString m_window;
    QRect m_geometry;
    mutable int m_keptShots = 0;
};

// Whether a shot is the home screen as it was at the start, give or take a
// blinking cursor and the focus ring on the icon a person came back to.
bool isHome(const QImage &shot, const QImage &home);
// Whether a screen pushed from the home screen shows: a back button where
// the home screen's bar is bare.
bool showsBackButton(const XvfbApp &app, const QImage &shot, const QImage &home);
// The share of pixels that differ between two pictures of one size (1 when the sizes differ).
double differingShare(const QImage &a, const QImage &b);
// The share of a picture's pixels close to a colour.
double shareOfColour(const QImage &image, const QColor &colour, int tolerance = 24);

} // namespace tw::test
