// The file viewer opened on the home menu's stack in both idioms, used as a
// person does: files shown, password prompts answered by typing, pages
// turned, Print tapped, an archive imported through the bookmark editor.
// Encrypted PDF files are made by qpdf at test time; the page view is
// compared with pdftoppm's rendering of the same page.
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "shell/ShellTestSupport.h"
#include "stores/WebFileManager.h"
#include "support/ClickDriver.h"
#include "support/ScriptedDownload.h"
#include "support/TestSupport.h"
#include "web/WebBookMarkManager.h"
#include "web/ui/DocumentsTableViewController.h"
#include "web/ui/TWPDFView.h"
#include "files_ui/WebDAVDounloadViewController.h"
#include "webdav/QMDownloadControllerBase.h"
#include "WebBookMarkTestSupport.h"
#include "ZipFixtures.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// A PDF of pages pages, each a black block and its number, at path.
void writePdf(const QString &path, int pages)
{
    auto pdf = CGContext::createPDF(path, CGRectMake(0, 0, 200, 300));
    ASSERT_TRUE(pdf);
    for (int page = 1; page <= pages; ++page) {
        pdf->beginPage();
        pdf->setFillColor(0, 1);
        pdf->fillRect(CGRectMake(20, 180, 60, 100));
        pdf->setFillColor(0.2f, 0.4f, 0.8f, 1);
        pdf->fillRect(CGRectMake(120, 20, 60, 40));
        pdf->saveGState();
        pdf->translateCTM(0, 300);
        pdf->scaleCTM(1, -1);
        pdf->setFillColor(0, 1);
        drawInRect(*pdf, QStringLiteral("Page %1").arg(page), CGRectMake(20, 150, 160, 40), UIFont::systemFontOfSize(16));
        pdf->restoreGState();
        pdf->endPage();
    }
    pdf->close();
}

// Whether the page view draws its page: the page's black block among its pixels.
bool showsPage(TWPDFView *view)
{
    const QImage drawn = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qGray(drawn.pixel(x, y)) < 40)
                return true;
    return false;
}

// qpdf with the arguments; 0 is success, 3 success with warnings.
void qpdf(const QStringList &args)
{
    QByteArray out;
    const int rc = run(QStringLiteral("qpdf"), args, &out);
    ASSERT_TRUE(rc == 0 || rc == 3) << "qpdf " << args.join(' ').toStdString() << ": " << out.toStdString();
}

// A home menu that notes what reaches printing from the viewer.
class RecordingHome : public RootViewController {
public:
    using RootViewController::RootViewController;
    void printActionWebDAV(const QString &url, const QString &title, QObject *webView, const QString &password,
                           std::shared_ptr<DownloadedFile> file) override
    {
        printed.append({url, title, password, file ? file->path() : QString()});
        RootViewController::printActionWebDAV(url, title, webView, password, std::move(file));
    }
    struct Print {
        QString url, title, password;
        QString file; // the downloaded file the job holds; empty when none
    };
    QList<Print> printed;
};

