// The browser against lighttpd on loopback (tests/peers/lighttpd.sh), in
// both idioms, opened from the home menu and used as a person does: the
// address typed into its field, pages clicked, logins typed into the
// prompt, buttons tapped.
#include "web/BrowserScreenSupport.h"

#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/WebLoadFailure.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "shell/ShellTestSupport.h"
#include "support/ClickDriver.h"
#include "support/SessionBus.h"
#include "support/TestPorts.h"
#include "support/TestSupport.h"
#include "stores/WebFileManager.h"
#include "web/ArchiveDownload.h"
#include "web/WebAddress.h"
#include "web/WebBookMarkManager.h"
#include "web/WebLogins.h"
#include "web/ui/TWWebViewController.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

QByteArray page(const char *title, const char *body = "")
{
    return QByteArray("<html><head><title>") + title +
        "</title><meta name=viewport content='width=device-width'>"
        "</head><body style='margin:0'>" +
        body + "</body></html>";
}

// The pages the tests browse, written before the server starts.
void makeDocroot(const QString &root)
{
    writeFile(root + "/index.html", page("Hello", "<p>A page to print.</p>"));
    writeFile(root + "/second.html", page("Second"));
    // A form whose button covers most of the page: a click in the middle sends it.
    writeFile(root + "/form.html",
              page("Form",
                   "<form method=post action='/cgi/post.sh'><input type=hidden name=q value=wren>"
                   "<button style='width:100%;height:80vh;font-size:30px;background:#dce'>Send</button></form>"));
    // Two links, each over half of the page.
    writeFile(root + "/links.html",
              page("Links",
                   "<a href='a.zip' style='display:block;height:48vh;background:#cde'>small letters</a>"
                   "<a href='A.ZIP' style='display:block;height:48vh;background:#edc'>capitals</a>"));
    // A link that asks for a window of its own, over most of the page.
    writeFile(root + "/blank-link.html",
              page("Blank link",
                   "<a href='second.html' target='_blank' style='display:block;height:90vh;background:#ced'>"
                   "in a new window</a>"));
    // A script that asks for a window as the page loads, with no click, and
    // a link for a new window over most of the page.
    writeFile(root + "/popup.html",
              page("Popup",
                   "<a href='third.html' target='_blank' style='display:block;height:90vh;background:#ecd'>"
                   "in a new window</a><script>window.open('second.html');</script>"));
    writeFile(root + "/third.html", page("Third"));
    // A page whose frame never ends loading (the page itself has all come).
    writeFile(root + "/waiting.html",
              page("Waiting",
                   "<div style='height:60vh;background:#cde'>a frame still coming</div>"
                   "<iframe src='/cgi/endless.sh'></iframe>"));
    writeFile(root + "/a.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    writeFile(root + "/A.ZIP", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    writeFile(root + "/basic/index.html", page("Members"));
    writeFile(root + "/digest/index.html", page("Members"));
    // An open page with a picture behind the login.
    writeFile(root + "/pictured.html", page("Pictured", "<img id=member src='/basic/member.png'>"));
    QImage member(30, 20, QImage::Format_RGB32);
    member.fill(Qt::darkRed);
    member.save(root + "/basic/member.png");
}

class Browser : public ::testing::TestWithParam<UIUserInterfaceIdiom>, public BrowserScreen {
protected:
    void SetUp() override
    {
        makeDocroot(docroot());
        ASSERT_TRUE(startServer());
    }
    void TearDown() override { closeScreens(); }

    void openBrowser() { BrowserScreen::openBrowser(GetParam(), QStringLiteral("browser.plist")); }

    // Waits until the log holds line, and answers how often.
    int logged(const QString &line)
    {
        person->until([&] { return accessLog().contains(line); });
        return int(accessLog().count(line));
    }

    QString alertText() const
    {
        const auto alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? QString() : alerts.last()->title() + QLatin1Char('|') + alerts.last()->message();
    }
};

} // namespace

