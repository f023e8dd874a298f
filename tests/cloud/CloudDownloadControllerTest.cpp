// The download controller without a service: where it puts a file, how it
// lets go of it, and the starts that cannot begin.
#include "DownloadRecorder.h"

#include "cloud/CloudDownloadController.h"
#include "cloud/DropboxManager.h"
#include "dropbox/DBSession.h"
#include "gdata/GDataElements.h"
#include "gdata/GDataEntryBase.h"
#include "platform/core/AppHome.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tw {
namespace {

using test::DownloadRecorder;
using test::filesIn;

QString canonicalTmp() { return QFileInfo(AppHome::tmp()).canonicalFilePath(); }

// A session with nobody linked, installed where the controller looks.
void installUnlinkedSession()
{
    auto session = std::make_shared<DBSession>(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("dropbox"));
    session->setDelegate(&DropboxManager::sharedManager());
    DBSession::setSharedSession(session);
}

TEST(CloudDownloadPath, HostileNamesStayOneFileInAFreshPrivateFolder)
{
    const QString longName = QString(300, u'n');
    const QString longWide = QString(300, QChar(0x3042)); // 3 bytes each in UTF-8
    const QString longEmoji = QString::fromUtf8("\xF0\x9F\x93\x84").repeated(120); // surrogate pairs
    const struct {
        QString title;
        QString extension;
        QString expected; // null: only the length rules are checked
    } cases[] = {
        {"../x", "", "_x"},
        {"a/b", "", "a_b"},
        {"a\\b", "", "a_b"},
        {QStringLiteral("a") + QChar(0) + "b", "", "a_b"},
        {".", "", "download"},
        {"..", "", "download"},
        {"", "", "download"},
        {QString(), "pdf", "download.pdf"},
        {".hidden", "", "hidden"},
        {"...", "html", "download.html"},
        {"../../etc/passwd", "", "_.._etc_passwd"},
        {"Report 2024", "pdf", "Report 2024.pdf"},
        {"note", "../html", "note._html"},
        {longName, "pdf", QString()},
        {longWide, "html", QString()},
        {longEmoji, "", QString()},
        // A long name keeps its own extension when none is given.
        {longName + ".pdf", "", QString(196, u'n') + ".pdf"},
        {longWide + QStringLiteral(".Docx7"), "", QString(64, QChar(0x3042)) + ".Docx7"},
        // A dot before no extension is cut like the rest.
        {longName + ". and more", "", longName.left(200)},
    };
    QStringList folders;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.left(20).toStdString());
        const QString path = CloudDownloadController::downloadPathFor(c.title, c.extension);
        ASSERT_FALSE(path.isEmpty());
        const QFileInfo info(path);
        const QFileInfo folder(info.path());
        EXPECT_EQ(QFileInfo(folder.path()).canonicalFilePath(), canonicalTmp());
        const QFile::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        EXPECT_FALSE(folder.permissions() & others);
        EXPECT_TRUE(folder.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        EXPECT_TRUE(filesIn(folder.filePath()).isEmpty());
        EXPECT_FALSE(folders.contains(folder.filePath()));
        folders << folder.filePath();
        const QString name = info.fileName();
        EXPECT_EQ(name, CloudDownloadController::sanitizedFileName(c.title, c.extension));
        if (!c.expected.isNull()) {
            EXPECT_EQ(name, c.expected);
        }
        EXPECT_LE(name.toUtf8().size(), CloudDownloadController::kMaxNameBytes);
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name); // no half character
        if (!c.extension.isEmpty() && !c.extension.contains(u'/')) {
            EXPECT_TRUE(name.endsWith(u'.' + c.extension)) << name.toStdString();
        }
        // The name can be made there, and lands there.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(filesIn(folder.filePath()), QStringList{name});
    }
}

std::shared_ptr<GDataEntryBase> entryWithSource(const QString &source)
{
    auto entry = GDataEntryBase::entry();
    entry->setTitleWithString(QStringLiteral("Doc"));
    if (!source.isNull())
        entry->setContent(GDataEntryContent::contentWithSourceURI(source, QStringLiteral("text/html")));
    return entry;
}

TEST(CloudDownloadController, StartsThatCannotBeginTellNothingAndStayIdle)
{
    installUnlinkedSession();
    CloudDownloadController controller;
    EXPECT_EQ(controller.dlType(), CloudDownloadController::kDownloadIdle);
    DownloadRecorder recorder;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("item"));
    EXPECT_FALSE(controller.downloadAtPath(path, &recorder, std::shared_ptr<GDataEntryBase>()));
    EXPECT_EQ(controller.dlType(), CloudDownloadController::kDownloadIdle);
    EXPECT_FALSE(controller.downloadAtPath(path, &recorder, entryWithSource(QString())));
    EXPECT_FALSE(controller.downloadAtPath(path, &recorder, entryWithSource(QStringLiteral("relative/doc"))));
    EXPECT_EQ(controller.dlType(), CloudDownloadController::kDownloadIdle);
    // Dropbox without a linked account.
    EXPECT_FALSE(DropboxManager::sharedManager().isLinked());
    EXPECT_FALSE(controller.downloadAtPath(path, &recorder, QStringLiteral("/a.pdf")));
    EXPECT_EQ(controller.dlType(), CloudDownloadController::kDownloadIdle);
    // The pad starts its downloads without a delegate.
    EXPECT_FALSE(controller.downloadAtPath(path, nullptr, QStringLiteral("/a.pdf")));
    EXPECT_FALSE(controller.delegate());
    controller.cancel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(recorder.progress.isEmpty());
}

TEST(CloudDownloadController, FileGoesWithItsPathAndWithTheController)
{
    installUnlinkedSession();
    const QString first = CloudDownloadController::downloadPathFor(QStringLiteral("first.pdf"));
    const QString second = CloudDownloadController::downloadPathFor(QStringLiteral("second.pdf"));
    test::writeFile(first, "first");
    test::writeFile(second, "second");
    auto controller = std::make_unique<CloudDownloadController>();
    DownloadRecorder recorder;
    // A start that cannot begin still takes the path, as every start does.
    controller->downloadAtPath(first, &recorder, QStringLiteral("/first.pdf"));
    EXPECT_EQ(controller->contentPath(), first);
    // The same path again keeps the file.
    controller->downloadAtPath(first, &recorder, QStringLiteral("/first.pdf"));
    EXPECT_TRUE(QFile::exists(first));
    // Another path lets go of the first file and its folder.
    controller->downloadAtPath(second, &recorder, QStringLiteral("/second.pdf"));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first).path()));
    EXPECT_TRUE(QFile::exists(second));
    // Destruction removes the file it holds, and nothing else.
    const QString neighbour = QFileInfo(second).path() + QStringLiteral("/neighbour.txt");
    test::writeFile(neighbour, "not ours");
    controller.reset();
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(QFile::exists(neighbour));
    EXPECT_TRUE(recorder.events.isEmpty());
}

} // namespace
} // namespace tw