class FileViewer : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        test::storeTrees(QVariant(), QVariant());
        ui = std::make_unique<UiFixture>(GetParam());
        dialog = std::make_shared<PrintViewController>(std::make_shared<IdleEngine>(), &UserDefaults::standard());
        home = std::make_shared<RecordingHome>(dialog, UserDefaults::standard());
        nav = std::make_shared<TidewrenNavigationController>(home);
        ui->window->setRootViewController(nav);
        ui->window->makeKeyAndVisible();
        person = std::make_unique<ClickDriver>(&ui->clock.clock());
        person->settle();
    }
    void TearDown() override
    {
        for (AlertView *a : AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        person->waitForStillScreen();
        viewer.reset();
        nav.reset();
        home.reset();
        dialog.reset();
        ui.reset();
        person.reset();
    }

    // The viewer pushed on the home menu for the file at path, as the documents list does.
    void open(const QString &path)
    {
        auto screen = std::make_shared<WebDAVDounloadViewController>();
        screen->setUrlString(path);
        screen->setTitleString(QFileInfo(path).fileName());
        viewer = screen;
        nav->pushViewController(screen, false);
        person->settle();
    }
    bool printEnabled() const { return person->whyNotClickable(person->find(text("Print Settings"))).isEmpty(); }
    // The window's pixel at a point of view, as the screen shows it.
    QRgb pixelOnScreen(QWidget *view, QPoint point) const
    {
        return ui->window->grab().toImage().pixel(view->mapTo(ui->window.get(), point));
    }
    // Whether the Print button is on, under whatever covers it.
    bool printButtonOn() const
    {
        const QList<Spot> spots = person->findAll(text("Print Settings"));
        return !spots.isEmpty() && spots.first().widget->isEnabled();
    }
    // The file is on show: loaded, titled (whole, or cut short where a
    // phone's bar has no room for it), printable.
    ::testing::AssertionResult shown(const QString &title)
    {
        if (!person->until([&] { return printEnabled(); }))
            return ::testing::AssertionFailure() << "Print stays disabled: " << person->visibleTexts().join(" | ").toStdString();
        if (!person->sees(title) && nav->navigationBar()->titleText() != title)
            return ::testing::AssertionFailure() << "no title " << title.toStdString();
        return ::testing::AssertionSuccess();
    }
    // Types into the password prompt on screen and taps OK.
    void answerPrompt(const QString &password)
    {
        ASSERT_TRUE(person->untilSees(text("Encrypted PDF"))) << person->visibleTexts().join(" | ").toStdString();
        ASSERT_TRUE(person->typeInto(text("password"), password));
        ASSERT_TRUE(person->tap(text("OK")));
        person->settle();
    }
    bool printDialogShown() const { return nav->topViewController() == dialog.get(); }
    // The archive fixture, copied into Documents, opened and its import prompt answered OK.
    void importArchive(const char *fixture)
    {
        const QString archive = AppHome::documents() + u'/' + QLatin1String(fixture);
        QFile::remove(archive);
        ASSERT_TRUE(QFile::copy(zipFixture(QLatin1String(fixture)), archive));
        open(archive);
        ASSERT_TRUE(person->untilSees(text("Unzip message")));
        ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    }

    QTemporaryDir dir;
    std::unique_ptr<UiFixture> ui;
    std::shared_ptr<PrintViewController> dialog;
    std::shared_ptr<RecordingHome> home;
    std::shared_ptr<TidewrenNavigationController> nav;
    std::shared_ptr<WebDAVDounloadViewController> viewer;
    std::unique_ptr<ClickDriver> person;
};

// Local files of the kinds a person opens: shown with their name as title
// and printable, a PDF by the viewer itself and a page by the web view; a
// kind the engine cannot draw says so and prints nothing.
TEST_P(FileViewer, ShowsLocalFilesByKind)
{
    const QString pdf = dir.filePath(QStringLiteral("100% draft.pdf"));
    writePdf(pdf, 1);
    const QString note = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Tide at 06:12\n");
    f.close();
    for (const QString &path : {pdf, note}) {
        SCOPED_TRACE(path.toStdString());
        open(path);
        ASSERT_TRUE(shown(QFileInfo(path).fileName()));
        EXPECT_FALSE(person->sees(text("Viewer_CannotShow")));
        EXPECT_EQ(QUrl(viewer->urlString()), QUrl::fromLocalFile(path));
        EXPECT_EQ(bool(viewer->pageView()), path == pdf);
        if (path != pdf) {
            EXPECT_EQ(viewer->webView()->url(), QUrl::fromLocalFile(path));
        }
        EXPECT_EQ(viewer->password(), "");
        nav->popViewControllerAnimated(false);
        person->settle();
    }

    const QString sheet = dir.filePath(QStringLiteral("budget.ods"));
    QFile ods(sheet);
    ASSERT_TRUE(ods.open(QIODevice::WriteOnly));
    ods.write(QByteArray("PK\x03\x04", 4) + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet");
    ods.close();
    open(sheet);
    ASSERT_TRUE(person->untilSees(text("Viewer_CannotShow")));
    EXPECT_TRUE(person->sees(QStringLiteral("budget.ods")));
    EXPECT_FALSE(printEnabled());
}

// Opened from the Documents folder, a PDF's viewer shows Print Settings
// whole in its bar: the back button gives up its title, and the file's
// name its room, first.
TEST_P(FileViewer, PrintSettingsReadsWholeInTheBar)
{
    auto folder = std::make_shared<DocumentsTableViewController>();
    folder->setRoot(QDir::cleanPath(AppHome::documents()));
    nav->pushViewController(folder, false);
    for (const QString name : {"Map.pdf", "Tide table for the whole year.pdf"}) {
        SCOPED_TRACE(name.toStdString());
        const QString pdf = dir.filePath(name);
        writePdf(pdf, 1);
        open(pdf);
        ASSERT_TRUE(person->until([&] { return viewer->pageView() != nullptr; }));
        const BarButtonItemPtr item = viewer->navigationItem().rightBarButtonItem();
        const QAbstractButton *print = nav->navigationBar()->buttonForItem(item.get());
        ASSERT_NE(print, nullptr);
        EXPECT_EQ(print->text(), text("Print Settings"));
        EXPECT_EQ(nav->navigationBar()->titleText(), name);
        nav->popViewControllerAnimated(false);
        person->settle();
    }
}

// A downloaded page runs in a sealed view: it reaches neither the user's
// other files nor the network, and its links lead nowhere.
TEST_P(FileViewer, AShownPageReachesNoOtherFileAndNoServer)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        delete server.nextPendingConnection();
    });
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    QImage(8, 8, QImage::Format_RGB32).save(secret);
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    const QString page = dir.filePath(QStringLiteral("page.html"));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<html><head><title>Sealed</title></head><body>"
                           "<img id=local src='%1'><img id=remote src='%2pixel.png'>"
                           "<a id=away href='%2away.html' style='display:block;height:90vh'>away</a>"
                           "<script>fetch('%2fetch').catch(() => {});</script></body></html>")
                .arg(QUrl::fromLocalFile(secret).toString(), remote)
                .toUtf8());
    f.close();

    open(page);
    ASSERT_TRUE(shown(QStringLiteral("page.html")));
    QString widths;
    viewer->webView()->evaluateJavaScript(
        QStringLiteral("document.getElementById('local').naturalWidth + ',' + document.getElementById('remote').naturalWidth"),
        [&](const QString &result) { widths = result; });
    ASSERT_TRUE(person->until([&] { return !widths.isEmpty(); }));
    EXPECT_EQ(widths, "0,0");
    // A tap on the link keeps the page.
    ASSERT_TRUE(person->tap(viewer->webView()));
    person->pause(500);
    EXPECT_EQ(viewer->webView()->url(), QUrl::fromLocalFile(page));
    EXPECT_EQ(connections, 0);
}