// One GET for a page, one POST for a form: nothing is fetched twice.
TEST_P(Browser, LoadsATypedPageOnceAndSendsAFormOnce)
{
    openBrowser();
    browse(http("/form.html"), QStringLiteral("Form"));
    EXPECT_EQ(browser->urlString(), http("/form.html"));
    ASSERT_TRUE(untilPainted(pageSpot(0.3, 0.5), QColor(0xdd, 0xcc, 0xee)));
    ASSERT_TRUE(person->tap(pageSpot(0.3, 0.5))); // the form's button
    ASSERT_TRUE(loaded(QStringLiteral("Posted")));
    EXPECT_EQ(logged(QStringLiteral("GET /form.html 200")), 1);
    EXPECT_EQ(logged(QStringLiteral("POST /cgi/post.sh 200")), 1);
}

// Every page loaded is in the history once, the newest first.
TEST_P(Browser, HistoryKeepsOneEntryPerPageNewestFirst)
{
    openBrowser();
    browse(http("/index.html"), QStringLiteral("Hello"));
    browse(http("/second.html"), QStringLiteral("Second"));
    browse(http("/index.html"), QStringLiteral("Hello"));
    const WebBookMarkArray &history = WebBookMarkTree::bookmarks().root()->at(0)->children();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]->url(), http("/index.html"));
    EXPECT_EQ(history[0]->name, QStringLiteral("Hello"));
    EXPECT_EQ(history[1]->url(), http("/second.html"));
}

// Every item of the toolbar shows whole inside the bar, at the width its
// text needs (the phone's "URL" was cut at the right edge); "URL" brings
// the address field on phone.
TEST_P(Browser, TheToolbarShowsEveryItemWhole)
{
    openBrowser();
    Toolbar *bar = browser->toolBar();
    ASSERT_NE(bar, nullptr);
    const QRect barInWindow(bar->mapTo(bar->window(), QPoint(0, 0)), bar->size());
    EXPECT_TRUE(bar->window()->rect().contains(barInWindow));
    int shown = 0;
    for (QAbstractButton *button : bar->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        ++shown;
        EXPECT_TRUE(bar->rect().contains(button->geometry())) << button->text().toStdString();
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    EXPECT_GE(shown, 6);
    if (GetParam() == UIUserInterfaceIdiom::Phone) {
        ASSERT_TRUE(person->tap(QStringLiteral("URL")));
        ASSERT_TRUE(person->until([&] { return person->whyNotClickable(person->spotOf(browser->urlField())).isEmpty(); }));
    }
}

// Text that makes no address loads nothing and says so.
TEST_P(Browser, TextThatIsNoAddressLoadsNothingAndSaysSo)
{
    openBrowser();
    typeAddress(QStringLiteral("http://"));
    ASSERT_TRUE(person->untilSees(text("Error")));
    EXPECT_TRUE(alertText().contains(text("Not a web address"))) << alertText().toStdString();
    EXPECT_TRUE(browser->webView()->url().isEmpty());
}

// Basic and Digest: the prompt names the server and its realm; three wrong
// logins end the asking; the right one loads the page and goes to the
// keychain, never to the settings file.
TEST_P(Browser, LoginsAreAskedThreeTimesAtMostAndKeptInTheKeychain)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    openBrowser();
    const QString password = peer->value("PASSWORD");
    const struct {
        const char *path, *realm;
    } schemes[] = {{"/basic/", "Tidewren Basic"}, {"/digest/", "Tidewren Digest"}};
    for (const auto &scheme : schemes) {
        SCOPED_TRACE(scheme.realm);
        const QString prompt = QStringLiteral("127.0.0.1 ") + QString::fromLatin1(scheme.realm);
        typeAddress(http(scheme.path));
        for (int wrong = 1; wrong <= 3; ++wrong) {
            ASSERT_TRUE(person->untilSees(prompt)) << "prompt " << wrong;
            EXPECT_TRUE(person->sees(text("Authentication Required")));
            ASSERT_TRUE(person->typeInto(text("user name"), QStringLiteral("alice")));
            ASSERT_TRUE(person->typeInto(text("password"), QStringLiteral("wrong%1").arg(wrong)));
            ASSERT_TRUE(person->tap(text("Log In")));
            ASSERT_TRUE(person->untilGone(prompt));
        }
        // The server refuses the third answer too; no fourth prompt comes.
        // Each answer goes with a new load, whose first request is refused
        // for want of one: the third answer's refusal is the seventh. A
        // lower count holds before that load has even begun.
        const qsizetype refusals = 1 + 2 * WebLogins::kMaxAnswers;
        ASSERT_TRUE(person->until([&] { return accessLog().count(QStringLiteral("GET %1 401").arg(scheme.path)) >= refusals; }));
        ASSERT_TRUE(person->until([&] { return !browser->isLoading(); }));
        person->pause(500);
        EXPECT_FALSE(person->sees(prompt));

        // Typed again, the address may be signed in to.
        typeAddress(http(scheme.path));
        ASSERT_TRUE(person->untilSees(prompt));
        ASSERT_TRUE(person->typeInto(text("user name"), QStringLiteral("alice")));
        ASSERT_TRUE(person->typeInto(text("password"), password));
        ASSERT_TRUE(person->tap(text("Log In")));
        ASSERT_TRUE(loaded(QStringLiteral("Members")));
        const auto kept = WebLogins::stored(QUrl(http(scheme.path)), QString::fromLatin1(scheme.realm));
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->user, QStringLiteral("alice"));
        EXPECT_EQ(kept->password, password);
    }
    home->defaults->synchronize();
    QFile settings(home->defaults->path());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains(password.toUtf8()));
}

