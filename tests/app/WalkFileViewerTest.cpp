// PDF files handed to Tidewren from outside (the desktop's "open with", a
// second start) walked in both idioms: a protected one opens in the file
// viewer, which asks for its password; an open one in the browser, which
// draws it at once. Each page is printed to a loopback printer and what the
// printer got is drawn by Ghostscript.
#include "WalkPrinter.h"

#include "support/PrintCapture.h"
#include "support/TestSupport.h"
#include "files_ui/WebDAVDounloadViewController.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkFileViewer : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

} // namespace

TEST_P(WalkFileViewer, PrintsAProtectedPDFHandedOverAtLaunch)
{
    START_SNMPD(snmpd, "color-laser");
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    writeHalfBlackPdf(plain);
    const QString locked = dir.filePath(QStringLiteral("Harbour dues.pdf"));
    QByteArray out;
    ASSERT_EQ(run(QStringLiteral("qpdf"), {"--encrypt", "tide", "harbour", "256", "--", plain, locked}, &out), 0)
        << out.toStdString();
    RawPort printer;
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    app.delegate->handleOpenURL(QUrl::fromLocalFile(locked).toString());
    ASSERT_TRUE(person.untilSees(text("Encrypted PDF"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.typeInto(text("password"), QStringLiteral("tide")));
    ASSERT_TRUE(person.tap(text("OK")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour dues.pdf")));
    // The unlocked page itself reaches the paper.
    printShownFileAsHalfBlackPage(person, printer);
}

TEST_P(WalkFileViewer, DrawsAndPrintsAPdfHandedToTheRunningInstance)
{
    WalkApp app(GetParam());
    printPdfHandedToTheRunningInstance(app, builtProgram(TIDEWREN_BINARY));
}

INSTANTIATE_TEST_SUITE_P(, WalkFileViewer, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
