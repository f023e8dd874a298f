// The Clipboard entry against a real X clipboard: Xvfb serves it and xclip
// fills it, as another program would. A picture opens the photo picker, a
// web address the browser, other text the print dialog as a memo, and an
// empty clipboard says so.
#include "platform/ui/AlertView.h"
#include "platform/ui/UiTestSupport.h"
#include "printdialog/PrintModes.h"
#include "printdialog/PrintViewController.h"
#include "shell/ImageViewController.h"
#include "shell/RootViewController.h"
#include "shell/PreferenceViewController.h"
#include "shell/ShellScreens.h"
#include "shell/TidewrenNavigationController.h"
#include "ShellTestSupport.h"
#include "support/ClickDriver.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "platform/core/LocalizedStrings.h"
#include "web/ui/TWWebViewController.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// An X server of the program's own, before the application starts: the
// clipboard is the X server's. It stops when the program ends.
bool startXServer(QString *why)
{
    // A function-local static is built on the first call and destroyed at program exit, so one
    // server serves all tests in the run.
    static test::Peer xvfb(QStringLiteral("xvfb.sh"));
    if (!xvfb.started()) {
        *why = QStringLiteral("Xvfb did not start: ") + xvfb.error();
        return false;
    }
    // Both variables have to be in place before QApplication is constructed, because Qt chooses
    // its platform plugin and connects to the display there. The xclip processes started later
    // inherit DISPLAY, so they reach the same server.
    qputenv("DISPLAY", xvfb.value(QStringLiteral("DISPLAY")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

// The initialiser runs before main(), which hands startXServer over in time. Nothing reads the
// constant itself, hence maybe_unused.
[[maybe_unused]] const bool g_xServer = test::beforeTheApplication(startXServer);

class ClipboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) << "xclip is missing";
        // The counter goes up before use, so the first test gets clip-1.plist, the second
        // clip-2.plist, and none shares a file name with another.
        home = std::make_unique<test::HomeScreens>(UIUserInterfaceIdiom::Phone, QStringLiteral("clip-%1.plist").arg(++counter));
        ui = home->ui.get();
        dialog = home->dialog;
        root = home->root;
        nav = home->nav;
    }
    void TearDown() override
    {
        // The fixture's own references go first, so that they keep no screen alive once home is
        // destroyed. ui points into home and must not be used after this.
        dialog.reset();
        root.reset();
        nav.reset();
        home.reset();
    }
    bool waitFor(const std::function<bool()> &done) { return home->waitFor(done); }
    // xclip owns the clipboard from now on, as another program would.
    void fill(const QString &type, const QByteArray &data)
    {
        const QString file = dir.filePath(QStringLiteral("clip-%1").arg(++files));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        // Closing flushes the bytes to disk. xclip must not start earlier, or it could read a
        // short file.
        f.close();
        // Detached, because an X selection is served by its owner on request: xclip has to stay
        // alive after this call for the data to be readable.
        ASSERT_TRUE(QProcess::startDetached(
            QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type, QStringLiteral("-i"), file}));
        // Qt names X's text target text/plain.
        const QString mime = type == QLatin1String("UTF8_STRING") ? QStringLiteral("text/plain") : type;
        // A successful start does not mean that xclip owns the selection yet, so this polls until
        // Qt sees the new content. The check on formats() matters for an empty fill, since data()
        // is empty for a missing type too.
        ASSERT_TRUE(waitFor([&] {
            const QMimeData *m = QGuiApplication::clipboard()->mimeData();
            return m && m->formats().contains(mime) && m->data(mime) == data;
        })) << type.toStdString();
    }

    // Static, because googletest builds a new fixture object for each test: this count runs on
    // across tests, while files starts again at 0 in each one.
    static inline int counter = 0;
    int files = 0;
    QTemporaryDir dir;
    std::unique_ptr<test::HomeScreens> home;
    test::UiFixture *ui = nullptr;
    std::shared_ptr<PrintViewController> dialog;
    std::shared_ptr<RootViewController> root;
    std::shared_ptr<TidewrenNavigationController> nav;
};

} // namespace