// A picture of a page asks for the login: what is typed answers the
// picture's request, and the page stays where it is and shows it.
TEST_P(Browser, ALoginAskedForAPictureAnswersItAndKeepsThePage)
{
    openBrowser();
    typeAddress(http("/pictured.html"));
    ASSERT_TRUE(person->untilSees(QStringLiteral("127.0.0.1 Tidewren Basic")));
    ASSERT_TRUE(person->typeInto(text("user name"), QStringLiteral("alice")));
    ASSERT_TRUE(person->typeInto(text("password"), peer->value("PASSWORD")));
    ASSERT_TRUE(person->tap(text("Log In")));
    EXPECT_EQ(logged(QStringLiteral("GET /basic/member.png 200")), 1);
    ASSERT_TRUE(loaded(QStringLiteral("Pictured")));
    EXPECT_EQ(browser->webView()->url(), QUrl(http("/pictured.html")));
    QString width;
    ASSERT_TRUE(person->until([&] {
        browser->webView()->evaluateJavaScript(QStringLiteral("String(document.getElementById('member').naturalWidth)"),
                                               [&](const QString &w) { width = w; });
        person->pause(100);
        return width == QStringLiteral("30");
    })) << width.toStdString();
    EXPECT_FALSE(person->sees(text("Authentication Required")));
}

// The server's certificate is checked against the authorities of the
// person's NSS database (under HOME): the test CA's server loads, a
// self-signed one alerts with its host and problem, and is not shown.
TEST_P(Browser, CertificatesAreCheckedAgainstTheTrustedAuthorities)
{
    QTemporaryDir privateHome;
    const QString nssdb = QStringLiteral("sql:") + privateHome.path() + QStringLiteral("/.pki/nssdb");
    QDir().mkpath(privateHome.path() + QStringLiteral("/.pki/nssdb"));
    ASSERT_EQ(run(QStringLiteral("certutil"), {"-N", "-d", nssdb, "--empty-password"}), 0);
    ASSERT_EQ(run(QStringLiteral("certutil"),
                  {"-A", "-d", nssdb, "-n", "Tidewren test CA", "-t", "C,,", "-i", peer->value("DIR") + "/ca/ca.pem"}),
              0);
    // Before the web engine starts in this process.
    qputenv("HOME", privateHome.path().toUtf8());
    openBrowser();
    browse(QStringLiteral("https://127.0.0.1:%1/").arg(peer->value("HTTPS_PORT")), QStringLiteral("Hello"));

    typeAddress(QStringLiteral("https://127.0.0.1:%1/second.html").arg(peer->value("UNTRUSTED_PORT")));
    ASSERT_TRUE(person->untilSees(text("Certificate not trusted")));
    EXPECT_TRUE(alertText().contains(QStringLiteral("127.0.0.1"))) << alertText().toStdString();
    EXPECT_EQ(AlertView::visibleAlerts().last()->numberOfButtons(), 1);
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    EXPECT_EQ(browser->titleString(), QStringLiteral("Hello"));
    EXPECT_FALSE(accessLog().contains(QStringLiteral("GET /second.html 200")));
}

