// The print dialog in mode 6, both idioms: a web address is downloaded and,
// when it is no document, captured from the web view before its pages are
// counted, behind the busy overlay and without stopping the dialog's event
// loop. The pages come from a loopback HTTP server that can hold its answer
// back.
#include "platform/core/Device.h"
#include "platform/core/WebLoadFailure.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UiTestSupport.h"
#include "platform/ui/WebView.h"
#include "printdialog/PrintViewController.h"
#include "stores/WebFileManager.h"
#include "support/ClickDriver.h"
#include "support/PdfFixtures.h"
#include "support/PrintCapture.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// An engine that is never asked to print here.
class IdleEngine : public PrintEngine {
public:
    bool doPrint(QVariantMap, oKarunDraw *, DrawCallback) override { return false; }
    float pageProgress() const override { return -1; }
    int printPageNumber() const override { return 0; }
    float jobProgress() const override { return 0; }
    void printCancel() override {}
    bool canPrintKind(int, bool) const override { return true; }
    const void *sender() const override { return this; }
};

// A PDF of pages pages, each with a red square.
void writeRedPdf(const QString &path, int pages)
{
    test::writePdf(path, pages, [](QPainter &p, QRect, int) { p.fillRect(QRect(100, 100, 2000, 2000), QColor(200, 30, 40)); });
}

// Whether a preview shows empty paper: white throughout the sheet (its
// light pixels), whatever its edges blend into the black around it.
bool showsEmptyPaper(const QImage &preview)
{
    const QImage rgb = preview.convertToFormat(QImage::Format_RGB32);
    QRect sheet;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (qGray(rgb.pixel(x, y)) > 128)
                sheet |= QRect(x, y, 1, 1);
        }
    }
    if (sheet.width() < 10 || sheet.height() < 10)
        return false;
    sheet.adjust(2, 2, -2, -2);
    for (int y = sheet.top(); y <= sheet.bottom(); ++y) {
        for (int x = sheet.left(); x <= sheet.right(); ++x) {
            if ((rgb.pixel(x, y) & 0xffffff) != 0xffffff)
                return false;
        }
    }
    return true;
}

class PrintDialogWebTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        writeRedPdf(site.filePath("doc.pdf"), 3);
        QFile::copy(test::fixture("web/stripes-750.html"), site.filePath("stripes-750.html"));
        server = std::make_unique<test::Peer>("http-files.sh", QStringList{site.path()});
        ASSERT_TRUE(server->started()) << server->error().toStdString();
        WebFileManager::deleteWebFiles();
        ui = std::make_unique<test::UiFixture>(GetParam());
        person = std::make_unique<test::ClickDriver>(&ui->clock.clock());
        defaults = std::make_unique<UserDefaults>(QDir(test::tidewrenHome()).filePath("web-dialog.plist"));
        const QVariantMap printer{{"Host Name", "office"},  {"Printer Name", "Model"},
                                  {"Printer Kind ID", 4},   {"Printer IPAddress", "127.0.0.1"},
                                  {"Printer Colorants", 4}, {"Printer Port", 1}};
        defaults->setObject(QVariantList{printer}, "Printers");
        defaults->setObject("office", "Default Printer");
        view.resize(400, 300);
        view.show();
    }
    void TearDown() override
    {
        for (AlertView *a : AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        dialog.reset();
        nav.reset();
        person.reset();
        ui.reset();
    }

    QString address(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server->lines().value(0), path);
    }
    // The browser shows the page, then hands it to the dialog, which is pushed.
    void open(const QString &url, QWebEngineView *shown, std::shared_ptr<PrintEngine> engine = std::make_shared<IdleEngine>())
    {
        dialog = std::make_shared<PrintViewController>(std::move(engine), defaults.get());
        dialog->setUrl(url);
        dialog->setTitleString("A page");
        dialog->setWebView(shown);
        dialog->setMode(6);
        dialog->reload();
        nav = std::make_shared<NavigationController>(dialog);
        ui->window->setRootViewController(nav);
        ui->window->makeKeyAndVisible();
    }
    void load(const QString &url)
    {
        bool loaded = false;
        const auto c = QObject::connect(&view, &QWebEngineView::loadFinished, [&] { loaded = true; });
        view.load(QUrl(url));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, tw::test::workWaitMs()));
        QObject::disconnect(c);
    }
    bool prepared()
    {
        return QTest::qWaitFor([&] { return !dialog->isPreparingContent(); }, tw::test::workWaitMs());
    }
    QString pageLabel() const { return dialog->pageButton()->titleForState(UIControlStateNormal); }

    QTemporaryDir site;
    std::unique_ptr<test::Peer> server;
    QWebEngineView view;
    std::unique_ptr<test::UiFixture> ui;
    std::unique_ptr<test::ClickDriver> person;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<PrintViewController> dialog;
    std::shared_ptr<NavigationController> nav;
};

} // namespace

