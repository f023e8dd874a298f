// The real tidewren on an X server without OpenGL (as CI has), at 1366 x
// 768, seen and driven as a person there sees and drives it: the screens
// that show web views open, draw what they show and still answer a click;
// as root, with the web engine refusing, PDF files still show.
#include "XvfbApp.h"

#include "../mail_ui/MailClientSupport.h"
#include "mail/MailAccountManager.h"

#include "platform/core/AppHome.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "shell/ManualCache.h"
#include "shell/QPArchive.h"
#include "stores/StoreFiles.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

// Colours no screen of ours shows: where one fills a good part of the
// window, the page that carries it was drawn.
const QColor kWebPageColour(46, 139, 87);
const QColor kDocumentColour(142, 68, 173);
const QColor kInformationColour(214, 120, 30);
const QColor kManualColour(30, 150, 200);
const QColor kMailColour(200, 40, 90);

bool showsColour(const QImage &shot, const QColor &colour) { return shareOfColour(shot, colour) > 0.15; }

void writeColourPdf(const QString &path, const QColor &colour)
{
    writePdf(path, 1, [colour](QPainter &p, QRect page, int) { p.fillRect(page, colour); });
}

// The information page cached a day ago, so the page opens from the cache without asking.
void cacheInformationPage()
{
    const QByteArray page = "From: <Saved by Tidewren>\r\nSubject: Tidewren Applications\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----page\"\r\n\r\n"
                            "------page\r\nContent-Type: text/html\r\nContent-Location: https://tidewren.org/info/en/\r\n\r\n"
                            "<html><body style='margin:0;height:2000px;background:" +
        kInformationColour.name().toLatin1() + "'>Tidewren</body></html>\r\n------page--\r\n";
    ASSERT_TRUE(writeFileAtomically(QPArchive::archivePath(), page));
    ASSERT_TRUE(writeFileAtomically(QPArchive::versionPath(), "3"));
    ASSERT_TRUE(writePropertyListFile(
        QPArchive::recordPath(), QVariantMap{{QStringLiteral("last_update_time"), QDateTime::currentDateTimeUtc().addDays(-1)}}));
}

// Alice's account at the fixture Dovecot, its password in the keyring of
// the session bus the program is started on, and in her inbox a message
// newer than the rest whose body is one coloured block.
void addMailAccount()
{
    ASSERT_TRUE(keyringBus().started()) << keyringBus().error().toStdString();
    ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
    const QByteArray mail = "From: harbour@example.org\r\nTo: alice@example.org\r\nSubject: High water\r\n"
                            "Date: Thu, 01 Mar 2035 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n\r\n<div style='height:2000px;background:" +
        kMailColour.name().toLatin1() + "'>High water at noon.</div>\r\n";
    QByteArray out;
    const QStringList save{"-c", dovecot().dir() + QStringLiteral("/conf"), "save", "-u", "alice", "-m", "INBOX"};
    ASSERT_EQ(runWithInput(QStringLiteral("doveadm"), save, mail, &out), 0) << out.toStdString();
    MailAccountManager accounts;
    ASSERT_TRUE(accounts.addAccount(dovecotAccount(QStringLiteral("alice@example.org"), QStringLiteral("Dovecot")), 0));
    UserDefaults::standard().synchronize();
}

// The settings a first start finds: no start page, and the manual at
// manualURL (when given) with no copy of it kept yet.
void writeSettings(const QString &manualURL = {})
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.reload();
    defaults.removeObjectForKey(QStringLiteral("Web Page"));
    if (!manualURL.isEmpty())
        defaults.setObject(manualURL, kManualURLKey);
    defaults.synchronize();
    QFile::remove(manualFilePath());
}

// Starts the program as root meets it without QTWEBENGINE_DISABLE_SANDBOX
// (the variable unset for its start only): its web engine refuses.
::testing::AssertionResult startWithoutSandboxVariable(XvfbApp &app)
{
    const QByteArray sandboxOff = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    ::testing::AssertionResult started = app.start();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandboxOff);
    return started;
}

} // namespace

