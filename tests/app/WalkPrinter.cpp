// The printer the walks print to, added through the printer screens as a
// person adds it: the snmpd printer at 127.0.0.1, PostScript, raw to a port.
#include "WalkPrinter.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/graphics/CGContext.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/WebView.h"
#include "printdialog/AddPrinterViewController.h"
#include "printdialog/PrinterInfoViewController.h"
#include "printdialog/PrinterStore.h"
#include "shell/RootViewController.h"
#include "shell/TidewrenNavigationController.h"
#include "support/PrintCapture.h"
#include "web/ui/TWWebViewController.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>

namespace tw::test {

namespace {

// Calls back with every event of the application while it lives.
class EventWatch : public QObject {
public:
    explicit EventWatch(std::function<void(QObject *, QEvent *)> seen) : m_seen(std::move(seen))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        m_seen(object, event);
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> m_seen;
};

} // namespace

void openNewPrinterForm(WalkApp &app)
{
    ClickDriver &person = app.person;
    ASSERT_TRUE(person.tap(text("Add Printer")));
    ASSERT_TRUE(person.untilSees(text("<Add Printer>")));
    // On pad the form stands beside the list already, and the add row shows it
    // again; on phone the add row opens it.
    ASSERT_TRUE(person.tap(text("<Add Printer>")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_IPAddress")));
    // The form is titled by what it does, without the menu's ellipsis.
    EXPECT_EQ(form(app).title(), text("Add Printer"));
}

PrinterInfoViewController &form(WalkApp &app)
{
    return *app.delegate->rootView()->addPrinterViewController()->printerInfoViewController();
}

void choosePostScript(ClickDriver &person)
{
    ASSERT_TRUE(person.tap(text("PCL")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Select PDL title")));
    ASSERT_TRUE(person.tap(text("PS")));
    // A language with models of its own pushes their list as it is chosen.
    person.waitForStillScreen();
    if (person.sees(QStringLiteral("Laser 9")) && !person.sees(text("Done"))) {
        ASSERT_TRUE(person.tap(QStringLiteral("Laser 9")));
    }
    ASSERT_TRUE(person.untilSees(text("Done")));
    ASSERT_TRUE(person.tap(text("Done")));
    ASSERT_TRUE(person.untilGone(text("PrinterInfo_Select PDL title")));
}

void addPrinterWithRawPort(WalkApp &app, const SnmpOptions &snmp, int port)
{
    ClickDriver &person = app.person;
    openNewPrinterForm(app);
    form(app).queries().setSnmpOptions(snmp);
    ASSERT_TRUE(person.typeInto(text("PrinterInfo_IPAddress"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Check")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Add")));
    choosePostScript(person);
    ASSERT_TRUE(person.tap(text("PrinterInfo_Advanced")));
    // The last three digits on the picker's wheels: a click on a wheel, then the digit typed.
    ASSERT_TRUE(person.untilSees(text("Port9100 Setting")));
    const auto pickers = Window::keyWindow()->findChildren<PickerView *>();
    ASSERT_FALSE(pickers.isEmpty());
    const QString digits = QString::number(port).right(3);
    for (int wheel = 0; wheel < 3; ++wheel) {
        QListWidget *list = pickers.last()->wheel(wheel);
        ASSERT_TRUE(person.tap(QStringLiteral("1"), list));
        person.type(digits.mid(wheel, 1));
    }
    ASSERT_TRUE(person.untilSees(QString::number(port)));
    ASSERT_TRUE(person.tap(text("Done")));
    ASSERT_TRUE(person.untilGone(text("Port9100 Setting")));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Add")));
    ASSERT_TRUE(person.until([] { return PrinterStore().count() == 1; }));
    EXPECT_EQ(PrinterStore().printerAt(0).value(PrinterKey::Port9100Number).toInt(), port);
    // The list no longer highlights the add row: on pad the form beside it
    // shows the printer added; on phone the list is back on its own.
    ASSERT_TRUE(person.untilSees(QStringLiteral("‹ ") + text("Main")));
    TableView *list = app.delegate->rootView()->addPrinterViewController()->tableView();
    const TableViewCell *addRow = list->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(addRow, nullptr);
    EXPECT_FALSE(addRow->isSelected());
    if (Device::isPad()) {
        EXPECT_EQ(form(app).printerDic().value(PrinterKey::HostName), QStringLiteral("127.0.0.1"));
    }
    // Back to the home menu.
    ASSERT_TRUE(person.tap(QStringLiteral("‹ ") + text("Main")));
    ASSERT_TRUE(person.untilSees(text("Album")));
}

int darkPixels(const QImage &page)
{
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2) {
        const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); x += 2)
            dark += qGray(line[x]) < 96;
    }
    return dark;
}

void writeHalfBlackPdf(const QString &path)
{
    auto pdf = CGContext::createPDF(path, CGRectMake(0, 0, 595, 842));
    ASSERT_TRUE(pdf);
    pdf->beginPage();
    pdf->setFillColor(0, 1);
    pdf->fillRect(CGRectMake(0, 421, 595, 421));
    pdf->endPage();
    pdf->close();
}

std::pair<double, double> darkHalves(const QImage &page)
{
    long long top = 0, bottom = 0, count = 0;
    for (int y = 0; y < page.height(); y += 2) {
        for (int x = 0; x < page.width(); x += 2) {
            const bool dark = qGray(page.pixel(x, y)) < 96;
            (y < page.height() / 2 ? top : bottom) += dark;
            count += y < page.height() / 2;
        }
    }
    return {double(top) / count, double(bottom) / count};
}

void printShownFileAsHalfBlackPage(ClickDriver &person, RawPort &printer)
{
    ASSERT_TRUE(person.untilTappable(text("Print Settings")));
    ASSERT_TRUE(person.tap(text("Print Settings")));
    ASSERT_TRUE(person.untilTappable(text("Print")));
    ASSERT_TRUE(person.tap(text("Print")));
    const QList<QImage> pages = renderPostScript(printer.bytes());
    ASSERT_EQ(pages.size(), 1);
    const auto [top, bottom] = darkHalves(pages.first());
    EXPECT_GT(top, 0.6);
    EXPECT_LT(bottom, 0.05);
}

void printPdfHandedToTheRunningInstance(WalkApp &app, const QString &binary)
{
    START_SNMPD(snmpd, "color-laser");
    RawPort printer;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());
    QTemporaryDir dir;
    const QString name = QStringLiteral("Tide table.pdf");
    writeHalfBlackPdf(dir.filePath(name));
    ClickDriver &person = app.person;
    // Main as it is, and as it stands while the browser's web view is being
    // made: starting the web engine may hold the screen then, and Main is
    // what it shows meanwhile, under no cover. Nobody clicked an icon: no
    // cover grows over Main at any time of the hand-off.
    person.waitForStillScreen();
    View *main = app.delegate->rootView()->view();
    const QImage before = main->grab().toImage();
    QImage whileMade;
    bool covered = false;
    EventWatch shown([&](QObject *object, QEvent *event) {
        if (event->type() == QEvent::ChildAdded && whileMade.isNull() && qobject_cast<WebView *>(object))
            whileMade = main->grab().toImage();
        if (event->type() == QEvent::ChildAdded && object == main && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            covered = true;
    });
    ASSERT_TRUE(startSecondInstance(app, binary, dir.filePath(name)));
    NavigationController *home = app.delegate->navigationController().get();
    TWWebViewController *browser = nullptr;
    ASSERT_TRUE(person.until([&] {
        browser = qobject_cast<TWWebViewController *>(home->topViewController());
        return browser != nullptr;
    })) << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();
    ASSERT_FALSE(whileMade.isNull());
    EXPECT_EQ(whileMade, before) << "Main is covered while the page comes";
    EXPECT_FALSE(covered) << "a cover grew over Main";
    // Where the web page would be: the page, black above its middle, white below.
    const QImage page = browser->view()->grab(browser->webView()->geometry()).toImage();
    const auto [top, bottom] = darkHalves(page);
    EXPECT_GT(top, 0.15) << "the page is not drawn";
    EXPECT_LT(bottom, 0.05) << "the page is not drawn";
    EXPECT_TRUE(person.sees(name)) << person.visibleTexts().join(" | ").toStdString();
    printShownFileAsHalfBlackPage(person, printer);
}

} // namespace tw::test
