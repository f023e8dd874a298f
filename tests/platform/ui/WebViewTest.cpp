// The web view against a loopback HTTP server: start and finish on success;
// failure codes for a refused connection and a stopped load; the navigation
// policy; a local page that may not read another local file.
#include "UiTestSupport.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/WebLoadFailure.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "support/ClickDriver.h"
#include "support/OutsideLookups.h"
#include "support/TestPorts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

class LoadLog : public WebViewDelegate {
public:
    QStringList calls;
    QList<WebError> errors;
    QString refusePath;
    QStringList finishedTitles; // the page's title at each finish
    bool shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType type) override
    {
        calls << QStringLiteral("ask %1 %2").arg(url.path()).arg(int(type));
        return refusePath.isEmpty() || url.path() != refusePath;
    }
    void webViewDidStartLoad(WebView *) override { calls << "start"; }
    void webViewDidFinishLoad(WebView *view) override
    {
        calls << "finish";
        finishedTitles << view->title();
    }
    void didFailLoadWithError(WebView *, const WebError &error) override
    {
        calls << QStringLiteral("fail %1").arg(error.code);
        errors << error;
    }
    bool ended() const { return !calls.isEmpty() && (calls.last() == "finish" || calls.last().startsWith("fail")); }
};

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct WebFixture : UiFixture {
    WebFixture() : UiFixture(UIUserInterfaceIdiom::Pad), view(new WebView(CGRectMake(0, 20, 768, 1004)))
    {
        Clock::setCurrent(nullptr); // the engine runs on real time
        view->setDelegate(&log);
        window->addSubview(view);
        window->makeKeyAndVisible();
    }
    bool waitForEnd()
    {
        return QTest::qWaitFor([&] { return log.ended(); }, workWaitMs());
    }
    WebView *view;
    LoadLog log;
};

TEST(WebView, LoadFromALoopbackServerStartsAndFinishes)
{
    QTemporaryDir site;
    write(site.filePath("index.html"), "<html><head><title>Hello</title></head><body><a id=a href='b.html'>b</a></body></html>");
    write(site.filePath("b.html"), "<html><head><title>B</title></head><body>b</body></html>");
    Peer server("http-files.sh", {site.path()});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.lines().value(0));

    WebFixture f;
    f.view->loadRequest(QUrl(base + "index.html"));
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.log.calls, (QStringList{"ask /index.html 5", "start", "finish"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.view->title() == "Hello"; }, workWaitMs()));

    // A refused navigation never reaches the server; an allowed link does.
    f.log.calls.clear();
    f.log.refusePath = "/b.html";
    f.view->loadRequest(QUrl(base + "b.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.log.calls.contains("ask /b.html 5"); }, workWaitMs()));
    // A round trip through the page after the refusal: it still shows the first page.
    QString shown;
    f.view->evaluateJavaScript("location.pathname + ' ' + document.title", [&](const QString &r) { shown = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, workWaitMs()));
    EXPECT_EQ(shown, "/index.html Hello");
    EXPECT_EQ(f.log.calls, QStringList{"ask /b.html 5"});
    f.log.refusePath.clear();
    f.log.calls.clear();
    f.view->evaluateJavaScript("document.getElementById('a').click()", nullptr);
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.log.calls, (QStringList{"ask /b.html 0", "start", "finish"}));
    EXPECT_TRUE(f.view->canGoBack());
    QFile requests(server.lines().value(1));
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    EXPECT_EQ(requests.readAll().count("GET /b.html"), 1);
}

TEST(WebView, RefusedConnectionFailsWithCannotConnect)
{
    const int port = closedPort();
    ASSERT_GT(port, 0);

    WebFixture f;
    f.view->loadRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(f.waitForEnd());
    ASSERT_EQ(f.log.errors.size(), 1);
    EXPECT_EQ(f.log.errors[0].code, WebError::CannotConnectToHost);
    EXPECT_EQ(f.log.errors[0].engineCode, -102);
    EXPECT_FALSE(f.view->isLoading());
    // Said in a person's words, and kept on the page the engine shows about it.
    EXPECT_EQ(f.log.errors[0].description, "The server 127.0.0.1 refused the connection: nothing answers at this address.");
    EXPECT_EQ(pageLoadFailure(f.view->engineView()->page()), f.log.errors[0].description);
}

