// The download base: where a download lies, how long its file lives (also
// while a print job holds it), and a delegate or bar that goes first.
#include "platform/core/AppHome.h"
#include "webdav/QMDownloadControllerBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tw {
namespace {

// Exposes the reports a subclass makes.
class TestController : public QMDownloadControllerBase {
public:
    using QMDownloadControllerBase::reportFailure;
    using QMDownloadControllerBase::reportFinish;
    using QMDownloadControllerBase::reportProgress;
    using QMDownloadControllerBase::showBusy;
    using QMDownloadControllerBase::showProgress;
};

// It compiles without a single override, so each method of the interface has a body of its own and
// a delegate may leave out what it does not need.
struct SilentDelegate : QObject, QMDownloadControllerBaseDelegate {};

// Keeps the reports as text in the order they come, such as "fail 404". Only the file name of a
// finished download is noted, because its folder is a new one each time.
struct RecordingDelegate : QObject, QMDownloadControllerBaseDelegate {
    QStringList calls;
    void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &, const QString &path) override
    {
        calls << "finish " + QFileInfo(path).fileName();
    }
    void downloadControllerDownlaodProgress(QMDownloadControllerBase &, float progress) override
    {
        calls << "progress " + QString::number(progress);
    }
    void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &, const Error &error) override
    {
        calls << "fail " + QString::number(error.code);
    }
};

// Kept apart from the delegate's list, so a test can tell which calls reach the bar and which
// reach the delegate. A progress of 1.0 is noted as "1".
struct RecordingBar : QObject, QMDownloadProgressBar {
    QStringList shown;
    void setProgress(float progress) override { shown << QString::number(progress); }
    void setBusy() override { shown << "busy"; }
};

// Makes a file as a finished download would leave it. Nothing owns it until a controller is given
// the path. EXPECT is used because ASSERT needs a function that returns void; the file is closed,
// and so fully written, on return.
QString writeDownload(const QString &name, const QByteArray &bytes = "bytes")
{
    const QString path = QMDownloadControllerBase::freshDownloadPath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

TEST(QMDownloadControllerBaseTest, RefusesNamesThatAreNoFileName)
{
    // The last name has a NUL between "a" and "b"; a system call that takes a C string would see
    // only "a". The backslash is refused here as well as the slash.
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("/"),
                                QStringLiteral("a\\b"), QStringLiteral("a") + QChar(0) + "b"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(QMDownloadControllerBase::isFileName(name));
        EXPECT_TRUE(QMDownloadControllerBase::freshDownloadPath(name).isEmpty());
    }
    // Only "." and ".." are special: a leading dot or three dots make an ordinary name.
    for (const QString &name : {QStringLiteral("a b.pdf"), QStringLiteral(".hidden"), QStringLiteral("...")})
        EXPECT_TRUE(QMDownloadControllerBase::isFileName(name)) << name.toStdString();
}

// Each download gets a folder of its own under tmp/ that only the user reads,
// so two files of the same name from two servers never meet.
TEST(QMDownloadControllerBaseTest, EachDownloadGetsAPrivateFolderUnderTmp)
{
    const QString first = QMDownloadControllerBase::freshDownloadPath("a b.pdf");
    const QString second = QMDownloadControllerBase::freshDownloadPath("a b.pdf");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).fileName(), "a b.pdf");
    const QFileInfo folder(QFileInfo(first).absolutePath());
    // Compared in canonical form, so a link somewhere in the path to tmp does not make equal
    // folders look different.
    EXPECT_EQ(QFileInfo(folder.absolutePath()).canonicalFilePath(), QFileInfo(AppHome::tmp()).canonicalFilePath());
    // Masks out the owner's bits; what is left must be empty. Mode 0700 leaves nothing, while 0750
    // would leave ReadGroup and ExeGroup.
    EXPECT_EQ(
        folder.permissions() &
            (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
        QFile::Permissions());
}

TEST(QMDownloadControllerBaseTest, TheFileLivesAsLongAsTheController)
{
    const QString path = writeDownload("doc.pdf");
    const QString folder = QFileInfo(path).absolutePath();
    {
        // The inner block ends the controller's life before the checks, since its destruction is
        // what removes the file.
        TestController controller;
        controller.setContentPath(path);
        controller.setContentPath(path); // the same path again removes nothing
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));
    // The private folder goes with its file, but the removal stops there and tmp itself stays.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(AppHome::tmp()));
}

