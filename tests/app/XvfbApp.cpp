/*
 * Runs the real program on an X server of its own and works it from outside, the way a person
 * would, with keys, clicks and window requests sent by xdotool or xcb. What the program shows is
 * read from the file in which the server keeps its screen, cropped to the window. The start step
 * has to come first, because it builds the environment, the window id and the geometry that the
 * later calls rely on. Waits take shot after shot until a test on the picture holds. The free
 * functions at the end compare such shots by the share of pixels that differ or match.
 */
#include "XvfbApp.h"

#include "platform/core/AppHome.h"
#include "platform/ui/NavigationController.h"
#include "shell/HomeMenu.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include <xcb/xcb.h>

namespace tw::test {

namespace {

// Picks one number out of the KEY=value lines that xdotool prints with --shell: "WIDTH=1366" asked
// for WIDTH gives 1366. A minus sign is taken along, since a window can lie left of or above the
// screen. A missing key, or the empty text of a failed command, gives 0.
int field(const QString &shell, const char *key)
{
    return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(key))).match(shell).captured(1).toInt();
}

// The height above the home view: the navigation bar (the program's window has no status bar).
constexpr float kAboveHome = NavigationController::kBarHeight;

} // namespace

XvfbApp::XvfbApp(UIUserInterfaceIdiom idiom, QSize screen) : m_idiom(idiom), m_screen(screen) {}

// m_app is null when start() gave up before launching the program. This body runs before the
// members are destroyed, so the X server object still exists while the program is told to end.
XvfbApp::~XvfbApp()
{
    if (m_app && m_app->process().state() == QProcess::Running)
        m_app->terminate();
}

::testing::AssertionResult XvfbApp::start(const QStringList &args)
{
    // The server gets its size as text such as "1366x768", and the directory in which it keeps the
    // screen file that screenshot() reads.
    m_xvfb = std::make_unique<Peer>(
        QStringLiteral("xvfb.sh"),
        QStringList{QStringLiteral("%1x%2").arg(m_screen.width()).arg(m_screen.height()), m_framebuffer.path()});
    if (!m_xvfb->started())
        return ::testing::AssertionFailure() << "Xvfb did not start: " << m_xvfb->error().toStdString();
    // Built only now because DISPLAY is known once the server has started. The program shares this
    // process's AppHome root, so a test can read the settings the program writes, while HOME is a
    // separate directory. m_extraEnv goes in last and so wins over a variable of the same name set
    // above.
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("DISPLAY"), m_xvfb->value(QStringLiteral("DISPLAY")));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_env.insert(QStringLiteral("TIDEWREN_HOME"), AppHome::root());
    m_env.insert(QStringLiteral("HOME"), m_home.path());
    m_env.insert(m_extraEnv);
    const QStringList idiom{QStringLiteral("--idiom"), Device::nameOfIdiom(m_idiom)};
    m_app = std::make_unique<AppProcess>(m_program, idiom + args, m_env);
    if (!m_app->started() || !m_app->waitForOutput("drew its first frame", workWaitMs()))
        return ::testing::AssertionFailure() << "tidewren drew nothing: " << m_app->output().constData();
    // xdotool prints one window id per line, and the first is kept. With --sync it waits for a
    // match, so a window that never appears ends in runOnDisplay()'s time limit and an empty id.
    m_window = runOnDisplay(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^Tidewren$"})
                   .section(QLatin1Char('\n'), 0, 0);
    if (m_window.isEmpty())
        return ::testing::AssertionFailure() << "no window named Tidewren";
    // The keyboard's focus, which a window manager gives a new window.
    runOnDisplay(QStringLiteral("xdotool"), {"windowfocus", "--sync", m_window});
    // Needed before the first shot, which is cropped to this geometry.
    readGeometry();
    if (stillScreenshot().isNull())
        return ::testing::AssertionFailure() << "the window never came to rest";
    return ::testing::AssertionSuccess();
}