// A download followed to its end: the bar moves, the finished file is
// shown under its own name, an archive is offered for import; a server's
// error status is told in its words, any other failure with what failed,
// and a sign-in the person cancelled not at all.
TEST_P(FileViewer, FollowsADownloadToItsEnd)
{
    const auto start = [&] {
        auto download = std::make_shared<ScriptedDownload>();
        auto screen = std::make_shared<WebDAVDounloadViewController>();
        screen->setDounloadController(download);
        download->setDelegate(screen.get());
        viewer = screen;
        nav->pushViewController(screen, false);
        person->settle();
        return download;
    };
    auto download = start();
    ASSERT_TRUE(viewer->progressView());
    download->moveTo(0.5f);
    EXPECT_FLOAT_EQ(viewer->progressView()->progress(), 0.5f);
    download->finishWith(QStringLiteral("Tide 100% a%41.txt"), "High water 06:12\n");
    ASSERT_TRUE(shown(QStringLiteral("Tide 100% a%41.txt")));
    EXPECT_FALSE(viewer->progressView());
    EXPECT_TRUE(person->whyNotClickable(person->find(QStringLiteral("+"))).isEmpty());
    nav->popViewControllerAnimated(false);
    person->settle();

    download = start();
    download->finishWith(QStringLiteral("photos.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    ASSERT_TRUE(person->untilSees(text("Unzip message")));
    EXPECT_TRUE(person->sees(QStringLiteral("photos.zip")));
    ASSERT_TRUE(person->tap(QStringLiteral("Cancel")));
    nav->popViewControllerAnimated(false);
    person->settle();

    struct Failure {
        const char *domain;
        long long code;
        const char *description;
        const char *title; // the alert's title key; none: nothing told
        const char *message; // what the alert says
    };
    for (const Failure &f :
         {Failure{"com.vorlendix.serverResponse.error", 404, "", "WebDAV_Invalid_Server_Title", "not found"},
          Failure{"NSURLErrorDomain", QNetworkReply::RemoteHostClosedError, "127.0.0.1: The server sent 10 of 1000 bytes",
                  "Viewer_DownloadFailed_Title", "127.0.0.1: The server sent 10 of 1000 bytes"},
          Failure{"com.vorlendix.evernote.download.error", 3, "", "Viewer_DownloadFailed_Title",
                  "com.vorlendix.evernote.download.error"},
          Failure{"NSURLErrorDomain", QNetworkReply::OperationCanceledError, "127.0.0.1: The sign-in was cancelled.", nullptr,
                  nullptr}}) {
        SCOPED_TRACE(f.domain);
        download = start();
        download->failWith(Error{QString::fromLatin1(f.domain), f.code, {}, QString::fromLatin1(f.description), {}});
        person->settle();
        EXPECT_FALSE(viewer->progressView());
        EXPECT_FALSE(printEnabled());
        if (!f.title) {
            EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        } else {
            ASSERT_TRUE(person->untilSees(text(f.title)));
            ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
            EXPECT_TRUE(AlertView::visibleAlerts().front()->message().contains(QString::fromLatin1(f.message)))
                << AlertView::visibleAlerts().front()->message().toStdString();
            ASSERT_TRUE(person->tap(QStringLiteral("OK")));
            ASSERT_TRUE(person->untilGone(text(f.title)));
        }
        nav->popViewControllerAnimated(false);
        person->settle();
    }
}

// One encrypted document, its opening password (none: no prompt) and the
// printing passwords typed in turn, each printing or refused.
struct PrintTry {
    const char *typed;
    bool prints;
};
struct EncryptedCase {
    const char *name;
    QStringList encryption; // qpdf's --encrypt arguments; empty: a plain PDF
    const char *opening;
    QList<PrintTry> printing; // empty: Print goes at once
};

const EncryptedCase kEncrypted[] = {
    {"plain", {}, "", {}},
    {"empty user password, printing refused", {"", "own", "256", "--print=none"}, "", {{"wrong", false}, {"own", true}}},
    {"AES-256, printing and copying refused",
     {"user", "own", "256", "--print=none", "--extract=n"},
     "user",
     {{"user", false}, {"wrong", false}, {"own", true}}},
    // Copying allowed does not make any other password a printing one.
    {"copying only", {"user", "own", "256", "--print=none", "--extract=y"}, "user", {{"other", false}, {"own", true}}},
    {"AES-256, printing allowed", {"user", "own", "256"}, "user", {}},
    // Passwords in other letters (UTF-8, as AES-256 takes them).
    {"AES-256, passwords in other letters",
     {"pässwörd", "пароль", "256", "--print=none"},
     "pässwörd",
     {{"пароли", false}, {"пароль", true}}},
};

TEST_P(FileViewer, UnlocksPagesAndPrintsEncryptedPDFs)
{
    for (const EncryptedCase &c : kEncrypted) {
        SCOPED_TRACE(c.name);
        const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
        writePdf(plain, 2);
        const QString path = dir.filePath(QStringLiteral("%1.pdf").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        if (c.encryption.isEmpty())
            QFile::copy(plain, path);
        else
            qpdf(QStringList{QStringLiteral("--encrypt")} + c.encryption + QStringList{"--", plain, path});
        const qsizetype printsBefore = home->printed.size();

        open(path);
        const QString opening = QString::fromUtf8(c.opening);
        if (!opening.isEmpty())
            answerPrompt(opening);
        else
            EXPECT_FALSE(person->sees(text("Encrypted PDF")));
        ASSERT_TRUE(viewer->pageView());
        EXPECT_TRUE(showsPage(viewer->pageView()));
        EXPECT_EQ(viewer->pdfPage(), 1);
        EXPECT_EQ(viewer->password(), opening);
        // Page 1 of 2: back disabled; forward turns to page 2, which has no next.
        EXPECT_FALSE(person->whyNotClickable(person->find(QStringLiteral("\u25C0"))).isEmpty());
        ASSERT_TRUE(person->tap(QStringLiteral("\u25B6")));
        person->settle();
        EXPECT_EQ(viewer->pdfPage(), 2);
        EXPECT_FALSE(person->whyNotClickable(person->find(QStringLiteral("\u25B6"))).isEmpty());
        EXPECT_TRUE(person->whyNotClickable(person->find(QStringLiteral("\u25C0"))).isEmpty());
        ASSERT_TRUE(person->until([&] { return printEnabled(); }));
        ASSERT_TRUE(person->tap(text("Print Settings")));
        person->settle();
        for (const PrintTry &t : c.printing) {
            SCOPED_TRACE(t.typed);
            EXPECT_FALSE(printDialogShown());
            answerPrompt(QString::fromUtf8(t.typed));
            if (t.prints)
                break;
            ASSERT_TRUE(person->untilSees(text("Wrong password enterd")));
            ASSERT_TRUE(person->tap(QStringLiteral("OK")));
            person->settle();
            // The pages on show stay.
            EXPECT_TRUE(viewer->pageView());
            ASSERT_TRUE(person->tap(text("Print Settings")));
            person->settle();
        }
        ASSERT_TRUE(person->until([&] { return printDialogShown(); }));
        ASSERT_EQ(home->printed.size(), printsBefore + 1);
        EXPECT_EQ(home->printed.last().password, opening);
        EXPECT_EQ(QUrl(home->printed.last().url).toLocalFile(), path);
        nav->popToRootViewControllerAnimated(false);
        person->settle();
    }
}

// A next download (the pad's viewer follows each one) while a file is on
// show: Print is off while it runs, and when the shown page finishes loading
// again meanwhile (a late load on a busy machine), Print hands the job the
// shown file, whole, never the next one still being written.
TEST_P(FileViewer, PrintsTheShownFileWhileTheNextOneDownloads)
{
    auto shownDownload = std::make_shared<ScriptedDownload>();
    auto screen = std::make_shared<WebDAVDounloadViewController>();
    screen->setDounloadController(shownDownload);
    shownDownload->setDelegate(screen.get());
    viewer = screen;
    nav->pushViewController(screen, false);
    person->settle();
    shownDownload->finishWith(QStringLiteral("Tides.txt"), "High water 06:12\n");
    ASSERT_TRUE(shown(QStringLiteral("Tides.txt")));
    const QString shownPath = shownDownload->contentPath();

    // The next download, as the pad's home menu hands it over, its file half written.
    auto next = std::make_shared<ScriptedDownload>();
    const QString growing = ScriptedDownload::freshDownloadPath(QStringLiteral("Currents.txt"));
    QFile partial(growing);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("Low wa");
    partial.close();
    next->setContentPath(growing);
    screen->doStop();
    next->setDelegate(screen.get());
    screen->setDounloadController(next);
    screen->hidePopover();
    shownDownload.reset();
    next->moveTo(0.3f);
    person->settle();
    EXPECT_FALSE(printEnabled());
    EXPECT_TRUE(QFile::exists(shownPath));

    viewer->webView()->reload();
    ASSERT_TRUE(person->until([&] { return printEnabled(); }));
    ASSERT_TRUE(person->tap(text("Print Settings")));
    ASSERT_TRUE(person->until([&] { return !home->printed.isEmpty(); }));
    EXPECT_EQ(home->printed.last().file, shownPath);
    EXPECT_EQ(QUrl(home->printed.last().url).toLocalFile(), shownPath);
    EXPECT_EQ(home->printed.last().title, QStringLiteral("Tides.txt"));
    nav->popToRootViewControllerAnimated(false);
    person->settle();
}

// A wrong opening password shows nothing and leaves Print off (the owner
// password cannot sneak the document to a job that could not open it); its
// alert goes with OK, tapped or by Return, and the password is asked again;
// Cancel leaves the viewer (phone) or turns printing off (pad).
TEST_P(FileViewer, AWrongOrCancelledOpeningPasswordShowsNothing)
{
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    writePdf(plain, 1);
    const QString path = dir.filePath(QStringLiteral("locked.pdf"));
    qpdf({"--encrypt", "user", "own", "256", "--print=none", "--", plain, path});

    open(path);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Return" : "tap");
        answerPrompt(byKey ? QStringLiteral("own?") : QStringLiteral("nope"));
        ASSERT_TRUE(person->untilSees(text("Wrong password enterd")));
        EXPECT_FALSE(viewer->pageView());
        EXPECT_EQ(viewer->password(), "");
        EXPECT_FALSE(person->find(QStringLiteral("\u25C0")));
        // Still locked: nothing shows (the page's place is the viewer's
        // white, dimmed under the alert) and Print stays off.
        EXPECT_EQ(viewer->webView()->alpha(), 0);
        EXPECT_GT(qGray(pixelOnScreen(viewer->webView(), QPoint(viewer->webView()->width() / 2, 8))), 100);
        EXPECT_FALSE(printButtonOn());
        if (byKey)
            person->key(Qt::Key_Return);
        else
            ASSERT_TRUE(person->tap(QStringLiteral("OK")));
        ASSERT_TRUE(person->untilGone(text("Wrong password enterd")));
        ASSERT_TRUE(person->untilSees(text("Enter password")));
        EXPECT_EQ(nav->topViewController(), viewer.get());
    }
    EXPECT_TRUE(home->printed.isEmpty());
    // The right password opens it and turns Print on; the job gets that password.
    answerPrompt(QStringLiteral("user"));
    ASSERT_TRUE(shown(QStringLiteral("locked.pdf")));
    ASSERT_TRUE(person->tap(text("Print Settings")));
    answerPrompt(QStringLiteral("own"));
    ASSERT_TRUE(person->until([&] { return printDialogShown(); }));
    ASSERT_EQ(home->printed.size(), 1);
    EXPECT_EQ(home->printed.last().password, QStringLiteral("user"));
    nav->popToRootViewControllerAnimated(false);
    person->settle();

    nav->popViewControllerAnimated(false);
    person->settle();
    open(path);
    ASSERT_TRUE(person->untilSees(text("Encrypted PDF")));
    ASSERT_TRUE(person->tap(text("Cancel")));
    if (GetParam() == UIUserInterfaceIdiom::Phone) {
        EXPECT_TRUE(person->until([&] { return nav->topViewController() == home.get(); }));
    } else {
        person->pause(1500);
        EXPECT_EQ(nav->topViewController(), viewer.get());
        EXPECT_FALSE(viewer->rightButton()->isEnabled());
    }
}

// The password typed and Return pressed while the screen was still busy
// making the viewer (the first web view of a run takes seconds) wait for
// the prompt and reach its field: the wrong one is refused as wrong, the
// right one opens the document. Nothing is taken as an empty answer.
TEST_P(FileViewer, KeysTypedBeforeThePromptReachIt)
{
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    writePdf(plain, 1);
    const QString path = dir.filePath(QStringLiteral("locked.pdf"));
    qpdf({"--encrypt", "user", "own", "256", "--print=none", "--", plain, path});

    person->typeAhead(ui->window->windowHandle(), QStringLiteral("nope"), Qt::Key_Return);
    open(path);
    // Return answered the prompt: with the password typed, refused, not as an empty answer.
    ASSERT_TRUE(person->untilGone(text("Enter password")));
    ASSERT_FALSE(AlertView::visibleAlerts().isEmpty()) << person->visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person->untilSees(text("Wrong password enterd"))) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(nav->topViewController(), viewer.get());
    EXPECT_FALSE(viewer->pageView());
    EXPECT_FALSE(printButtonOn());
    person->key(Qt::Key_Return);
    ASSERT_TRUE(person->untilSees(text("Enter password")));
    // Typed at once, while the prompt still fades in.
    person->typeAhead(ui->window->windowHandle(), QStringLiteral("user"), Qt::Key_Return);
    ASSERT_TRUE(shown(QStringLiteral("locked.pdf")));
    EXPECT_EQ(viewer->password(), QStringLiteral("user"));
}

// Turning the pages of a long PDF leaves the viewer holding what it held at
// its first page: the arrows' buttons follow their items, and the page
// views go as their pages do.
TEST_P(FileViewer, TurningPagesHoldsNoMoreThanTheFirstPage)
{
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    const int pages = 40;
    writePdf(path, pages);
    open(path);
    ASSERT_TRUE(shown(QStringLiteral("long.pdf")));
    Toolbar *bar = viewer->toolBar();
    ASSERT_TRUE(bar);
    const QPointer<QAbstractButton> forward =
        qobject_cast<QAbstractButton *>(person->find(QStringLiteral("\u25B6")).widget.data());
    ASSERT_TRUE(forward);
    const qsizetype widgets = viewer->view()->findChildren<QWidget *>().size();
    for (int page = 2; page <= pages; ++page) {
        ASSERT_TRUE(person->tap(QStringLiteral("\u25B6")));
        ASSERT_TRUE(person->until([&] { return viewer->pdfPage() == page; }));
        ASSERT_EQ(viewer->view()->findChildren<TWPDFView *>().size(), 1);
    }
    EXPECT_FALSE(person->whyNotClickable(person->find(QStringLiteral("\u25B6"))).isEmpty());
    // The same button, turned off at the last page; no button made meanwhile.
    EXPECT_TRUE(forward);
    EXPECT_FALSE(forward && forward->isEnabled());
    EXPECT_EQ(viewer->view()->findChildren<QWidget *>().size(), widgets);
}

// Opening the next file after an unlocked one takes its pages and its
// password away: a plain PDF shows its own pages, a page shows in the web
// view again.
TEST_P(FileViewer, TheNextFileTakesTheUnlockedPagesAway)
{
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    writePdf(plain, 1);
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    qpdf({"--encrypt", "user", "own", "256", "--", plain, locked});
    const QString note = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Tide at 06:12\n");
    f.close();

    open(locked);
    answerPrompt(QStringLiteral("user"));
    const QPointer<TWPDFView> unlocked = viewer->pageView();
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(viewer->webView()->alpha(), 0);
    viewer->setUrlString(plain);
    viewer->setTitleString(QStringLiteral("plain.pdf"));
    viewer->requestURL();
    ASSERT_TRUE(shown(QStringLiteral("plain.pdf")));
    EXPECT_FALSE(unlocked);
    ASSERT_TRUE(viewer->pageView());
    EXPECT_EQ(viewer->password(), "");

    viewer->setUrlString(note);
    viewer->setTitleString(QStringLiteral("notes.txt"));
    viewer->requestURL();
    ASSERT_TRUE(shown(QStringLiteral("notes.txt")));
    EXPECT_FALSE(viewer->pageView());
    EXPECT_EQ(viewer->webView()->alpha(), 1);
    EXPECT_FALSE(person->find(QStringLiteral("\u25C0")));
}

// A ZIP archive in the viewer: OK, then Done in the editor, puts its files
// into the saved-file list under a folder named after it, with their bytes,
// and shows the last one; Cancel imports nothing and keeps the archive.
TEST_P(FileViewer, ImportsAnArchiveIntoTheSavedFiles)
{
    const QString archive = AppHome::documents() + QStringLiteral("/import.zip");
    QFile::remove(archive);
    ASSERT_TRUE(QFile::copy(zipFixture(QStringLiteral("import.zip")), archive));
    const QByteArray archiveBytes = [&] {
        QFile f(archive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    open(archive);
    ASSERT_TRUE(person->untilSees(text("Unzip message")));
    ASSERT_TRUE(person->tap(QStringLiteral("Cancel")));
    person->settle();
    EXPECT_TRUE(UserDefaults::standard().objectForKey(QStringLiteral("File Lists")).isNull());
    EXPECT_TRUE(QFile::exists(archive));

    nav->popViewControllerAnimated(false);
    person->settle();
    open(archive);
    ASSERT_TRUE(person->untilSees(text("Unzip message")));
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    ASSERT_TRUE(person->until([&] { return bool(person->find(QStringLiteral("Done"))); }));
    ASSERT_TRUE(person->tap(QStringLiteral("Done")));
    ASSERT_TRUE(shown(QStringLiteral("z.txt")));

    const QVariantList stored = UserDefaults::standard().objectForKey(QStringLiteral("File Lists")).toList();
    ASSERT_EQ(stored.size(), 2);
    const QVariantMap folder = stored.at(1).toMap();
    EXPECT_EQ(folder.value("Name").toString(), "import");
    // a/b/x.txt, a/y.txt, z.txt: each saved file holds its entry's bytes.
    QMap<QString, QByteArray> saved;
    const std::function<void(const QVariantList &)> walk = [&](const QVariantList &level) {
        for (const QVariant &node : level) {
            const QVariantMap map = node.toMap();
            if (map.value("Kind").toLongLong() == kWebBookMarkFolder) {
                walk(map.value("Object").toList());
                continue;
            }
            QFile file(WebFileManager::saveDir() + u'/' + map.value("Object").toMap().value("Saved Name").toString());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            saved.insert(map.value("Name").toString(), file.readAll());
        }
    };
    walk(folder.value("Object").toList());
    EXPECT_EQ(saved, (QMap<QString, QByteArray>{{"x.txt", "x\n"}, {"y.txt", "y\n"}, {"z.txt", "z\n"}}));
    // A saved file's archive stays as it was.
    QFile kept(archive);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), archiveBytes);
}

// Names as Windows tools write them come in as folders: Shift-JIS whose
// characters end in the byte of "\\" (outside a Japanese language), and "\\"
// as the separator.
TEST_P(FileViewer, ImportsWindowsNamesAsTheirFolders)
{
    const struct {
        const char *fixture;
        QStringList paths; // the saved files under the archive's folder
    } cases[] = {
        {"shift-jis-5c.zip", {QStringLiteral("ソフト/表.txt")}},
        {"backslashes.zip", {QStringLiteral("docs/notes/a.txt"), QStringLiteral("top.txt")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        test::storeTrees(QVariant(), QVariant());
        ASSERT_NO_FATAL_FAILURE(importArchive(c.fixture));
        ASSERT_TRUE(person->until([&] { return bool(person->find(QStringLiteral("Done"))); }))
            << person->visibleTexts().join(" | ").toStdString();
        ASSERT_TRUE(person->tap(QStringLiteral("Done")));
        ASSERT_TRUE(person->until([&] { return !person->find(QStringLiteral("Done")); }));
        // The files are recorded once the import, which runs off the screen's thread, has stored them all.
        const auto storedPaths = [] {
            const QVariantList stored = UserDefaults::standard().objectForKey(QStringLiteral("File Lists")).toList();
            QStringList paths;
            if (stored.size() != 2)
                return paths;
            const std::function<void(const QVariantList &, const QString &)> walk = [&](const QVariantList &level,
                                                                                        const QString &above) {
                for (const QVariant &node : level) {
                    const QVariantMap map = node.toMap();
                    const QString path = above + map.value("Name").toString();
                    if (map.value("Kind").toLongLong() == kWebBookMarkFolder)
                        walk(map.value("Object").toList(), path + u'/');
                    else
                        paths << path;
                }
            };
            walk(stored.at(1).toMap().value("Object").toList(), QString());
            paths.sort();
            return paths;
        };
        QStringList paths;
        EXPECT_TRUE(person->until([&] { return !(paths = storedPaths()).isEmpty(); }));
        EXPECT_EQ(paths, c.paths);
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        nav->popToRootViewControllerAnimated(false);
        person->settle();
    }
}

// An archive that yields nothing says why once OK is tapped, and nothing is imported.
TEST_P(FileViewer, AnArchiveThatYieldsNothingSaysWhy)
{
    const struct {
        const char *fixture;
        const char *message;
    } cases[] = {
        {"zip64.zip", "The archive is in the ZIP64 format, which cannot be read here."},
        {"twenty.zip", "The archive is damaged or cut short."},
        {"not-an-archive.zip", "The file is not a ZIP archive."},
        {"encrypted.zip", "secret.txt: It is encrypted."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_NO_FATAL_FAILURE(importArchive(c.fixture));
        ASSERT_TRUE(person->untilSees(text("The archive could not be imported.")))
            << person->visibleTexts().join(" | ").toStdString();
        ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
        EXPECT_TRUE(AlertView::visibleAlerts().front()->message().contains(QString::fromUtf8(c.message)))
            << AlertView::visibleAlerts().front()->message().toStdString();
        ASSERT_TRUE(person->tap(QStringLiteral("OK")));
        ASSERT_TRUE(person->untilGone(text("The archive could not be imported.")));
        EXPECT_TRUE(UserDefaults::standard().objectForKey(QStringLiteral("File Lists")).isNull());
        nav->popToRootViewControllerAnimated(false);
        person->settle();
    }
}

INSTANTIATE_TEST_SUITE_P(, FileViewer, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });

// A page whose /Rotate is 90 is drawn upright, scaled to fit and centred:
// the page view matches pdftoppm's rendering of the page.
TEST(TWPDFViewTest, ARotatedPageMatchesPdftoppm)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    writePdf(plain, 1);
    const QString turned = dir.filePath(QStringLiteral("turned.pdf"));
    qpdf({plain, "--rotate=+90", "--", turned});
    // The turned page is 300 x 200 points: 600 x 400 pixels at 144 dpi.
    QByteArray out;
    ASSERT_EQ(run(QStringLiteral("pdftoppm"), {"-r", "144", "-png", "-singlefile", turned, dir.filePath("expected")}, &out), 0)
        << out.toStdString();
    const QImage expected = QImage(dir.filePath("expected.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), QSize(600, 400));

    const auto pdf = PDFDocument::open(turned);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->rotationAngle(1), 90);
    // Wider than the page: grey bands left and right, the page centred between.
    TWPDFView view(CGRectMake(0, 0, 800, 400), pdf.get(), 1);
    const QImage drawn = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.size(), QSize(800, 400));
    EXPECT_NEAR(qGray(drawn.pixel(50, 200)), 0.7 * 255, 1);
    EXPECT_NEAR(qGray(drawn.pixel(750, 200)), 0.7 * 255, 1);
    const QImage page = drawn.copy(100, 0, 600, 400);
    long long total = 0;
    int far = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 600; ++x) {
            const int d = std::abs(qGray(page.pixel(x, y)) - qGray(expected.pixel(x, y)));
            total += d;
            far += d > 64;
        }
    }
    // Edges of shapes and glyphs may fall a pixel apart; the picture may not.
    EXPECT_LT(double(total) / (600 * 400), 4.0);
    EXPECT_LT(far, 600 * 400 / 100);
}

} // namespace