// The web engine runs under the tests' guard too: a page outside loopback
// fails as an unknown host, and the guard reports the lookup.
TEST(WebView, APageOutsideLoopbackIsRefusedByTheTestsGuard)
{
    WebFixture f;
    f.view->loadRequest(QUrl(QStringLiteral("https://pages.example.com/")));
    ASSERT_TRUE(f.waitForEnd());
    ASSERT_EQ(f.log.errors.size(), 1);
    // As a machine without a network answers: in a test program's own
    // network (under ctest) the engine finds no interface and says so; on
    // the machine's, the guard refuses the lookup.
    const WebError &error = f.log.errors[0];
    if (error.code == WebError::NotConnectedToInternet)
        EXPECT_EQ(error.description, "This computer is not connected to a network.");
    else
        EXPECT_EQ(std::pair(error.code, error.description),
                  std::pair(WebError::CannotFindHost, QStringLiteral("No server named pages.example.com was found.")))
            << error.engineCode;
    const QByteArray report = takeOutsideLookupReports();
    EXPECT_TRUE(report.contains("looked up pages.example.com")) << report.toStdString();
}

// Counts the paints of labels that say the web view is coming.
class ComingNotes : public QObject {
public:
    int painted = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *label = qobject_cast<Label *>(watched);
        if (event->type() == QEvent::Paint && label && label->text() == localizedString(QStringLiteral("WebEngine_Starting")))
            ++painted;
        return false;
    }
};

// The first web view of a run starts the engine, which holds the screen: a
// note over the window on show says the view is coming, painted before the
// engine starts and gone once the view is there. Later views need none.
TEST(WebView, TheFirstWebViewOfARunSaysItIsComing)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    f.window->makeKeyAndVisible();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    ComingNotes notes;
    qApp->installEventFilter(&notes);
    auto *first = new WebView(CGRectMake(0, 20, 768, 500));
    EXPECT_EQ(notes.painted, 1);
    f.window->addSubview(first);
    auto *second = new WebView(CGRectMake(0, 520, 768, 500));
    f.window->addSubview(second);
    f.settle();
    qApp->removeEventFilter(&notes);
    EXPECT_EQ(notes.painted, 1);
    for (const Label *label : f.window->findChildren<Label *>())
        EXPECT_NE(label->text(), localizedString(QStringLiteral("WebEngine_Starting")));
}

TEST(WebView, StoppedLoadFailsAsCancelled)
{
    // A server that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    WebFixture f;
    f.view->loadRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(silent.serverPort())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.log.calls.contains("start"); }, workWaitMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, workWaitMs()));
    f.view->stopLoading();
    ASSERT_TRUE(f.waitForEnd());
    ASSERT_EQ(f.log.errors.size(), 1);
    EXPECT_EQ(f.log.errors[0].code, WebError::Cancelled);
}

