// The setup manual from the home menu against a file server on loopback
// over HTTPS (tests/peers/http-files.sh, which logs every request), in both
// idioms: one download then the copy, again after a version change, the copy
// drawn by the page view with no web engine and its pages turned, what a
// failed or wrong reply or a copy that does not open leaves and Retry, an
// address that is not HTTPS, Cancel during the download; and the settings
// screen's bookmarklet help page.
#include "platform/core/LocalizedStrings.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "web/ui/TWPDFView.h"
#include "shell/HelpViewController.h"
#include "shell/ManualCache.h"
#include "shell/ManualViewController.h"
#include "shell/PreferenceViewController.h"
#include "shell/ShellKeys.h"
#include "ShellTestSupport.h"
#include "support/ClickDriver.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// Clicks through the manual screen as a person would and checks three things: what is on screen,
// what the file server logged, and what was kept on disk and in the defaults. A test builds its
// home with openHome first, since the driver and the home are null until then and the other
// helpers use them. A tap on the menu row leads to the download or the kept copy, and the helpers
// then wait for the state that follows. The copy's path lies outside the test's own directory and
// is common to all the tests, so it is cleared before and after each one.
class ManualScreen : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // A failed ASSERT here makes gtest skip the test body, so a body can rely on both files being
    // in place and the server having started.
    void SetUp() override
    {
        QFile pdf(m_site.filePath(QStringLiteral("manual.pdf")));
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write(topThirdBlackPdf());
        pdf.close();
        QFile page(m_site.filePath(QStringLiteral("page.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<!DOCTYPE html><html><body>Moved to the new site.</body></html>");
        page.close();
        // The peer reports its facts as output lines, used here by position: 0 is the port, 1 the
        // path of its request log, 2 the path of its certificate.
        m_server = std::make_unique<Peer>(QStringLiteral("http-files.sh"), QStringList{m_site.path(), QStringLiteral("--tls")});
        ASSERT_TRUE(m_server->started()) << m_server->error().toStdString();
        // Has to come before the first fetch: the downloads run over HTTPS against the peer's own
        // certificate.
        URLConnection::addTrustedCertificates(QSslCertificate::fromPath(m_server->lines().value(2)));
        // A copy left by an earlier run would be opened without a request, and the request counts
        // would then be wrong.
        QFile::remove(manualFilePath());
    }
    void TearDown() override
    {
        // Opening for writing creates the file, and that it exists is the whole signal. It is made
        // while the server still runs, as m_server is destroyed after TearDown.
        QFile released(m_site.filePath(QStringLiteral("released"))); // lets a held reply end
        released.open(QIODevice::WriteOnly);
        // The driver holds a pointer to the clock inside home, so it has to go before home does.
        person.reset();
        home.reset();
        QFile::remove(manualFilePath());
    }
    // May be called again within one test, as the loops over cases do. The kept copy and the
    // server's log carry over from one home to the next; the defaults file does not.
    void openHome(const QString &path, const QString &scheme = QStringLiteral("https"))
    {
        // Static, so the number goes on rising through the tests of both idioms: manual-1.plist,
        // manual-2.plist and so on. No home then finds the manual version that an earlier one
        // recorded.
        static int counter = 0;
        person.reset(); // the last home goes first: it takes its idiom with it
        home.reset();
        const QString url = QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme, m_server->lines().value(0), path);
        home = std::make_unique<HomeScreens>(GetParam(), QStringLiteral("manual-%1.plist").arg(++counter),
                                             [url](UserDefaults &d) { d.setObject(url, kManualURLKey); });
        person = std::make_unique<ClickDriver>(&home->ui->clock.clock());
    }
    // Puts a file on the server.
    void serve(const QString &name, const QByteArray &bytes) { writeFile(m_site.filePath(name), bytes); }
    // Reads the log afresh at each call, so a count taken before a step can be compared with one
    // taken after it. A log that does not open counts as 0.
    int requestsOf(const QString &path) const
    {
        QFile log(m_server->lines().value(1));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        // One line "GET /PATH TIME" per request.
        const QByteArray request = "GET /" + path.toUtf8() + ' ';
        // Each matching line adds 1, as true converts to 1. The space that ends the searched text
        // keeps a longer path out: "GET /manual.pdf " does not match a line for /manual.pdf2.
        int n = 0;
        for (const QByteArray &line : log.readAll().split('\n'))
            n += line.startsWith(request);
        return n;
    }
    // The manual sits on top of a navigation controller presented by either the root screen or the
    // home's navigation controller, so both are asked. The first that presents a navigation
    // controller settles the answer, which is null if another screen is on top there. Null
    // therefore also tells that the manual has closed.
    ManualViewController *manual() const
    {
        for (ViewController *presenter :
             {static_cast<ViewController *>(home->root.get()), static_cast<ViewController *>(home->nav.get())}) {
            if (auto *nav = dynamic_cast<NavigationController *>(presenter->presentedViewController()))
                return qobject_cast<ManualViewController *>(nav->topViewController());
        }
        return nullptr;
    }
    // The manual's page as the page view draws it, once it is placed on screen.
    TWPDFView *shownPage() const
    {
        // Null unless there is exactly one page view and the driver finds a spot for it on screen,
        // so a page view that exists but is not yet placed does not count.
        const QList<TWPDFView *> pages = manual() ? manual()->view()->findChildren<TWPDFView *>() : QList<TWPDFView *>();
        return pages.size() == 1 && person->spotOf(pages.first()) ? pages.first() : nullptr;
    }
    // Whether the page view shows colour in the page's middle.
    bool showsColour(const QColor &colour) const
    {
        TWPDFView *page = shownPage();
        if (!page)
            return false;
        // The middle is taken from the grabbed image's own size, which holds at any device pixel
        // ratio. The match is exact, so it suits pages filled with one flat colour.
        const QImage drawn = page->grab().toImage();
        return drawn.pixelColor(drawn.width() / 2, drawn.height() / 2) == colour;
    }
    // False both when Print is absent and when it is there but cannot be clicked. A test that
    // means "there but off" has to look for the button first.
    bool printEnabled() const
    {
        const Spot print = person->find(text("Print"));
        return print && person->whyNotClickable(print).isEmpty();
    }
    ::testing::AssertionResult openManualAndWaitForPrint()
    {
        // Returns the result instead of asserting, so the caller's ASSERT_TRUE stops the test at
        // its own line. On a timeout the message lists the texts then on screen.
        if (auto tapped = person->tap(text("Setup Manual")); !tapped)
            return tapped;
        if (!person->until([&] { return manual() && printEnabled(); }))
            return ::testing::AssertionFailure() << person->visibleTexts().join(" | ").toStdString();
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult cancelManual()
    {
        if (auto tapped = person->tap(text("Cancel")); !tapped)
            return tapped;
        // Waits for the screen to be gone and not just for the tap, so the next step starts from
        // the home menu.
        if (!person->until([&] { return manual() == nullptr; }))
            return ::testing::AssertionFailure() << "the manual stayed";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<HomeScreens> home;
    std::unique_ptr<ClickDriver> person;

private:
    // Declared before m_server and so destroyed after it: the directory outlives the server that
    // serves from it.
    QTemporaryDir m_site;
    std::unique_ptr<Peer> m_server;
};

} // namespace

TEST_P(ManualScreen, DownloadsOnceThenShowsItsCopyAndAgainAfterAnUpdate)
{
    openHome(QStringLiteral("manual.pdf"));
    ASSERT_TRUE(openManualAndWaitForPrint());
    EXPECT_TRUE(shownPage());
    // The screen gives its file as a URL string, so the plain path is converted before the two are
    // compared.
    EXPECT_EQ(manual()->filePath(), QUrl::fromLocalFile(manualFilePath()).toString());
    QFile copy(manualFilePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith("%PDF-"));
    // Kept for the end of the test, where the same value has to be back after the forced update.
    const QString version = home->defaults->stringForKey(kManualVersionKey);
    EXPECT_FALSE(version.isEmpty());
    EXPECT_EQ(requestsOf(QStringLiteral("manual.pdf")), 1);
    ASSERT_TRUE(cancelManual());

    // The next visit opens the copy without the network.
    ASSERT_TRUE(openManualAndWaitForPrint());
    // Still 1: the second visit reached an enabled Print without adding a line to the log.
    EXPECT_EQ(requestsOf(QStringLiteral("manual.pdf")), 1);
    ASSERT_TRUE(cancelManual());

    // Another application version fetches it once more.
    home->defaults->setObject(QStringLiteral("0.0.1"), kManualVersionKey);
    // The recorded version now differs from the one the first download stored, which makes the
    // copy due although the file is still there.
    ASSERT_TRUE(openManualAndWaitForPrint());
    EXPECT_EQ(requestsOf(QStringLiteral("manual.pdf")), 2);
    EXPECT_EQ(home->defaults->stringForKey(kManualVersionKey), version);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

// The copy is drawn by the program's own page view, with no web engine in
// the screen, a page at a time: forward and back turn its pages.
TEST_P(ManualScreen, TheCopyIsDrawnPageByPageWithoutTheWebEngine)
{
    // One colour for each page, so the pixel in the middle tells which page is drawn.
    const QColor colours[] = {QColor(30, 150, 200), QColor(200, 120, 30)};
    serve(QStringLiteral("two.pdf"),
          pdfDocument(2, [&](QPainter &p, QRect area, int index) { p.fillRect(area, colours[index]); }));
    openHome(QStringLiteral("two.pdf"));
    ASSERT_TRUE(openManualAndWaitForPrint());
    // Waits, because Print can be enabled before the page has been painted.
    EXPECT_TRUE(person->until([&] { return showsColour(colours[0]); })) << "the first page is not drawn";
    // Both checks are needed: findChildren searches the descendants and leaves out the view it is
    // called on.
    EXPECT_FALSE(qobject_cast<QWebEngineView *>(manual()->view()));
    EXPECT_TRUE(manual()->view()->findChildren<QWebEngineView *>().isEmpty());
    ASSERT_TRUE(person->untilTappable(QStringLiteral("\u25B6")));
    ASSERT_TRUE(person->tap(QStringLiteral("\u25B6")));
    EXPECT_TRUE(person->until([&] { return showsColour(colours[1]); })) << "the second page is not drawn";
    ASSERT_TRUE(person->untilTappable(QStringLiteral("\u25C0")));
    ASSERT_TRUE(person->tap(QStringLiteral("\u25C0")));
    EXPECT_TRUE(person->until([&] { return showsColour(colours[0]); })) << "the first page is not drawn again";
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

// Print opens the print dialog in the manual's place; back from the dialog,
// Main shows again, with no picture of the dialog left over it.
TEST_P(ManualScreen, BackFromItsPrintDialogShowsMainAgain)
{
    openHome(QStringLiteral("manual.pdf"));
    ASSERT_TRUE(openManualAndWaitForPrint());
    ASSERT_TRUE(person->tap(text("Print")));
    // Two things have to be true: the manual is no longer presented, and the dialog is on top of
    // the home's own navigation stack.
    ASSERT_TRUE(person->until([&] { return manual() == nullptr && home->nav->topViewController() == home->dialog.get(); }));
    // The back button's label is U+2039 and a space, then the title of the screen beneath.
    ASSERT_TRUE(person->tap(QStringLiteral("\u2039 ") + text("Main")));
    ASSERT_TRUE(person->until([&] { return home->nav->topViewController() == home->root.get(); }));
    // Waits, since the picture may still be there for a moment after Main is on top again.
    EXPECT_TRUE(person->until([&] { return home->root->captureView() == nullptr; }))
        << "a picture of the print dialog stays over Main";
    EXPECT_TRUE(home->nav->isToolbarHidden());
    EXPECT_TRUE(person->untilTappable(text("Setup Manual")));
}

// A copy that is there but does not open is said so, with Print off, and Retry fetches it anew.
TEST_P(ManualScreen, ACopyThatDoesNotOpenIsToldAndFetchedAgainOnRetry)
{
    openHome(QStringLiteral("manual.pdf"));
    writeFile(manualFilePath(), topThirdBlackPdf().left(200)); // a copy with no version recorded: not due
    ASSERT_TRUE(person->tap(text("Setup Manual")));
    // The first 200 bytes keep the "%PDF-" start but not the rest of the document, so the file
    // looks like a PDF and still cannot be opened.
    ASSERT_TRUE(person->untilSees(text("Manual_NotOpened"))) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(printEnabled());
    // No request yet, so the message is about the copy on disk and not about a failed download.
    EXPECT_EQ(requestsOf(QStringLiteral("manual.pdf")), 0);
    ASSERT_TRUE(person->tap(text("Retry")));
    ASSERT_TRUE(person->until([&] { return manual() && printEnabled(); })) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(shownPage());
    EXPECT_EQ(requestsOf(QStringLiteral("manual.pdf")), 1);
}

TEST_P(ManualScreen, AFailedOrWrongReplyIsToldAndKeepsNothing)
{
    QByteArray large = topThirdBlackPdf();
    // Pads the document with spaces to one byte over the limit: 5,000 bytes would get
    // kMaxManualBytes + 1 - 5,000 spaces. It still begins as a real PDF, so its size is what sets
    // it apart.
    large.append(kMaxManualBytes + 1 - large.size(), ' ');
    serve(QStringLiteral("large.pdf"), large);
    const struct {
        const char *path;
        QString why; // what the page says after it could not be downloaded
    } cases[] = {
        {"missing.pdf", QString()},
        {"page.html", text("Manual_NotPDF")},
        {"large.pdf", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // A new home for each case, so the check for a recorded version sees this case's defaults
        // alone.
        openHome(QString::fromLatin1(c.path));
        ASSERT_TRUE(person->tap(text("Setup Manual")));
        ASSERT_TRUE(person->untilSees(text("Manual_DownloadFailed"))) << person->visibleTexts().join(" | ").toStdString();
        if (!c.why.isEmpty()) {
            EXPECT_TRUE(person->sees(c.why));
        }
        EXPECT_TRUE(person->sees(text("Retry")));
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        EXPECT_FALSE(QFile::exists(manualFilePath()));
        EXPECT_FALSE(home->defaults->hasKey(kManualVersionKey));
        EXPECT_FALSE(printEnabled());
        ASSERT_TRUE(cancelManual());
    }
}

TEST_P(ManualScreen, RetryFetchesTheManualOnceItIsThere)
{
    openHome(QStringLiteral("later.pdf"));
    ASSERT_TRUE(person->tap(text("Setup Manual")));
    ASSERT_TRUE(person->untilSees(text("Retry"))) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person->sees(text("Manual_DownloadFailed")));
    const int before = requestsOf(QStringLiteral("later.pdf"));
    // Asks for at least one request here and for a higher count at the end, so the test does not
    // depend on how many requests one attempt makes.
    EXPECT_GE(before, 1);
    serve(QStringLiteral("later.pdf"), topThirdBlackPdf());
    ASSERT_TRUE(person->tap(text("Retry")));
    ASSERT_TRUE(person->until([&] { return manual() && printEnabled(); })) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(person->sees(text("Manual_DownloadFailed")));
    EXPECT_TRUE(shownPage());
    EXPECT_GT(requestsOf(QStringLiteral("later.pdf")), before);
}

TEST_P(ManualScreen, AnAddressThatIsNotHttpsIsNotFetched)
{
    for (const char *scheme : {"http", "ftp"}) {
        SCOPED_TRACE(scheme);
        // The file does exist on the server, so the failure comes from the address and not from a
        // missing manual.
        openHome(QStringLiteral("manual.pdf"), QString::fromLatin1(scheme));
        ASSERT_TRUE(person->tap(text("Setup Manual")));
        ASSERT_TRUE(person->untilSees(text("Manual_DownloadFailed"))) << person->visibleTexts().join(" | ").toStdString();
        EXPECT_TRUE(person->sees(text("Manual_NotHTTPS")));
        ASSERT_TRUE(cancelManual());
    }
    EXPECT_EQ(requestsOf(QStringLiteral("manual.pdf")), 0);
    EXPECT_FALSE(QFile::exists(manualFilePath()));
}

TEST_P(ManualScreen, CancelDuringTheDownloadClosesWithoutAnAlert)
{
    openHome(QStringLiteral("held/manual.pdf"));
    ASSERT_TRUE(person->tap(text("Setup Manual")));
    ASSERT_TRUE(person->until([&] { return manual() && manual()->isDownloading(); }));
    // Waits until a Print button is on screen. Without this, the next check would also pass with
    // no button there at all.
    ASSERT_TRUE(person->until([&] { return !person->findAll(text("Print")).isEmpty(); }));
    EXPECT_FALSE(printEnabled());
    ASSERT_TRUE(cancelManual());
    // Gives a late alert or a late file time to appear before the checks that there is none.
    person->pause(500);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_FALSE(QFile::exists(manualFilePath()));
    EXPECT_FALSE(home->defaults->hasKey(kManualVersionKey));
}

TEST_P(ManualScreen, TheBookmarkletRowOfTheSettingsShowsItsHelpPage)
{
    openHome(QStringLiteral("manual.pdf"));
    ASSERT_TRUE(person->tap(text("Setup")));
    ASSERT_TRUE(person->untilSees(text("Default Paper Size:")));
    TableView *table = home->root->preferenceViewController()->tableView();
    TableViewCell *row = nullptr;
    // Looks at the first row of each section until the label matches. Each row is scrolled into
    // view and settled first, as a table need not have a cell for a row out of sight; hence also
    // the null check.
    for (int s = 0; s < table->numberOfSections() && !row; ++s) {
        table->scrollToRowAtIndexPath({s, 0}, UITableViewScrollPosition::Middle, false);
        person->settle();
        TableViewCell *cell = table->cellForRowAtIndexPath({s, 0});
        if (cell && cell->textLabel()->text() == text("Bookmarklet"))
            row = cell;
    }
    ASSERT_TRUE(row);
    ASSERT_TRUE(person->tap(text("Bookmarklet"), row));
    ASSERT_TRUE(person->untilSees(text("oKarun Bookmarklet")));
    auto *help = qobject_cast<HelpViewController *>(home->nav->topViewController());
    ASSERT_TRUE(help);
    const QUrl page =
        HelpViewController::bundlePage(text(GetParam() == UIUserInterfaceIdiom::Pad ? "Bookmarklet_Pad" : "Bookmarklet_Phone"));
    // The address is checked too, because a view that has not begun to load also reports that it
    // is not loading.
    ASSERT_TRUE(person->until([&] { return !help->webView()->isLoading() && help->webView()->url() == page; }));
    EXPECT_EQ(help->webView()->title(), QStringLiteral("Tidewren Bookmarklet"));
}

// Runs every test of the fixture twice, and the returned word ends the test's name, as in
// Idioms/ManualScreen.RetryFetchesTheManualOnceItIsThere/Pad.
INSTANTIATE_TEST_SUITE_P(Idioms, ManualScreen, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