TEST_P(PrintDialogWebTest, SlowPdfIsDownloadedBehindTheOverlayWhileTheLoopTurns)
{
    // The server holds the document until the dialog's loop has turned twice
    // during the download: a dialog that waited for it on its own thread
    // would never let it go.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (dialog && dialog->isPreparingContent() && ++ticks == 2) {
            EXPECT_TRUE(QFile(site.filePath("released")).open(QIODevice::WriteOnly));
        }
    });
    tick.start(20);
    open(address("held/doc.pdf"), &view);
    // Back from appearing at once: the download goes on behind the overlay.
    ASSERT_TRUE(dialog->isPreparingContent());
    EXPECT_FALSE(dialog->printingView()->isHidden());
    EXPECT_EQ(dialog->printStatus()->text(), "Processing…");
    EXPECT_FALSE(dialog->printButton()->isEnabled());
    ASSERT_TRUE(prepared()) << "the dialog's loop stood still during the download";
    EXPECT_GE(ticks, 2);

    EXPECT_TRUE(dialog->printingView()->isHidden());
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::None);
    EXPECT_EQ(pageLabel(), "1 / 3");
    EXPECT_EQ(dialog->endPage(), 3);
    EXPECT_TRUE(dialog->printButton()->isEnabled());
    EXPECT_TRUE(WebFileManager::captureHoldsPDF());
    EXPECT_FALSE(dialog->previewView()->image().CGImage().isNull());
}

TEST_P(PrintDialogWebTest, HtmlPageIsCapturedFromTheWebViewThenCounted)
{
    load(address("stripes-750.html"));
    open(address("stripes-750.html"), &view);
    ASSERT_TRUE(prepared());
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::None);
    EXPECT_FALSE(WebFileManager::captureHoldsPDF());
    // 750 CSS pixels through a 300-pixel screen at zoom 1: three screenfuls.
    EXPECT_EQ(WebFileManager::webFilesCount(), 3);
    EXPECT_EQ(pageLabel(), "1 / 3");
    EXPECT_TRUE(dialog->printButton()->isEnabled());
}