// A page asked for while another still loads (its document shown, a
// picture still coming): the one loading ends as stopped, and the new page
// starts and finishes as a load of its own, its end told once it has come.
TEST(WebView, ALoadAskedForWhileAnotherRunsEndsThatOneFirst)
{
    QTcpServer silent; // the picture's server: takes the connection, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTemporaryDir site;
    write(site.filePath("one.html"),
          QStringLiteral("<html><head><title>One</title></head><body>"
                         "<img src='http://127.0.0.1:%1/never.png'></body></html>")
              .arg(silent.serverPort())
              .toUtf8());
    write(site.filePath("two.html"), "<html><head><title>Two</title></head><body>two</body></html>");
    Peer server("http-files.sh", {site.path()});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.lines().value(0));

    WebFixture f;
    f.view->loadRequest(QUrl(base + "one.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections() && f.view->title() == "One"; }, workWaitMs()));
    ASSERT_TRUE(f.view->isLoading());
    f.log.calls.clear();
    f.view->loadRequest(QUrl(base + "two.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.log.calls.contains("finish"); }, workWaitMs()))
        << f.log.calls.join(", ").toStdString();
    EXPECT_EQ(f.log.calls,
              (QStringList{QStringLiteral("fail %1").arg(WebError::Cancelled), "ask /two.html 5", "start", "finish"}));
    EXPECT_EQ(f.log.finishedTitles, QStringList{"Two"});
    EXPECT_FALSE(f.view->isLoading());
}

TEST(WebView, LocalPageCannotReadAnotherLocalFileUnlessAllowed)
{
    QTemporaryDir dir;
    write(dir.filePath("secret.txt"), "secret");
    write(dir.filePath("page.html"),
          "<html><head><script>"
          "var x = new XMLHttpRequest();"
          "try { x.open('GET', 'secret.txt', false); x.send(); document.title = 'read:' + x.responseText; }"
          "catch (e) { document.title = 'blocked'; }"
          "</script></head><body>page</body></html>");
    for (bool allowed : {false, true}) {
        WebFixture f;
        f.view->setLocalContentCanAccessFileUrls(allowed);
        f.view->loadRequest(QUrl::fromLocalFile(dir.filePath("page.html")));
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_TRUE(f.log.calls.contains("finish"));
        const QString expected = allowed ? "read:secret" : "blocked";
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.view->title() == expected; }, workWaitMs()))
            << allowed << " title: " << f.view->title().toStdString();
    }
}

// A script that would ask the server for an image runs before the page's
// own image loads, and the page finishes only after both: the server's log
// shows whether the script ran (and, with scripts on, that it would show it).
TEST(WebView, ScriptsCanBeSwitchedOff)
{
    QTemporaryDir site;
    const QByteArray pixel = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
    for (const char *run : {"on", "off"}) {
        write(site.filePath(QStringLiteral("page-%1.html").arg(run)),
              "<html><head><title>static</title><script>document.title='ran'; new Image().src='/ran-" + QByteArray(run) +
                  ".png';</script></head><body><img src='/after-" + QByteArray(run) + ".png'></body></html>");
        write(site.filePath(QStringLiteral("after-%1.png").arg(run)), pixel);
    }
    Peer server("http-files.sh", {site.path()});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    for (const bool enabled : {true, false}) {
        const QByteArray run = enabled ? "on" : "off";
        WebFixture f;
        f.view->setJavaScriptEnabled(enabled);
        f.view->loadRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/page-%2.html").arg(server.lines().value(0), run)));
        ASSERT_TRUE(f.waitForEnd());
        QFile requests(server.lines().value(1));
        ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
        const QByteArray log = requests.readAll();
        ASSERT_TRUE(log.contains("GET /after-" + run + ".png")) << log.toStdString();
        EXPECT_EQ(log.contains("GET /ran-" + run + ".png"), enabled) << log.toStdString();
        if (!enabled) {
            EXPECT_EQ(f.view->title(), "static");
        }
    }
}

TEST(WebView, EngineErrorsMapToThePlatformCodes)
{
    const std::pair<int, int> cases[] = {
        {-3, WebError::Cancelled},    {-102, WebError::CannotConnectToHost},        {-105, WebError::CannotFindHost},
        {-118, WebError::TimedOut},   {-202, WebError::ServerCertificateUntrusted}, {-6, WebError::FileDoesNotExist},
        {-999999, WebError::Unknown},
    };
    for (auto [engine, platform] : cases)
        EXPECT_EQ(webErrorCodeForEngineError(engine), platform) << engine;
}

