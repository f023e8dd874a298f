// The browser walked from the home menu in both idioms: the Web entry of
// the ring, an address typed, the page on screen printed to a loopback
// printer, and what the printer got drawn by Ghostscript.
#include "WalkPrinter.h"

#include "support/PrintCapture.h"
#include "web/ui/TWWebViewController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkBrowser : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

} // namespace

TEST_P(WalkBrowser, BrowsesToAPageAndPrintsIt)
{
    START_SNMPD(snmpd, "color-laser");
    QTemporaryDir docroot;
    QFile page(docroot.filePath(QStringLiteral("news.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Harbour News</title></head><body style='margin:0'>"
               "<div style='background:#000;height:300px'></div><h1>Tide tables</h1></body></html>");
    page.close();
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
    ASSERT_TRUE(person.typeInto(text("Web Address"), QStringLiteral("127.0.0.1:%1/news.html").arg(server.value("HTTP_PORT"))));
    person.key(Qt::Key_Return);
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour News"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.untilTappable(text("Print Settings")));

    ASSERT_TRUE(person.tap(text("Print Settings")));
    ASSERT_TRUE(person.untilSees(text("Print"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.untilTappable(text("Print")));
    ASSERT_TRUE(person.tap(text("Print")));
    const QList<QImage> printed = renderPostScript(printer.bytes());
    ASSERT_GE(printed.size(), 1);
    // The black band of the page, at least, reached the paper.
    EXPECT_GT(darkPixels(printed.first()), 10000);
}

INSTANTIATE_TEST_SUITE_P(, WalkBrowser, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
