// The installed tidewren on an X server without OpenGL (as CI has), at
// 1366 x 768: a PDF of the Documents folder opened by keyboard alone, its
// page drawn in the file viewer, and the window resized with the viewer and
// its list filling it at every size.
#include "XvfbApp.h"

#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <iostream>

using namespace tw;
using namespace tw::test;

namespace {

// A colour no screen of ours shows: where it fills a good part of the
// window, the page is drawn.
const QColor kPageColour(142, 68, 173);
// The containers' own dark grey, shown only where their panes leave the window bare.
const QColor kBareColour(40, 40, 40);

// The program installed under prefix, as a distribution installs it; the installed binary.
QString install(const QString &prefix)
{
    QByteArray out;
    const int rc = run(QStringLiteral("cmake"), {"--install", buildDir(), "--prefix", prefix}, &out);
    EXPECT_EQ(rc, 0) << out.toStdString();
    return prefix + QStringLiteral("/bin/tidewren");
}

// Tab until the area of the window shows the focus ring (it looks other than
// before the first Tab), at most once around the window's stops; presses
// counts the keys.
bool tabUntilFocused(const XvfbApp &app, QRect area, int &presses)
{
    const QImage before = app.stillScreenshot();
    for (int tab = 0; tab < 60; ++tab) {
        app.key(QStringLiteral("Tab"));
        ++presses;
        const QImage shot = app.stillScreenshot();
        if (differingShare(shot.copy(area), before.copy(area)) > 0.05)
            return true;
    }
    return false;
}

// A row of the list column on a pad in landscape: under the window's
// navigation bar and the column's own.
QRect columnRow(const XvfbApp &app, int row)
{
    const float top = Device::statusBarHeight + 2 * NavigationController::kBarHeight + row * 44;
    return QRect(app.pixelOf(CGPointMake(0, top)), app.pixelOf(CGPointMake(320, top + 44))).adjusted(0, 0, -1, -1);
}

// True when the area shows one colour (a row's ground) in at least nine in
// ten of its pixels.
bool isPlain(const QImage &area) { return shareOfColour(area, area.pixelColor(area.width() / 2, 2), 8) > 0.9; }

} // namespace

// Tab to the Documents entry and Return, Tab to the Documents folder's row
// and Return, Tab to the PDF and Return: the page is drawn. Then the window
// is resized to its least size, to a middle one and to the screen's whole:
// the page stays drawn and no pane leaves the window bare.
TEST(XvfbDocuments, APdfFromDocumentsOpensByKeyboardAndTheWindowResizes)
{
    QTemporaryDir prefix;
    const QString program = install(prefix.path());
    UserDefaults::standard().reload();
    UserDefaults::standard().removeObjectForKey(QStringLiteral("Web Page"));
    UserDefaults::standard().synchronize();
    QDir(AppHome::documents()).removeRecursively();
    writePdf(AppHome::documents() + QStringLiteral("/Harbour.pdf"), 2,
             [](QPainter &p, QRect page, int) { p.fillRect(page, kPageColour); });

    XvfbApp app(UIUserInterfaceIdiom::Pad);
    app.setProgram(program);
    ASSERT_TRUE(app.start());
    const CGRect icon = app.ringEntryFrame(QStringLiteral("Documents_iTunes"));
    ASSERT_GT(icon.size.width, 0);
    const QRect entry(app.pixelOf(icon.origin), app.pixelOf(CGPointMake(CGRectGetMaxX(icon), CGRectGetMaxY(icon))));
    int presses = 0;
    ASSERT_TRUE(tabUntilFocused(app, entry, presses)) << "Tab never reached Documents";
    app.key(QStringLiteral("Return"));
    ASSERT_FALSE(app.stillScreenshot().isNull());
    ASSERT_TRUE(tabUntilFocused(app, columnRow(app, 1), presses)) << "Tab never reached the Documents folder";
    app.key(QStringLiteral("Return"));
    // As a person looks before pressing: the folder's listing is there, its
    // one row (the PDF) drawn and the row under it empty.
    ASSERT_TRUE(app.untilShows([&](const QImage &shot) {
        return !isPlain(shot.copy(columnRow(app, 0))) && isPlain(shot.copy(columnRow(app, 1)));
    })) << "the Documents folder's listing never showed";
    ASSERT_FALSE(app.stillScreenshot().isNull());
    ASSERT_TRUE(tabUntilFocused(app, columnRow(app, 0), presses)) << "Tab never reached the PDF";
    app.key(QStringLiteral("Return"));
    std::cout << "keyboard: " << presses << " Tab presses and 3 Returns to the PDF's page" << std::endl;
    QImage last;
    ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return shareOfColour(shot, kPageColour) > 0.15; },
                               tw::test::timeLeftMs(), &last))
        << "the page never showed; the window shows " << shareOfColour(last, kBareColour, 0) * 100 << " % bare";

    for (const QSize size : {QSize(768, 576), QSize(1100, 650), QSize(1366, 768)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        app.resize(size);
        ASSERT_EQ(app.windowGeometry().size(), size);
        // The page drawn, and the column's one-point gap beside the viewer and no more bare.
        const auto filled = [&](const QImage &shot) {
            return shareOfColour(shot, kPageColour) > 0.1 && shareOfColour(shot, kBareColour, 0) * size.width() <= 2;
        };
        QImage shot;
        EXPECT_TRUE(app.untilShows(filled, timeLeftMs(), &shot))
            << "the page covers " << shareOfColour(shot, kPageColour) * 100 << " %, and "
            << shareOfColour(shot, kBareColour, 0) * size.width() << " columns' worth of pixels are bare";
    }
    ASSERT_TRUE(app.process().terminate());
    EXPECT_EQ(app.process().process().exitCode(), 0) << app.process().output().constData();
}
