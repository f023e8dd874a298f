// The mail client walked from the home menu to paper in both idioms: a
// printer added through the printer screens, a new Gmail account (its
// preset pointed at the fixture Dovecot) checked by a login, a mailbox and
// a message opened, Print, and the page the loopback printer got drawn by
// Ghostscript, where tesseract reads the message's subject.
#include "WalkPrinter.h"

#include "../mail_ui/MailClientSupport.h"
#include "support/PrintCapture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkMail : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

const QString kMailbox = QStringLiteral("Harbour");
const QString kSubject = QStringLiteral("Quarterly Tide Report");

// One message in a mailbox of its own, written straight into Dovecot.
void writeMessage()
{
    const QStringList conf{QStringLiteral("-c"), dovecot().dir() + QStringLiteral("/conf")};
    QByteArray out;
    ASSERT_EQ(run(QStringLiteral("doveadm"), conf + QStringList{"mailbox", "create", "-u", "alice", kMailbox}, &out), 0)
        << out.toStdString();
    const QByteArray mail = "From: harbour@example.org\r\nTo: alice@example.org\r\nSubject: " + kSubject.toUtf8() +
        "\r\nDate: Thu, 01 Mar 2012 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n<p>High water at noon.</p>\r\n";
    ASSERT_EQ(runWithInput(QStringLiteral("doveadm"), conf + QStringList{"save", "-u", "alice", "-m", kMailbox}, mail, &out), 0)
        << out.toStdString();
}

// The words tesseract reads on a page.
QByteArray readPage(const QImage &page)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("page.png"));
    EXPECT_TRUE(page.save(png));
    QByteArray text;
    EXPECT_EQ(
        run(QStringLiteral("tesseract"), {png, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("3")}, &text), 0)
        << "tesseract-ocr is needed: " << text.constData();
    return text.simplified();
}

} // namespace

TEST_P(WalkMail, AddsAnAccountOpensAMessageAndPrintsIt)
{
    ASSERT_TRUE(keyringBus().started()) << keyringBus().error().toStdString();
    ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
    trustDovecotCA(true);
    writeMessage();
    START_SNMPD(snmpd, "color-laser");
    RawPort printer;
    WalkApp app(GetParam());
    pointPresetsAtDovecot();
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    ASSERT_TRUE(person.tap(text("Mail")));
    if (Device::isPad()) {
        // The lists are the container's left column, shown beside the reader
        // in landscape: the window is turned on its side.
        person.waitForStillScreen();
        app.frame->resize(app.frame->height(), app.frame->width());
        ASSERT_TRUE(person.until([] { return UIInterfaceOrientationIsLandscape(Device::orientation()); }));
    }
    ASSERT_TRUE(person.untilSees(text("Account")));
    person.waitForStillScreen();

    ASSERT_TRUE(addGmailAccount(person));

    ASSERT_TRUE(person.tap(QStringLiteral("Gmail")));
    ASSERT_TRUE(person.untilSees(kMailbox));
    person.waitForStillScreen();
    ASSERT_TRUE(person.tap(kMailbox));
    ASSERT_TRUE(person.untilSees(kSubject));
    person.waitForStillScreen();
    ASSERT_TRUE(person.tap(kSubject));
    ASSERT_TRUE(person.untilTappable(text("Print Settings")));

    ASSERT_TRUE(person.tap(text("Print Settings")));
    ASSERT_TRUE(person.untilSees(text("Print"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.untilTappable(text("Print")));
    ASSERT_TRUE(person.tap(text("Print")));
    const QList<QImage> printed = renderPostScript(printer.bytes());
    ASSERT_GE(printed.size(), 1);
    EXPECT_TRUE(readPage(printed.first()).contains(kSubject.toUtf8())) << readPage(printed.first()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(, WalkMail, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
