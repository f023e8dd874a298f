// The setup manual walked from the home menu in both idioms: downloaded
// from a file server on loopback over HTTPS, shown, printed to a loopback printer,
// and what the printer got drawn by Ghostscript.
#include "WalkPrinter.h"

#include "platform/net/URLConnection.h"
#include "shell/ManualCache.h"
#include "shell/RootViewController.h"
#include "shell/TidewrenNavigationController.h"
#include "support/PdfFixtures.h"
#include "support/PrintCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// Each idiom runs the same walk. Everything the app will reach is set up first: the served PDF,
// the trusted certificate, the manual's URL and the added printer. The walk then goes through two
// screens that each have a Print button, and ends by counting dark pixels on the first page drawn.
class WalkManual : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

} // namespace

TEST_P(WalkManual, ReadsTheManualAndPrintsIt)
{
    START_SNMPD(snmpd, "color-laser");
    QTemporaryDir site;
    QFile pdf(site.filePath(QStringLiteral("manual.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(topThirdBlackPdf());
    // Closing flushes the PDF to disk before the server can be asked for it.
    pdf.close();
    Peer server(QStringLiteral("http-files.sh"), {site.path(), QStringLiteral("--tls")});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    URLConnection::addTrustedCertificates(QSslCertificate::fromPath(server.lines().value(2)));
    // A copy left by an earlier run must not stand in for the download.
    QFile::remove(manualFilePath());
    RawPort printer;
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    UserDefaults::standard().setObject(QStringLiteral("https://127.0.0.1:%1/manual.pdf").arg(server.lines().value(0)),
                                       kManualURLKey);
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    ASSERT_TRUE(person.tap(text("Setup Manual")));
    RootViewController &home = *app.delegate->rootView();
    // The manual may be presented by the root controller or by the navigation controller, so both
    // are checked.
    const auto manualShown = [&] {
        return home.presentedViewController() != nullptr ||
            app.delegate->navigationController()->presentedViewController() != nullptr;
    };
    ASSERT_TRUE(person.until(manualShown));
    ASSERT_TRUE(person.untilTappable(text("Print")));
    ASSERT_TRUE(person.tap(text("Print")));
    // The print dialog's button has the same text, so the manual must be gone before Print is
    // looked for again.
    ASSERT_TRUE(person.until([&] { return !manualShown(); }));

    ASSERT_TRUE(person.untilSees(text("Print"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.untilTappable(text("Print")));
    ASSERT_TRUE(person.tap(text("Print")));
    const QList<QImage> printed = renderPostScript(printer.bytes());
    // Stops here on an empty list, since first() needs a page. The count below samples one pixel
    // in four, so 10000 stands for about 40000 on the page.
    ASSERT_GE(printed.size(), 1);
    // The manual's black band reached the paper.
    EXPECT_GT(darkPixels(printed.first()), 10000);
    // A failed ASSERT returns before this line, so the removal at the start is still needed.
    QFile::remove(manualFilePath());
}

INSTANTIATE_TEST_SUITE_P(, WalkManual, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
