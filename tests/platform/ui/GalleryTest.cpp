// The gallery tool draws every registered screen in both idioms, with no Qt
// warning and no blank picture; names are checked when screens register.
#include "UiTestSupport.h"

#include "platform/ui/ScreenGallery.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Checks the gallery from two sides: as a separate program, by its exit code, output and PNG
// files, and as a ScreenGallery object inside the test. The names the program lists decide which
// pictures are looked for, so a newly registered screen is covered with no change here.
QString screensTool() { return builtProgram(SCREENS_TOOL); }

TEST(Gallery, DrawsEveryScreenInBothIdiomsWithoutWarningsOrBlankPictures)
{
    QByteArray listed;
    ASSERT_EQ(run(screensTool(), {"--list"}, &listed), 0);
    const QStringList names = QString::fromUtf8(listed).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(names.contains("controls"));
    for (const char *idiom : {"pad", "phone"}) {
        QTemporaryDir out;
        QByteArray output;
        // No screen is named, which asks for all of them; each is written as name-idiom.png, such
        // as controls-pad.png.
        EXPECT_EQ(run(screensTool(), {"--idiom", idiom, "--out", out.path()}, &output), 0) << output.toStdString();
        EXPECT_FALSE(output.contains("Qt warned")) << output.toStdString();
        for (const QString &name : names) {
            const QString file = QDir(out.path()).filePath(name + "-" + idiom + ".png");
            const QImage picture(file);
            // A QImage is null when its file is missing or cannot be read, and the checks after it
            // need a picture.
            ASSERT_FALSE(picture.isNull()) << file.toStdString();
            const QSize expected = QString(idiom) == "pad" ? QSize(768, 1024) : QSize(320, 480);
            EXPECT_EQ(picture.size(), expected) << file.toStdString();
            EXPECT_FALSE(ScreenGallery::isBlank(picture)) << file.toStdString();
        }
    }
}

TEST(Gallery, RefusesBadNamesAndUnknownIdioms)
{
    ScreenGallery gallery;
    auto factory = [] { return std::make_shared<ViewController>(); };
    EXPECT_TRUE(gallery.add("print-dialog", factory));
    // Refused in turn: a name already taken, one with capitals and a space, and an empty one.
    EXPECT_FALSE(gallery.add("print-dialog", factory));
    EXPECT_FALSE(gallery.add("Print Dialog", factory));
    EXPECT_FALSE(gallery.add("", factory));
    QString error;
    EXPECT_TRUE(gallery.render("nothing", UIUserInterfaceIdiom::Pad, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    // A screen that draws nothing of its own is blank below the status bar.
    const QImage empty = gallery.render("print-dialog", UIUserInterfaceIdiom::Phone);
    EXPECT_EQ(empty.size(), QSize(320, 480));
    EXPECT_TRUE(ScreenGallery::isBlank(empty));

    QTemporaryDir out;
    // The exit codes differ: 2 for an idiom it does not know, 1 for a screen it does not know.
    EXPECT_EQ(run(screensTool(), {"--idiom", "tablet", "--out", out.path()}), 2);
    EXPECT_EQ(run(screensTool(), {"--idiom", "pad", "--out", out.path(), "no-such-screen"}), 1);
}

} // namespace
} // namespace tw::test