TEST(QMDownloadControllerBaseTest, ANewPathRemovesThePreviousFile)
{
    const QString first = writeDownload("one.txt");
    const QString second = writeDownload("two.txt");
    TestController controller;
    controller.setContentPath(first);
    // Taking the second path lets go of the first file at once, not only when the controller ends.
    controller.setContentPath(second);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(controller.contentPath(), second);
}

TEST(QMDownloadControllerBaseTest, AJobThatHoldsTheFileKeepsItPastTheController)
{
    const QString path = writeDownload("photo.jpg");
    // The file is shared between its holders and removed when the last one lets go. Declared
    // outside the block so that it outlives the controller.
    std::shared_ptr<DownloadedFile> job;
    {
        TestController controller;
        // Before a path is set there is no file to share, so a caller has to expect null.
        EXPECT_EQ(controller.contentFile(), nullptr);
        controller.setContentPath(path);
        job = controller.contentFile();
    }
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(job->path(), path);
    // The controller is gone, so this is the last holder and the file goes now.
    job.reset();
    EXPECT_FALSE(QFile::exists(path));
}

// What stands at the path is never taken away with its folder: a folder
// stays, and a file outside a download folder leaves its folder alone.
TEST(QMDownloadControllerBaseTest, NeverRemovesAFolder)
{
    const QString folder = AppHome::tmp() + "/kept";
    ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
    const QString outside = AppHome::tmp() + "/loose.txt";
    // Opening for writing creates the empty file; the temporary closes it again at the end of the
    // line.
    QFile(outside).open(QIODevice::WriteOnly);
    {
        TestController controller;
        controller.setContentPath(folder + "/inside");
        // Setting this path releases the folder set before it, and the end of the block releases
        // the loose file, so both cases pass through the removal.
        controller.setContentPath(outside);
    }
    EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());
    // The loose file itself is removed like a download; only the folder around it, here tmp, is
    // spared.
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_TRUE(QFileInfo(AppHome::tmp()).isDir());
}

TEST(QMDownloadControllerBaseTest, ANeverStartedControllerRemovesNothing)
{
    const QString other = writeDownload("other.txt");
    {
        TestController controller;
        // Cancelling with no download under way and no path set must do nothing, least of all to a
        // neighbouring download in the same tmp.
        controller.cancel();
    }
    EXPECT_TRUE(QFile::exists(other));
}

TEST(QMDownloadControllerBaseTest, TellsItsDelegateAndBarWhileTheyLive)
{
    // Declared first so that it outlives its delegates and its bar. The silent delegate ends with
    // its block while still set, and the next one then takes its place.
    TestController controller;
    {
        SilentDelegate silent; // implements nothing: receives nothing, nothing fails
        controller.setDelegate(&silent);
        controller.reportFinish();
        controller.reportProgress(0.5f);
        controller.reportFailure({});
    }
    auto delegate = std::make_unique<RecordingDelegate>();
    auto bar = std::make_unique<RecordingBar>();
    controller.setDelegate(delegate.get());
    controller.setDownloadProgress(bar.get());
    controller.setContentPath(writeDownload("seen.txt"));
    controller.showBusy();
    controller.showProgress(1);
    // The report methods speak to the delegate and the show methods to the bar: this call adds
    // "progress 1" to the first list and nothing to the second, which holds only "busy" and "1".
    controller.reportProgress(1);
    controller.reportFailure({"domain", 404, {}, {}, {}});
    controller.reportFinish();
    EXPECT_EQ(delegate->calls, QStringList({"progress 1", "fail 404", "finish seen.txt"}));
    EXPECT_EQ(bar->shown, QStringList({"busy", "1"}));

    // Both are deleted without being unset first. The controller has to notice by itself, answer
    // null for them, and take further reports without touching the deleted objects.
    delegate.reset();
    bar.reset();
    EXPECT_EQ(controller.delegate(), nullptr);
    EXPECT_EQ(controller.downloadProgress(), nullptr);
    controller.reportFinish();
    controller.showProgress(0.5f);
}

} // namespace
} // namespace tw