TEST_F(ClipboardTest, APictureGoesToThePhotoPicker)
{
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(QColor(30, 160, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    fill(QStringLiteral("image/png"), png);
    root->openEntry(QStringLiteral("Clipboard"), true);
    auto picker = root->imageViewController();
    // The photo must be listed and nothing left pending before the stored file is read below.
    ASSERT_TRUE(waitFor([&] { return picker->photos()->keys.size() == 1 && picker->pendingCount() == 0; }));
    EXPECT_EQ(nav->topViewController(), picker.get());
    EXPECT_EQ(dialog->mode(), unsigned(ModePhotos));
    // Read back from disk by the photo's key. A file that cannot be decoded gives a null image of
    // size 0 x 0, so the size check fails for it as well.
    const QImage stored(root->tmpFile()->pathForName(picker->photos()->keys.first()));
    EXPECT_EQ(stored.size(), QSize(120, 80));
}

TEST_F(ClipboardTest, AWebAddressGoesToTheBrowser)
{
    // The loopback address keeps the test off outside networks. The raw space must neither turn
    // the address into memo text nor survive: "a b.html" arrives as "a%20b.html".
    fill(QStringLiteral("UTF8_STRING"), "http://127.0.0.1:9/a b.html");
    root->openEntry(QStringLiteral("Clipboard"), true);
    ui->settle();
    auto *browser = qobject_cast<TWWebViewController *>(nav->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->clipMode());
    EXPECT_EQ(browser->urlString(), QStringLiteral("http://127.0.0.1:9/a%20b.html"));
}

TEST_F(ClipboardTest, TextPrintsAsAMemo)
{
    fill(QStringLiteral("UTF8_STRING"), "Milk\nBread");
    root->openEntry(QStringLiteral("Clipboard"), true);
    ui->settle();
    ASSERT_EQ(nav->topViewController(), dialog.get());
    // The line break has to reach the renderer unchanged, and the memo takes the entry's name as
    // its title.
    EXPECT_EQ(dialog->renderer().mode(), unsigned(ModeMemo));
    EXPECT_EQ(dialog->renderer().memo(), QStringLiteral("Milk\nBread"));
    EXPECT_EQ(dialog->renderer().memoTitle(), QStringLiteral("Clipboard"));
}

TEST_F(ClipboardTest, AnEmptyClipboardSaysSo)
{
    // The text type is still offered here, with zero bytes, so the entry has to look at the
    // content and not just at the formats.
    fill(QStringLiteral("UTF8_STRING"), "");
    root->openEntry(QStringLiteral("Clipboard"), true);
    ASSERT_TRUE(waitFor([] { return !AlertView::visibleAlerts().isEmpty(); }));
    EXPECT_EQ(AlertView::visibleAlerts().first()->title(), QStringLiteral("Clipboard is empty!"));
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_FALSE(root->isIconClick());
}

// The settings screen's Clear Clipboard row, tapped: the X clipboard holds no text any more.
TEST_F(ClipboardTest, ClearClipboardLeavesNoText)
{
    fill(QStringLiteral("UTF8_STRING"), "Milk\nBread");
    test::ClickDriver person(&ui->clock.clock());
    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("Setup"))));
    TableView *table = root->preferenceViewController()->tableView();
    ASSERT_TRUE(person.until([&] { return table->isVisible(); }));
    // The row is found by position, as the first row of the last section, so a section added after
    // it would break this test.
    const IndexPath last{table->numberOfSections() - 1, 0};
    // Scrolled without animation so that the row has a cell in view. That cell then limits the
    // search for the label to this one row.
    table->scrollToRowAtIndexPath(last, UITableViewScrollPosition::Middle, false);
    person.settle();
    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("Clear Clipboard")), table->cellForRowAtIndexPath(last)));
    // xclip asks this process, which owns the clipboard now: its events must run meanwhile.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(waitFor([&] { return xclip.state() == QProcess::NotRunning; }));
    EXPECT_EQ(xclip.readAllStandardOutput(), QByteArray());
}