TEST_P(PrintDialogWebTest, FailedDownloadsAreToldToTheUser)
{
    const struct {
        const char *path;
        bool withView;
        const char *says;
    } cases[] = {{"missing.png", true, "HTTP 404"}, {"stripes-750.html", false, "is not on show here"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        WebFileManager::deleteWebFiles();
        open(address(c.path), c.withView ? &view : nullptr);
        ASSERT_TRUE(prepared());
        EXPECT_TRUE(dialog->printingView()->isHidden());
        ASSERT_EQ(dialog->shownAlert(), PrintAlert::ContentError);
        EXPECT_EQ(dialog->alertView()->title(), "Cannot Read the Page");
        EXPECT_TRUE(dialog->alertView()->message().contains(c.says)) << dialog->alertView()->message().toStdString();
        EXPECT_TRUE(dialog->alertView()->message().contains(joinedAfterSchemes(address(c.path))));
        EXPECT_EQ(pageLabel(), "0 / 0");
        ASSERT_TRUE(person->tap(dialog->alertView()->buttonAtIndex(0)));
    }
}

// A page that could not be read leaves nothing to print: once the person
// has answered the alert, Print cannot be clicked, Return prints nothing,
// and the printer (socat, which ends with its first connection) is never
// reached. The browser's view with no address fails as a page does, its
// alert naming what it could not read without a gap for a missing address.
// A view whose page failed to load shows the engine's page about it, which
// is no page to print: the alert says why in our words.
TEST_P(PrintDialogWebTest, APageThatCouldNotBeReadOffersNoPrintAndSendsNothing)
{
    test::Peer printer("socat-raw.sh");
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    QWebEngineView empty;
    empty.resize(400, 300);
    empty.show();
    WebView refusedView(CGRectMake(0, 0, 400, 300));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(test::closedPort());
    refusedView.loadRequest(QUrl(refused));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !pageLoadFailure(refusedView.engineView()->page()).isEmpty(); }, tw::test::workWaitMs()));
    const struct {
        const char *what;
        QString url;
        QWebEngineView *shown;
        const char *says;
    } cases[] = {{"missing page", address("missing.png"), &view, "HTTP 404"},
                 {"no address", QString(), &empty, "page without an address"},
                 {"refused page", refused, refusedView.engineView(), "refused the connection"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WebFileManager::deleteWebFiles();
        open(c.url, c.shown,
             std::make_shared<oKarunPrintEngine>(std::make_shared<test::PeerPortFactory>(printer.lines().value(0).toInt())));
        dialog->renderer().setWebLoadLimit(3000); // the capture's own wait for a page that never paints
        ASSERT_TRUE(prepared());
        ASSERT_EQ(dialog->shownAlert(), PrintAlert::ContentError);
        const QString message = dialog->alertView()->message();
        EXPECT_FALSE(message.contains("  ")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_FALSE(message.contains("net::")) << message.toStdString();
        // The address is never broken right after its scheme.
        if (const qsizetype scheme = message.indexOf("://"); scheme >= 0) {
            QTextBoundaryFinder lines(QTextBoundaryFinder::Line, message);
            lines.setPosition(int(scheme + 3));
            EXPECT_FALSE(lines.isAtBoundary()) << message.toStdString();
        }
        ASSERT_TRUE(person->tap(dialog->alertView()->buttonAtIndex(0)));
        ASSERT_TRUE(person->until([] { return AlertView::visibleAlerts().isEmpty(); }));

        EXPECT_EQ(pageLabel(), "0 / 0");
        EXPECT_TRUE(showsEmptyPaper(dialog->previewView()->image().CGImage())) << "the preview draws a page";
        const QList<test::Spot> print = person->findAll("Print");
        ASSERT_EQ(print.size(), 1);
        EXPECT_EQ(person->whyNotClickable(print.first()), "disabled");
        ASSERT_TRUE(person->tapOver(print.first())); // a click on it starts nothing
        person->key(Qt::Key_Return);
        EXPECT_FALSE(dialog->renderer().inJob());
        EXPECT_TRUE(dialog->printingView()->isHidden());
        person->settle();
        EXPECT_TRUE(test::processRunning(printer.pid()));
        EXPECT_TRUE(test::readFile(printer.lines().value(1)).isEmpty());
    }
}

// An empty page in the browser, or an empty text document in the viewer,
// has nothing to print: the alert says so, and once the person has answered
// it Print cannot be clicked (no blank sheet goes out).
TEST_P(PrintDialogWebTest, AnEmptyPageOrDocumentSaysSoAndOffersNoPrint)
{
    const QString text = site.filePath("empty.txt");
    ASSERT_TRUE(QFile(site.filePath("empty.html")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile(text).open(QIODevice::WriteOnly));
    for (const QString &url : {address("empty.html"), QUrl::fromLocalFile(text).toString()}) {
        SCOPED_TRACE(url.toStdString());
        WebFileManager::deleteWebFiles();
        load(url);
        open(url, &view);
        ASSERT_TRUE(prepared());
        ASSERT_EQ(dialog->shownAlert(), PrintAlert::ContentError);
        EXPECT_EQ(dialog->alertView()->message(),
                  joinedAfterSchemes("The page " + url + " is empty, so there is nothing to print."));
        ASSERT_TRUE(person->tap(dialog->alertView()->buttonAtIndex(0)));
        ASSERT_TRUE(person->until([] { return AlertView::visibleAlerts().isEmpty(); }));
        EXPECT_EQ(pageLabel(), "0 / 0");
        const QList<test::Spot> print = person->findAll("Print");
        ASSERT_EQ(print.size(), 1);
        EXPECT_EQ(person->whyNotClickable(print.first()), "disabled");
        EXPECT_EQ(WebFileManager::webFilesCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Idioms, PrintDialogWebTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