// As root the web engine starts only with its sandbox switched off, in any
// of the three ways it reads; otherwise it would end the process, so the
// views say why instead.
TEST(WebView, RefusesToStartTheEngineAsRootWithItsSandbox)
{
    struct Case {
        bool root;
        QStringList environment;
        QStringList arguments;
        bool refused;
    };
    const Case cases[] = {
        {false, {}, {}, false},
        {true, {}, {}, true},
        {true, {"QTWEBENGINE_DISABLE_SANDBOX=1"}, {}, false},
        {true, {"QTWEBENGINE_DISABLE_SANDBOX="}, {}, false}, // set is enough
        {true, {"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu  --no-sandbox"}, {}, false},
        {true, {"QTWEBENGINE_CHROMIUM_FLAGS=--no-sandboxing"}, {}, true},
        {true, {}, {"tidewren", "--webEngineArgs", "--no-sandbox"}, false},
        {true, {}, {"tidewren", "--no-sandbox"}, true}, // not the engine's
        // With its flags set the engine reads no switches from the arguments.
        {true, {"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"}, {"tidewren", "--webEngineArgs", "--no-sandbox"}, true},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        for (const QString &pair : c.environment)
            environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
        const QString refusal = webEngineRefusal(c.root, environment, c.arguments);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.root << " " << c.environment.join(' ').toStdString();
        if (c.refused) {
            EXPECT_TRUE(refusal.contains("root")) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains("QTWEBENGINE_DISABLE_SANDBOX=1")) << refusal.toStdString();
        }
    }
}

// Mesa's software rasterisers, by the renderer names they give, draw
// nothing in hardware; a GPU's driver does.
TEST(WebView, TellsSoftwareRenderersFromHardware)
{
    const std::pair<const char *, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"SVGA3D; build: RELEASE;  LLVM;", false}, // a virtual machine's GPU, drawing on the host's
    };
    for (auto [renderer, software] : cases)
        EXPECT_EQ(isSoftwareRenderer(renderer), software) << renderer;
}

} // namespace
} // namespace tw::test

namespace tw::test {
namespace {

// The canvas is a child of the desktop window: a page in it draws through the window.
TEST(WebView, ShowsInTheDesktopWindow)
{
    WebFixture f;
    f.view->loadHTMLString("<html><body style='margin:0;background:#ff0000'>page</body></html>");
    ASSERT_TRUE(f.waitForEnd());
    Window *canvas = f.window.release();
    WindowFrame frame(canvas, QSize(768, 1024));
    frame.show();
    const QPoint middle(384, 600);
    const bool red = QTest::qWaitFor(
        [&] {
            const QImage shot = frame.grab().toImage();
            return QColor(shot.pixel(middle)).red() > 200 && QColor(shot.pixel(middle)).green() < 60;
        },
        workWaitMs());
    EXPECT_TRUE(red);
}

// A page takes the keys once clicked into, but Escape still closes the
// frontmost layer: here it goes back from the screen that shows the page.
TEST(WebView, EscapeGoesBackFromAPageClickedInto)
{
    UiFixture ui(UIUserInterfaceIdiom::Pad);
    Clock::setCurrent(nullptr); // the engine runs on real time
    auto pageScreen = std::make_shared<ViewController>();
    auto *view = new WebView(CGRectMake(0, 0, 768, 900));
    LoadLog log;
    view->setDelegate(&log);
    pageScreen->view()->addSubview(view);
    auto nav = std::make_shared<NavigationController>(ui.screen("Home"));
    Window *canvas = ui.window.release();
    canvas->setRootViewController(nav);
    WindowFrame frame(canvas, QSize(768, 1024));
    frame.show();
    canvas->makeKeyAndVisible();
    nav->pushViewController(pageScreen, false);
    view->loadHTMLString("<html><body><p>page</p><input id=field></body></html>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.ended(); }, workWaitMs()));
    ClickDriver person;
    ASSERT_TRUE(person.tap(view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isAncestorOf(QApplication::focusWidget()); }, screenWaitMs()));
    person.key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return nav->topViewController() != pageScreen.get(); }, screenWaitMs()));
}

} // namespace
} // namespace tw::test