// A refused connection alerts; a load the person stops does not.
TEST_P(Browser, ARefusedPortAlertsAndAStoppedLoadDoesNot)
{
    openBrowser();
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(test::closedPort());
    typeAddress(refused);
    ASSERT_TRUE(person->untilSees(text("Error")));
    EXPECT_EQ(alertText(), text("Error") + "|The server 127.0.0.1 refused the connection: nothing answers at this address.");
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    // The engine's page about the refusal is no page to print: the dialog says why and offers no Print.
    ASSERT_TRUE(person->tap(text("Print Settings")));
    ASSERT_TRUE(person->until([&] { return home->nav->topViewController() == home->dialog.get(); }));
    ASSERT_TRUE(person->until([&] { return !home->dialog->isPreparingContent(); }));
    const QString why = alertText();
    EXPECT_TRUE(why.contains(joinedAfterSchemes(refused) + " could not be loaded")) << why.toStdString();
    EXPECT_TRUE(why.contains("refused the connection")) << why.toStdString();
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    EXPECT_EQ(home->dialog->renderer().pageNumberTotal(), 0u);
    const QList<Spot> print = person->findAll(QStringLiteral("Print"));
    ASSERT_FALSE(print.isEmpty());
    EXPECT_EQ(person->whyNotClickable(print.first()), "disabled");
    ASSERT_TRUE(person->tapOver(print.first())); // a click on it starts nothing
    EXPECT_FALSE(home->dialog->renderer().inJob());
    home->nav->popViewControllerAnimated(false);
    person->settle();

    typeAddress(http("/cgi/slow.sh"));
    ASSERT_TRUE(person->until([&] { return browser->isLoading(); }));
    ASSERT_TRUE(person->tap(QStringLiteral("\u2715"))); // stop
    ASSERT_TRUE(person->until([&] { return !browser->isLoading(); }));
    person->pause(500);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty()) << alertText().toStdString();
    EXPECT_TRUE(person->sees(QStringLiteral("\u21bb"))); // reload is back
}

// A link that asks for a new window opens its page in the browser itself.
TEST_P(Browser, ALinkForANewWindowOpensInTheBrowser)
{
    openBrowser();
    browse(http("/blank-link.html"), QStringLiteral("Blank link"));
    ASSERT_TRUE(untilPainted(pageSpot(0.3, 0.6), QColor(0xcc, 0xee, 0xdd)));
    ASSERT_TRUE(person->tap(pageSpot(0.3, 0.6)));
    ASSERT_TRUE(loaded(QStringLiteral("Second")));
    EXPECT_EQ(browser->webView()->url(), QUrl(http("/second.html")));
    EXPECT_EQ(logged(QStringLiteral("GET /second.html 200")), 1);
}

// A script's new window, asked for with no click, opens nowhere: the page
// and its address stay. A click's new window opens in the browser.
TEST_P(Browser, AScriptsWindowOpensNothingAndAClickedOneOpensHere)
{
    openBrowser();
    browse(http("/popup.html"), QStringLiteral("Popup"));
    ASSERT_TRUE(untilPainted(pageSpot(0.3, 0.6), QColor(0xee, 0xcc, 0xdd)));
    EXPECT_EQ(browser->webView()->url(), QUrl(http("/popup.html")));
    ASSERT_TRUE(person->tap(pageSpot(0.3, 0.6)));
    ASSERT_TRUE(loaded(QStringLiteral("Third")));
    EXPECT_EQ(browser->webView()->url(), QUrl(http("/third.html")));
    EXPECT_EQ(logged(QStringLiteral("GET /third.html 200")), 1);
    EXPECT_FALSE(accessLog().contains(QStringLiteral("GET /second.html 200")));
}