// Web, Documents, a PDF in the file viewer, Information, the Setup Manual
// (fetched over HTTPS from a server whose authority the program is told to
// trust) and a mail's body (from Dovecot over TLS, its password from the
// keyring) each show a web view; each draws its page, and the window
// answers the click that leaves it.
TEST(XvfbSmoke, WebScreensDrawTheirPagesAndAnswerClicks)
{
    QTemporaryDir site;
    writeFile(site.filePath(QStringLiteral("page.html")),
              "<html><body style='margin:0;height:2000px;background:" + kWebPageColour.name().toLatin1() +
                  "'>Tide tables</body></html>");
    writeColourPdf(site.filePath(QStringLiteral("manual.pdf")), kManualColour);
    Peer server(QStringLiteral("lighttpd.sh"), {site.path()});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString siteURL = QStringLiteral("http://127.0.0.1:%1/").arg(server.value(QStringLiteral("HTTP_PORT")));
    writeSettings(QStringLiteral("https://127.0.0.1:%1/manual.pdf").arg(server.value(QStringLiteral("HTTPS_PORT"))));
    cacheInformationPage();
    QDir(AppHome::documents()).removeRecursively();
    writeColourPdf(AppHome::documents() + QStringLiteral("/Harbour.pdf"), kDocumentColour);

    addMailAccount();
    // The program trusts both servers' authorities.
    QTemporaryDir trust;
    const QString authorities = trust.filePath(QStringLiteral("ca.pem"));
    writeFile(authorities,
              readFile(server.value(QStringLiteral("DIR")) + QStringLiteral("/ca/ca.pem")) + readFile(dovecot().caFile()));
    XvfbApp app(UIUserInterfaceIdiom::Pad);
    app.setEnvironment(QStringLiteral("SSL_CERT_FILE"), authorities);
    ASSERT_TRUE(app.start());
    const QImage home = app.stillScreenshot();
    const CGSize canvas = app.canvas();
    const CGPoint back = app.backButton();
    // The screens start below the navigation bar: the program's window has no status bar.
    constexpr float top = NavigationController::kBarHeight;

    struct Case {
        const char *screen;
        std::function<void()> open;
        QColor shows;
        CGPoint leave;
    };
    const Case cases[] = {
        // The page's address typed into the Web screen's address field, at the tool bar's right.
        {"Web",
         [&] {
             app.click(app.ringEntry(QStringLiteral("Web")));
             ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return showsBackButton(app, shot, home); }));
             app.stillScreenshot();
             app.click(CGPointMake(canvas.width - 150, top + 22));
             app.type(siteURL + QStringLiteral("page.html"));
             app.key(QStringLiteral("Return"));
         },
         kWebPageColour, back},
        // The Documents list beside the file viewer: its folder, then the PDF in it.
        {"Documents",
         [&] {
             app.click(app.ringEntry(QStringLiteral("Documents_iTunes")));
             ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return !isHome(shot, home); }));
             const QImage list = app.stillScreenshot();
             app.click(CGPointMake(150, top + 44 + 44 + 22)); // "Documents Folder", the second row
             ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return differingShare(shot, list) > 0.005; }));
             app.stillScreenshot();
             app.click(CGPointMake(150, top + 44 + 22)); // its one file
         },
         kDocumentColour, back},
        {"Information", [&] { app.click(CGPointMake(canvas.width - 21, top + 21)); }, kInformationColour,
         CGPointMake(canvas.width - 40, top / 2)}, // Done
        // The tool bar's manual button, left of Information; the page's Cancel leaves.
        {"Setup Manual", [&] { app.click(CGPointMake(canvas.width - 37 - 5 - 70, top + 17)); }, kManualColour,
         CGPointMake(44, top / 2)},
        // The account, its inbox (the first of the mailboxes), then the newest message.
        {"Mail",
         [&] {
             app.click(app.ringEntry(QStringLiteral("Mail")));
             for (const CGPoint row :
                  {CGPointMake(150, top + 112), CGPointMake(150, top + 44 + 22), CGPointMake(150, top + 74)}) {
                 const QImage before = app.stillScreenshot();
                 app.click(row);
                 ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return differingShare(shot, before) > 0.01; }));
             }
         },
         kMailColour, CGPointMake(43, top / 2)}, // Main
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        c.open();
        QImage last;
        EXPECT_TRUE(app.untilShows([&](const QImage &shot) { return showsColour(shot, c.shows); }, kScreenWaitMs, &last))
            << "the page never showed; the window shows " << shareOfColour(last, Qt::white) * 100 << " % white\n"
            << app.process().output().constData();
        app.click(c.leave);
        ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return isHome(shot, home); }, kScreenWaitMs, &last))
            << "the window did not come back home: " << differingShare(last, home) * 100 << " % differs";
    }
    ASSERT_TRUE(app.process().terminate());
    EXPECT_EQ(app.process().process().exitCode(), 0) << app.process().output().constData();
}

// As root, with the web engine's sandbox on, the engine would end the
// program: the program says why at its start, the Web screen says it where
// the page would be, and the window goes on answering.
TEST(XvfbSmoke, AsRootTheWebScreenSaysWhyItShowsNoPage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user meets the web engine's refusal";
    writeSettings();
    XvfbApp app(UIUserInterfaceIdiom::Pad);
    ASSERT_TRUE(startWithoutSandboxVariable(app));
    EXPECT_TRUE(app.process().output().contains("the web engine does not run as the root user"))
        << app.process().output().constData();
    const QImage home = app.stillScreenshot();
    app.click(app.ringEntry(QStringLiteral("Web")));
    // The screen comes, its page white with the reason in it.
    ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return showsBackButton(app, shot, home); }))
        << app.process().output().constData();
    const QImage web = app.stillScreenshot();
    EXPECT_GT(shareOfColour(web, Qt::white), 0.5);
    EXPECT_GT(shareOfColour(web, Qt::black, 60), 0.001); // the words
    app.click(app.backButton());
    EXPECT_TRUE(app.untilShows([&](const QImage &shot) { return isHome(shot, home); }));
    ASSERT_TRUE(app.process().terminate());
    EXPECT_EQ(app.process().process().exitCode(), 0) << app.process().output().constData();
}

// As root with the web engine refusing, a PDF opened from the desktop while
// the program runs (a second start) comes drawn in the browser.
TEST(XvfbSmoke, AsRootAPdfHandedToTheRunningProgramIsDrawn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user meets the web engine's refusal";
    writeSettings();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("Harbour.pdf"));
    writeColourPdf(pdf, kDocumentColour);
    XvfbApp app(UIUserInterfaceIdiom::Pad);
    ASSERT_TRUE(startWithoutSandboxVariable(app));
    app.runOnDisplay(builtProgram(TIDEWREN_BINARY), {pdf});
    QImage last;
    EXPECT_TRUE(app.untilShows([](const QImage &shot) { return showsColour(shot, kDocumentColour); }, kScreenWaitMs, &last))
        << "the page covers " << shareOfColour(last, kDocumentColour) * 100 << " % of the window\n"
        << app.process().output().constData();
    ASSERT_TRUE(app.process().terminate());
    EXPECT_EQ(app.process().process().exitCode(), 0) << app.process().output().constData();
}
