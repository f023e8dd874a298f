// The saved files walked from the home menu in both idioms: the Web entry
// of the ring, a page with a link to a ZIP archive, the archive imported
// into the saved files, one of its files opened from the saved-file list
// and printed to a loopback printer, and what the printer got drawn by
// Ghostscript.
#include "WalkPrinter.h"

#include "platform/ui/NavigationController.h"
#include "shell/TidewrenNavigationController.h"
#include "support/PrintCapture.h"
#include "web/ui/TWWebViewController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkSavedFile : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

} // namespace

TEST_P(WalkSavedFile, ImportsAZipAndPrintsOneOfItsFilesFromTheSavedFiles)
{
    START_SNMPD(snmpd, "color-laser");
    QTemporaryDir docroot;
    writeFile(docroot.filePath("links.html"),
              "<html><head><title>Leaflets</title></head><body style='margin:0'>"
              "<a href='leaflets.zip' style='display:block;height:90vh;background:#cde'>leaflets</a></body></html>");
    const QString source = docroot.filePath("source");
    writeFile(source + "/tides/poster.html",
              "<html><head><title>Poster</title></head><body style='margin:0'>"
              "<div style='background:#000;height:300px'></div><h1>High water</h1></body></html>");
    writeFile(source + "/notes.txt", "Low water at noon.\n");
    QByteArray log;
    ASSERT_EQ(
        run(QStringLiteral("sh"), {"-c", "cd \"$1\" && zip -q ../leaflets.zip tides/poster.html notes.txt", "sh", source}, &log),
        0)
        << log.toStdString();
    Peer server(QStringLiteral("lighttpd.sh"), {docroot.path()});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    RawPort printer;
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    ASSERT_TRUE(person.tap(text("Web")));
    ASSERT_TRUE(person.until([&] { return bool(person.find(text("Print Settings"))); }));
    if (!Device::isPad()) {
        ASSERT_TRUE(person.tap(QStringLiteral("URL")));
    }
    ASSERT_TRUE(person.typeInto(text("Web Address"), QStringLiteral("127.0.0.1:%1/links.html").arg(server.value("HTTP_PORT"))));
    person.key(Qt::Key_Return);
    ASSERT_TRUE(person.untilSees(QStringLiteral("Leaflets"))) << person.visibleTexts().join(" | ").toStdString();
    auto *browser = qobject_cast<TWWebViewController *>(app.delegate->navigationController()->topViewController());
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(person.until([&] { return !browser->isLoading(); }));

    // The link, the question, the folder's name as the archive's.
    QWidget *page = browser->webView()->engineView();
    const Spot link{page, QRect(0, page->height() / 4, page->width(), page->height() / 2), {}};
    // The engine drops clicks that come before it has drawn the page: wait for the link's colour (#cde).
    const QPoint inLink(link.rect.width() / 8, link.rect.center().y());
    ASSERT_TRUE(person.until([&] { return page->grab().toImage().pixelColor(inLink) == QColor(0xcc, 0xdd, 0xee); }));
    ASSERT_TRUE(person.tap(link));
    ASSERT_TRUE(person.untilSees(text("Unzip message")));
    ASSERT_TRUE(person.tap(QStringLiteral("OK")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("leaflets"))) << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();
    ASSERT_TRUE(person.tap(text("Done")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("notes.txt"))) << person.visibleTexts().join(" | ").toStdString();

    // The poster, from the saved-file list.
    person.waitForStillScreen();
    ASSERT_TRUE(person.tap(QStringLiteral("\u25A4")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("leaflets")));
    ASSERT_TRUE(person.tap(QStringLiteral("leaflets")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("tides")));
    ASSERT_TRUE(person.tap(QStringLiteral("tides")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("poster.html")));
    ASSERT_TRUE(person.tap(QStringLiteral("poster.html")));
    // The poster's own title says its page came: until the engine starts the
    // load asked for, the browser is not loading and still shows the page before.
    ASSERT_TRUE(person.until([&] {
        return !browser->isLoading() && browser->webView()->url().isLocalFile() &&
            browser->webView()->title() == QStringLiteral("Poster") && browser->titleString() == QStringLiteral("poster.html");
    }));
    ASSERT_TRUE(person.untilTappable(text("Print Settings")));

    ASSERT_TRUE(person.tap(text("Print Settings")));
    ASSERT_TRUE(person.untilSees(text("Print"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.untilTappable(text("Print")));
    ASSERT_TRUE(person.tap(text("Print")));
    const QList<QImage> printed = renderPostScript(printer.bytes());
    ASSERT_GE(printed.size(), 1);
    // The poster's black band reached the paper.
    EXPECT_GT(darkPixels(printed.first()), 10000);
}

INSTANTIATE_TEST_SUITE_P(, WalkSavedFile, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