// A link to an archive in small letters asks to import it and fetches it
// into a private file; the same name in capitals is not caught.
TEST_P(Browser, ALinkToAZipInSmallLettersIsCaughtAndFetched)
{
    openBrowser();
    QString fetched;
    browser->setArchiveHandler([&](const QString &path, const QString &) { fetched = path; });
    browse(http("/links.html"), QStringLiteral("Links"));

    ASSERT_TRUE(untilPainted(pageSpot(0.6, 0.9), QColor(0xee, 0xdd, 0xcc)));
    ASSERT_TRUE(person->tap(pageSpot(0.6, 0.9))); // A.ZIP
    ASSERT_TRUE(person->until([&] { return accessLog().contains(QStringLiteral("GET /A.ZIP 200")); }));
    person->pause(500);
    EXPECT_FALSE(person->sees(text("Unzip message")));

    ASSERT_TRUE(person->tap(pageSpot(0.1, 0.4))); // a.zip
    ASSERT_TRUE(person->untilSees(text("Unzip message")));
    EXPECT_TRUE(person->sees(QStringLiteral("a.zip")));
    EXPECT_FALSE(accessLog().contains(QStringLiteral("GET /a.zip 200")));
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    ASSERT_TRUE(person->until([&] { return !fetched.isEmpty(); }));
    EXPECT_TRUE(fetched.startsWith(AppHome::tmp())) << fetched.toStdString();
    EXPECT_EQ(QFileInfo(fetched).fileName(), QStringLiteral("a.zip"));
    EXPECT_EQ(QFileInfo(fetched).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QFile got(fetched), sent(docroot() + "/a.zip");
    ASSERT_TRUE(got.open(QIODevice::ReadOnly) && sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), sent.readAll());
}

// A page that never ends loading prints what it shows: once the page
// itself has come, though a frame of it never ends, Print comes on; the
// page whose own text never ends prints once the person stopped it. The
// dialog gets the page's own address and title, counts the pages shown at
// once, and says nothing went wrong.
TEST_P(Browser, APageThatNeverEndsLoadingPrintsWhatItShows)
{
    const struct {
        const char *path, *title;
        QColor colour;
    } cases[] = {{"/waiting.html", "Waiting", QColor(0xcc, 0xdd, 0xee)},
                 {"/cgi/endless.sh", "Endless", QColor(0xdd, 0xee, 0xcc)}};
    openBrowser();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        typeAddress(http(c.path));
        ASSERT_TRUE(untilPainted(pageSpot(0.1, 0.3), c.colour));
        ASSERT_TRUE(browser->isLoading());
        // While it loads the page shows under its address and title, and Print Settings comes on.
        ASSERT_TRUE(person->until([&] { return person->whyNotClickable(person->find(text("Print Settings"))).isEmpty(); }));
        EXPECT_TRUE(browser->isLoading());
        EXPECT_EQ(browser->urlField()->text(), readableAddress(http(c.path)));
        EXPECT_EQ(browser->title(), QString::fromLatin1(c.title));
        ASSERT_TRUE(person->tap(text("Print Settings")));
        ASSERT_TRUE(person->until([&] { return home->nav->topViewController() == home->dialog.get(); }))
            << "on top: " << home->nav->topViewController()->metaObject()->className()
            << "; on screen: " << person->visibleTexts().join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(person->until([&] { return !home->dialog->isPreparingContent(); }));
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty()) << alertText().toStdString();
        EXPECT_GE(home->dialog->renderer().pageNumberTotal(), 1u);
        EXPECT_EQ(home->dialog->renderer().url(), http(c.path));
        EXPECT_EQ(home->dialog->renderer().titleString(), QString::fromLatin1(c.title));
        // The sheet's first page image holds what the page showed.
        const QStringList images = QDir(WebFileManager::webFilesDir()).entryList({"*.png"}, QDir::Files, QDir::Name);
        ASSERT_FALSE(images.isEmpty());
        const QImage sheet(WebFileManager::webFilesDir() + u'/' + images.first());
        ASSERT_FALSE(sheet.isNull());
        EXPECT_EQ(sheet.pixelColor(sheet.width() / 4, sheet.height() / 5), c.colour);
        home->nav->popViewControllerAnimated(false);
        person->settle();
        ASSERT_EQ(home->nav->topViewController(), browser);
    }
}

// Print hands the page's address, title and web view to the print dialog.
TEST_P(Browser, PrintHandsOverTheAddressTitleAndWebView)
{
    openBrowser();
    browse(http("/index.html"), QStringLiteral("Hello"));
    ASSERT_TRUE(person->tap(text("Print Settings")));
    ASSERT_TRUE(person->until([&] { return home->nav->topViewController() == home->dialog.get(); }));
    EXPECT_EQ(home->dialog->renderer().url(), http("/index.html"));
    EXPECT_EQ(home->dialog->renderer().titleString(), QStringLiteral("Hello"));
    EXPECT_EQ(home->dialog->renderer().webView(), browser->webView()->engineView());
}

INSTANTIATE_TEST_SUITE_P(, Browser, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