// Clips the window to the screen, since the framebuffer holds nothing beyond it. On a 1366 x 768
// screen, a window at X=-10 that is 1386 wide becomes 0 to 1365, a width of 1366.
void XvfbApp::readGeometry()
{
    const QString geometry = runOnDisplay(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", m_window});
    m_geometry = QRect(field(geometry, "X"), field(geometry, "Y"), field(geometry, "WIDTH"), field(geometry, "HEIGHT"))
                     .intersected(QRect(QPoint(0, 0), m_screen));
}

void XvfbApp::resize(QSize size)
{
    runOnDisplay(QStringLiteral("xdotool"),
                 {"windowsize", "--sync", m_window, QString::number(size.width()), QString::number(size.height())});
    // Scale, canvas and the crop of the screenshots all follow m_geometry, so a stale value would
    // put clicks and comparisons in the wrong place.
    readGeometry();
}

// Runs a tool with the environment start() built, which carries the DISPLAY, and waits for it to
// end. The answer is its trimmed standard output. A tool that cannot start or runs out of time
// gives an empty string, and the exit code is not looked at, so callers judge by the text alone.
QString XvfbApp::runOnDisplay(const QString &program, const QStringList &args) const
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(program, args);
    if (!p.waitForFinished(workWaitMs()))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Asks the window to close by the WM_DELETE_WINDOW message a window manager sends for its close
// button, which leaves the program to handle the request itself, unlike killing it. The message
// goes over a short-lived connection of its own.
void XvfbApp::closeWindow() const
{
    xcb_connection_t *connection = xcb_connect(qPrintable(m_env.value(QStringLiteral("DISPLAY"))), nullptr);
    const auto atom = [connection](const char *name) {
        // The 0 has the server create the atom if nobody has named it yet. The reply is allocated
        // by xcb and must be freed here; free() accepts the null of a failed request.
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_window.toUInt();
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Checked: the server has taken the message before the connection goes.
    std::free(xcb_request_check(connection,
                                xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                                       reinterpret_cast<const char *>(&message))));
    xcb_disconnect(connection);
}

bool XvfbApp::windowShown() const
{
    const QString shown = runOnDisplay(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Tidewren$"});
    // Whole lines are compared, so id 123 is not found inside 1234.
    return shown.split(QLatin1Char('\n')).contains(m_window);
}

float XvfbApp::scale() const
{
    // A pad's canvas is its window; a phone's 320 points fill its window's width.
    return m_idiom == UIUserInterfaceIdiom::Pad ? 1.0f : float(m_geometry.width()) / 320;
}

// The window's size in the points that click() and ringEntryFrame() work in: a phone window of 640
// x 1136 pixels has scale 2 and a canvas of 320 x 568.
CGSize XvfbApp::canvas() const { return CGSizeMake(float(m_geometry.width()) / scale(), float(m_geometry.height()) / scale()); }

// The framebuffer file is an XWD picture of the whole screen: a header of
// big-endian 32-bit fields, the window name, a colour map, then the rows.
QImage XvfbApp::screenshot() const
{
    QFile file(m_framebuffer.filePath(QStringLiteral("Xvfb_screen0")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The server goes on drawing into the file, so the picture is taken from one read of it. A
    // file that cannot be opened, is shorter than the 100-byte header, has another pixel layout or
    // ends before its last row gives a null image, which untilShows() answers by trying again.
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 100)
        return {};
    // Field i starts at byte 4 * i. The value is widened to 64 bits so that the size sums below
    // cannot overflow.
    const auto field = [&](int i) { return qint64(qFromBigEndian<quint32>(bytes.constData() + 4 * i)); };
    const qint64 width = field(4), height = field(5), lsbFirst = field(7) == 0, bitsPerPixel = field(11), stride = field(12);
    // The rows start after the header, whose length in field 0 includes the window name, and after
    // the colour map of 12 bytes an entry. A 160-byte header with 256 colours puts them at 160 +
    // 3072 = 3232.
    const qint64 pixels = field(0) + 12 * field(19);
    if (!lsbFirst || bitsPerPixel != 32 || pixels + stride * height > bytes.size())
        return {};
    const QImage screen(reinterpret_cast<const uchar *>(bytes.constData() + pixels), int(width), int(height), int(stride),
                        QImage::Format_RGB32);
    // The image above only borrows the memory of bytes, so the crop must be a deep copy to outlive
    // this call.
    return screen.copy(m_geometry);
}

// The window counts as at rest when two shots in a row are equal, so at least two are taken, about
// 250 ms apart. The lambda keeps the previous shot in last. A window that is still changing at the
// limit gives a null image.
QImage XvfbApp::stillScreenshot(int limitMs) const
{
    QImage last;
    return untilShows(
               [&](const QImage &shot) {
                   const bool still = !last.isNull() && shot == last;
                   last = shot;
                   return still;
               },
               limitMs)
        ? last
        : QImage();
}

// Tries at least once, however small the limit, and stops early when the program ends, since
// nothing more would be drawn. The pause comes only after a readable shot; test never sees a null
// one. The final shot goes to last whether the wait succeeded or not, and a failed wait also hands
// it to keepShot().
bool XvfbApp::untilShows(const std::function<bool(const QImage &)> &test, int limitMs, QImage *last) const
{
    limitMs = waitLimitMs(limitMs);
    QElapsedTimer waited;
    waited.start();
    QImage shot;
    bool shown = false;
    do {
        if (!shot.isNull())
            QThread::msleep(250);
        shot = screenshot();
        shown = !shot.isNull() && test(shot);
    } while (!shown && waited.elapsed() < limitMs && m_app->process().state() == QProcess::Running);
    if (!shown)
        keepShot(shot);
    if (last)
        *last = shot;
    return shown;
}

void XvfbApp::keepShot(const QImage &shot) const
{
    // Null when no test is running, in which case there is no name to file the shot under.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (shot.isNull() || !test)
        return;
    const QString dir = buildDir() + QStringLiteral("/Testing/Temporary/shots");
    const QString path = QStringLiteral("%1/%2.%3-%4.png")
                             .arg(dir, QLatin1String(test->test_suite_name()), QLatin1String(test->name()))
                             .arg(++m_keptShots);
    if (QDir().mkpath(dir) && shot.save(path))
        std::cout << "the last shot of a wait that ran out: " << path.toStdString() << std::endl;
}

// Canvas points to window pixels, with fractions cut off: (30.5, 20) at scale 1.5 is 45.75 and 30,
// giving (45, 30).
QPoint XvfbApp::pixelOf(CGPoint p) const { return QPoint(int(p.x * scale()), int(p.y * scale())); }

void XvfbApp::click(CGPoint canvasPoint) const
{
    // The coordinates count from the window's top left, as --window tells xdotool, so the window's
    // place on the screen does not matter.
    const QPoint at = pixelOf(canvasPoint);
    runOnDisplay(QStringLiteral("xdotool"),
                 {"mousemove", "--sync", "--window", m_window, QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

void XvfbApp::type(const QString &text) const { runOnDisplay(QStringLiteral("xdotool"), {"type", "--clearmodifiers", text}); }

void XvfbApp::key(const QString &keys, const QString &window) const
{
    // The keys go to the focused window through the X server's test input,
    // press and release alike: sent to a window by id, the release fails
    // when the press made that window go (a dialog's Escape), and the key
    // stays down, repeating into whatever has the focus next.
    if (!window.isEmpty())
        runOnDisplay(QStringLiteral("xdotool"), {"windowfocus", "--sync", window});
    // Keys are separated by single spaces and pressed in order: "Tab Tab Return" becomes three
    // arguments.
    runOnDisplay(QStringLiteral("xdotool"), QStringList{"key", "--clearmodifiers"} + keys.split(QLatin1Char(' ')));
}

// Searches at least once and then every 250 ms. The name is escaped and anchored, so only the
// exact title matches. An empty answer means that no such window showed up in time.
QString XvfbApp::untilWindow(const QString &name, int limitMs) const
{
    limitMs = waitLimitMs(limitMs);
    QElapsedTimer waited;
    waited.start();
    const QString title = QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1Char('$');
    for (;;) {
        const QString found = runOnDisplay(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", title});
        if (!found.isEmpty() || waited.elapsed() >= limitMs)
            return found.section(QLatin1Char('\n'), 0, 0);
        QThread::msleep(250);
    }
}

// Presses the keys again in each round until the window is gone, so they must be keys that do no
// harm when repeated. The pause gives the window time to close before the check. The search for
// "." lists visible windows with any title at all.
bool XvfbApp::keyUntilGone(const QString &keys, const QString &window, int limitMs) const
{
    limitMs = waitLimitMs(limitMs);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        key(keys, window);
        QThread::msleep(250);
        const QStringList shown =
            runOnDisplay(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "."}).split(QLatin1Char('\n'));
        if (!shown.contains(window))
            return true;
        if (waited.elapsed() >= limitMs)
            return false;
    }
}

CGPoint XvfbApp::ringEntry(const QString &name) const
{
    const CGRect f = ringEntryFrame(name);
    return f.size.width > 0 ? CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)) : CGPointMake(-1, -1);
}

// Works out where an icon lies by the home menu's own layout functions instead of looking for it
// on the screen. The name gives an index, the index a place on the ring, and that a frame on the
// device's screen, which is then fitted to the window. The offset is the one for a launch, so a
// ring turned since then is not followed. An unknown name gives an empty frame, which ringEntry()
// turns into (-1, -1).
CGRect XvfbApp::ringEntryFrame(const QString &name) const
{
    const QList<MenuEntry> entries = menuEntries(Restrictions{}, false); // no camera on Xvfb
    const QList<RingPosition> table = ringPositions(int(entries.size()));
    const int offset = ringOffsetForLaunch({}, int(entries.size()));
    const int index = indexOfEntry(entries, name);
    if (index < 0)
        return CGRectZero;
    const CGSize size = canvas();
    const UIInterfaceOrientation orientation = m_idiom == UIUserInterfaceIdiom::Pad
        ? Device::orientationForAspect(size.width, size.height)
        : UIInterfaceOrientation::Portrait;
    CGSize device = Device::screenBoundsInOrientation(m_idiom, orientation).size;
    // The ring is fitted to the home view alone, so the bar's height comes off both the device and
    // the window here and is added back to the finished frame.
    device.height -= kAboveHome;
    const RingFit fit = ringFit(device, CGSizeMake(size.width, size.height - kAboveHome));
    const CGRect f = fit.map(ringIconFrame(table[ringPositionOfIcon(index, offset, int(table.size()))], m_idiom, orientation));
    return CGRectOffset(f, 0, kAboveHome);
}

CGPoint XvfbApp::backButton() const { return CGPointMake(30, NavigationController::kBarHeight / 2); }

namespace {

// Where the keyboard's focus ring is drawn in a shot: its bright pixels and
// the dark edge around them, a few pixels either side.
std::vector<bool> focusRingArea(const QImage &rgb)
{
    constexpr int kReach = 3;
    const int w = rgb.width(), h = rgb.height();
    // Two maps are needed: marking the neighbours in the map being scanned would make them count
    // as ring pixels in turn, and the area would spread over the picture.
    std::vector<bool> bright(size_t(w) * h), near(size_t(w) * h);
    for (int row = 0; row < h; ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        for (int col = 0; col < w; ++col)
            bright[size_t(row) * w + col] = qRed(p[col]) > 230 && std::abs(qGreen(p[col]) - 166) < 30 && qBlue(p[col]) < 40;
    }
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            if (!bright[size_t(row) * w + col])
                continue;
            // Marks a square of 7 x 7 pixels around the ring pixel, cut off at the picture's
            // edges: the pixel at (0, 0) marks rows and columns 0 to 3.
            for (int y = std::max(0, row - kReach); y <= std::min(h - 1, row + kReach); ++y)
                for (int x = std::max(0, col - kReach); x <= std::min(w - 1, col + kReach); ++x)
                    near[size_t(y) * w + x] = true;
        }
    return near;
}

} // namespace

// First compares the shots as they are, then again without the area of the focus ring, so that a
// ring on some entry does not make the home menu look like another screen. The ring is looked for
// in shot only.
bool isHome(const QImage &shot, const QImage &home)
{
    if (differingShare(shot, home) < 0.01)
        return true;
    // differingShare() answers 1 for such shots too, but the loop below reads both pictures by the
    // size of the first and must not run on them.
    if (shot.size() != home.size() || shot.isNull())
        return false;
    const QImage x = shot.convertToFormat(QImage::Format_RGB32), y = home.convertToFormat(QImage::Format_RGB32);
    const std::vector<bool> ring = focusRingArea(x);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            differing += (p[col] & 0xffffff) != (q[col] & 0xffffff) && !ring[size_t(row) * x.width() + col];
    }
    // Ring pixels stay in the total. In a window of 1366 x 768, which is 1049088 pixels, up to
    // 10490 may differ.
    return double(differing) / (qint64(x.width()) * x.height()) < 0.01;
}

// Looks at a patch of 30 x 16 points around the back button's place and takes the button as shown
// when more than a fifth of its pixels differ from the home menu's.
bool showsBackButton(const XvfbApp &app, const QImage &shot, const QImage &home)
{
    const CGPoint back = app.backButton();
    const QRect area(app.pixelOf(CGPointMake(back.x - 15, back.y - 8)), app.pixelOf(CGPointMake(back.x + 15, back.y + 8)));
    return differingShare(shot.copy(area), home.copy(area)) > 0.2;
}

// From 0 for equal pictures to 1 for wholly different ones. Null images and images of unequal size
// count as wholly different, so a failed shot is not mistaken for a match.
double differingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    // Both are brought to 32 bits a pixel so that the rows can be read as QRgb. The mask below
    // leaves out the top byte, which carries no colour in this format.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            differing += (p[col] & 0xffffff) != (q[col] & 0xffffff);
    }
    return double(differing) / (qint64(x.width()) * x.height());
}

// The tolerance holds for each channel on its own and includes its ends: with 8, a green of 166
// takes 158 to 174. A null image gives 0.
double shareOfColour(const QImage &image, const QColor &colour, int tolerance)
{
    if (image.isNull())
        return 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 close = 0;
    for (int row = 0; row < rgb.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        for (int col = 0; col < rgb.width(); ++col)
            close += std::abs(qRed(p[col]) - colour.red()) <= tolerance &&
                std::abs(qGreen(p[col]) - colour.green()) <= tolerance && std::abs(qBlue(p[col]) - colour.blue()) <= tolerance;
    }
    return double(close) / (qint64(rgb.width()) * rgb.height());
}

} // namespace tw::test
