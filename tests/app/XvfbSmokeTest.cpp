// The real binary on a real X server (Xvfb), driven by xdotool: the window
// opens within the screen, and a click on the ring's Album entry opens the
// photo picker's file dialog, a window of its own.
#include "platform/core/Device.h"
#include "platform/ui/ImagePicker.h"
#include "shell/HomeMenu.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

QString xdotool(const QProcessEnvironment &env, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Where the ring shows an entry on a fresh start of the pad, in canvas points.
QPointF ringEntryCentre(const QString &name)
{
    const QList<MenuEntry> entries = menuEntries(
        Restrictions{}, ImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera));
    const QList<RingPosition> table = ringPositions(int(entries.size()));
    const int offset = ringOffsetForLaunch({}, int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].name != name)
            continue;
        const CGRect f = ringIconFrame(table[ringPositionOfIcon(i, offset, int(table.size()))],
                                       UIUserInterfaceIdiom::Pad, UIInterfaceOrientation::Portrait);
        return {f.origin.x + f.size.width / 2, Device::statusBarHeight + f.origin.y + f.size.height / 2};
    }
    return {-1, -1};
}

} // namespace

TEST(XvfbSmoke, WindowFitsTheScreenAndAlbumOpensThePhotoPicker)
{
    Peer xvfb(QStringLiteral("xvfb.sh"));
    ASSERT_TRUE(xvfb.started()) << xvfb.error().toStdString();
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), xvfb.value(QStringLiteral("DISPLAY")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TIDEWREN_HOME"), home.path());
    env.insert(QStringLiteral("HOME"), home.path());

    AppProcess app(QStringLiteral(TIDEWREN_BINARY), {}, env);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForOutput("drew its first frame", 60000)) << app.output().constData();

    const QString window = xdotool(env, {"search", "--sync", "--onlyvisible", "--name", "^Tidewren$"}).section('\n', 0, 0);
    ASSERT_FALSE(window.isEmpty());
    const QString geometry = xdotool(env, {"getwindowgeometry", "--shell", window});
    auto field = [&](const char *key) {
        return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(key))).match(geometry).captured(1).toInt();
    };
    const int x = field("X"), y = field("Y"), w = field("WIDTH"), h = field("HEIGHT");
    // Within the 1024 x 768 screen, the canvas's aspect kept.
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 1024) << geometry.toStdString();
    EXPECT_LE(y + h, 768) << geometry.toStdString();

    const QPointF album = ringEntryCentre(QStringLiteral("Album"));
    ASSERT_GE(album.x(), 0);
    const CGSize canvas = Device::screenBounds().size;
    const qreal scale = std::min(w / qreal(canvas.width), h / qreal(canvas.height));
    const QPoint at(int((w - canvas.width * scale) / 2 + album.x() * scale),
                    int((h - canvas.height * scale) / 2 + album.y() * scale));
    xdotool(env, {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())});
    xdotool(env, {"click", "1"});
    // The photo picker opens the file dialog on the Pictures folder.
    const QString dialog = xdotool(env, {"search", "--sync", "--onlyvisible", "--name", "^Open$"});
    EXPECT_FALSE(dialog.isEmpty()) << xdotool(env, {"search", "--onlyvisible", "--name", "."}).toStdString();

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.process().exitCode(), 0) << app.output().constData();
}
