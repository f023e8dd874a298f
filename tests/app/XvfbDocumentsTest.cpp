// The installed tidewren on an X server without OpenGL (as CI has), at
// 1366 x 768: a PDF of the Documents folder opened by keyboard alone, its
// page drawn in the file viewer, and the window resized with the viewer and
// its list filling it at every size.
#include "XvfbApp.h"

#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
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

// Presses key and waits until the program says what the key did (its
// tw.ui log): a walk presses the next key only once the program took this
// one, however long a loaded machine holds it, where a still screen would
// not show that it did. The line the program wrote; empty when none came.
QByteArray pressKey(XvfbApp &app, const QString &key)
{
    AppProcess &program = app.process();
    const qsizetype from = program.output().size();
    app.key(key);
    const QByteArray said = "key " + key.toLatin1() + ' ';
    if (!program.waitForOutput(said, kScreenWaitMs, from))
        return {};
    const qsizetype at = program.output().indexOf(said, from);
    if (!program.waitForOutput("\n", kScreenWaitMs, at))
        return {};
    return program.output().mid(at, program.output().indexOf('\n', at) - at);
}

// Tab until the program says the focus went to the control named name, at
// most once around the window's stops; presses counts the keys.
bool tabUntilFocusOn(XvfbApp &app, const QString &name, int &presses)
{
    for (int tab = 0; tab < 60; ++tab) {
        ++presses;
        const QByteArray said = pressKey(app, QStringLiteral("Tab"));
        if (said.isEmpty())
            return false;
        if (said == "key Tab moves the focus to " + name.toUtf8())
            return true;
    }
    return false;
}

// Return on the focused control, which must be the one named name.
::testing::AssertionResult pressReturnOn(XvfbApp &app, const QString &name)
{
    const QByteArray said = pressKey(app, QStringLiteral("Return"));
    if (said == "key Return presses " + name.toUtf8())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Return on " << name.toStdString() << ": the program says \"" << said.toStdString()
                                         << '"';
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
// and Return, Tab to the PDF and Return, each key once the program took the
// one before: the page is drawn. Then the window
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
    app.setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tw.ui.debug=true"));
    ASSERT_TRUE(app.start());
    int presses = 0;
    const QString entry = localizedString(QStringLiteral("Documents_iTunes"));
    ASSERT_TRUE(tabUntilFocusOn(app, entry, presses)) << "Tab never reached Documents";
    ASSERT_TRUE(pressReturnOn(app, entry));
    const QString folder = localizedString(QStringLiteral("iTunes/Inbox"));
    ASSERT_TRUE(tabUntilFocusOn(app, folder, presses)) << "Tab never reached the Documents folder";
    ASSERT_TRUE(pressReturnOn(app, folder));
    // As a person looks before pressing: the folder's listing is there, its
    // one row (the PDF) drawn and the row under it empty.
    ASSERT_TRUE(app.untilShows([&](const QImage &shot) {
        return !isPlain(shot.copy(columnRow(app, 0))) && isPlain(shot.copy(columnRow(app, 1)));
    })) << "the Documents folder's listing never showed";
    ASSERT_TRUE(tabUntilFocusOn(app, QStringLiteral("Harbour.pdf"), presses)) << "Tab never reached the PDF";
    ASSERT_TRUE(pressReturnOn(app, QStringLiteral("Harbour.pdf")));
    std::cout << "keyboard: " << presses << " Tab presses and 3 Returns to the PDF's page" << std::endl;
    QImage last;
    ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return shareOfColour(shot, kPageColour) > 0.15; },
                               tw::test::workWaitMs(), &last))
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
        EXPECT_TRUE(app.untilShows(filled, kScreenWaitMs, &shot))
            << "the page covers " << shareOfColour(shot, kPageColour) * 100 << " %, and "
            << shareOfColour(shot, kBareColour, 0) * size.width() << " columns' worth of pixels are bare";
    }
    ASSERT_TRUE(app.process().terminate());
    EXPECT_EQ(app.process().process().exitCode(), 0) << app.process().output().constData();
}
