// The note kind of the cloud download controller against the python fake of
// the notes service (tests/peers/edam-fake.py with an account).
#include "DownloadRecorder.h"
#include "EvernoteFakeAccount.h"

#include "cloud/CloudDownloadController.h"
#include "cloud/EvernoteManager.h"
#include "platform/core/NotificationCenter.h"
#include "webdav/DAVDownloadController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// Fixture for the note downloads: a running fake, a manager holding the account name and password
// the tests sign in with, and a recorder for the delegate calls. A controller made inside a test
// body goes before these members do, so it never outlives its delegate or its manager.
class EvernoteNoteDownload : public KeyringSuite {
protected:
    void SetUp() override
    {
        KeyringSuite::SetUp();
        // A fatal assertion in SetUp keeps googletest from running the test body, so without a
        // started fake a test ends here with the fake's own error text.
        ASSERT_TRUE(fake.started()) << fake.error().toStdString();
        manager = std::make_shared<EvernoteManager>();
        manager->setUserName(QStringLiteral("ada"));
        manager->setPassword(QStringLiteral("lovelace"));
    }

    EvernoteFakeAccount fake;
    std::shared_ptr<EvernoteManager> manager;
    DownloadRecorder delegate;
};

} // namespace

TEST_F(EvernoteNoteDownload, WritesTheNotesContentAsItsFile)
{
    CloudDownloadController download;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("Hotels"), QStringLiteral("html"));
    // True means only that the download has begun. The result comes through the delegate once the
    // event loop runs, so the kind read on the next line is that of a download under way.
    ASSERT_TRUE(download.downloadAtPath(path, &delegate, QStringLiteral("n-2"), manager));
    EXPECT_EQ(download.dlType(), CloudDownloadController::kDownloadEvernote);
    // The wait ends on the first event of either kind. A failure therefore ends it too, and the
    // comparison below then prints the failure text instead of a bare timeout.
    ASSERT_TRUE(runEventsUntil([&] { return delegate.events.size() > 0; }));
    ASSERT_EQ(delegate.events, QStringList{"finish " + path});
    // The recorder notes the controller's kind at the moment it is called: the controller must
    // already be idle when it reports, not only after the delegate has returned.
    EXPECT_EQ(delegate.dlTypeAtReport, QList<int>{CloudDownloadController::kDownloadIdle});
    // The bytes c3 b4 are the UTF-8 form of the one letter ô, so the file must hold the note's
    // content byte for byte. The hex escape ends before "tel" because t is no hex digit.
    EXPECT_EQ(readFile(path), QByteArray("<en-note><p>Grand H\xc3\xb4tel</p></en-note>"));
    EXPECT_EQ(QFileInfo(path).fileName(), "Hotels.html");
    // Only the file itself lies in the controller's folder.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Hotels.html"});
}

TEST_F(EvernoteNoteDownload, FailuresCarryTheManagersCodeAndLeaveNoFile)
{
    // One failing download: the password the manager signs in with, the note asked for, and the
    // code the delegate must be given.
    struct Case {
        const char *name;
        QString password;
        QString guid;
        long long code;
    };
    // Each case breaks one thing only. The first signs in properly and asks for a note that does
    // not exist; the second asks for n-1, which other tests download, so the password alone can be
    // the cause.
    const Case cases[] = {
        {"unknown note", "lovelace", "no-such-note", EvernoteCode::Failure},
        {"sign-in refused", "wrong", "n-1", EvernoteCode::InvalidAuth},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DownloadRecorder recorder;
        // Each case has a manager of its own, so nothing a manager keeps from the first case's
        // accepted sign-in can help the second case past its wrong password.
        auto own = std::make_shared<EvernoteManager>();
        own->setUserName(QStringLiteral("ada"));
        own->setPassword(c.password);
        CloudDownloadController download;
        const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("Note"), QStringLiteral("html"));
        ASSERT_TRUE(download.downloadAtPath(path, &recorder, c.guid, own));
        ASSERT_TRUE(runEventsUntil([&] { return recorder.events.size() > 0; }));
        // Comparing the whole list checks three things at once: there is exactly one event, it is
        // a failure, and it carries the download's error domain with the manager's code unchanged.
        EXPECT_EQ(recorder.events, QStringList{QStringLiteral("failure com.vorlendix.evernote.download.error %1").arg(c.code)});
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(download.dlType(), CloudDownloadController::kDownloadIdle);
    }
}

TEST_F(EvernoteNoteDownload, AFileThatCannotBeWrittenIsAFailure)
{
    CloudDownloadController download;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("Bread"), QStringLiteral("html"));
    // rmdir removes only an existing, empty folder. The assertion thus also shows that
    // downloadPathFor made the folder and put nothing in it.
    ASSERT_TRUE(QDir().rmdir(QFileInfo(path).path())); // the folder is gone before the note comes
    ASSERT_TRUE(download.downloadAtPath(path, &delegate, QStringLiteral("n-3"), manager));
    ASSERT_TRUE(runEventsUntil([&] { return delegate.events.size() > 0; }));
    ASSERT_EQ(delegate.events.size(), 1);
    ASSERT_TRUE(delegate.error);
    // The domain tells the two kinds of failure apart: here the note did arrive and the file could
    // not be written, so the error is a file error and not one of the note download's own.
    EXPECT_EQ(delegate.error->domain, DAVDownloadController::fileErrorDomain());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(EvernoteNoteDownload, CancelWhileAwaitedTellsNothingAndWritesNothing)
{
    CloudDownloadController download;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("Packing"), QStringLiteral("html"));
    ASSERT_TRUE(download.downloadAtPath(path, &delegate, QStringLiteral("n-1"), manager));
    // Cancelled right after the start, before the test lets the event loop run, so the request is
    // still open and the controller must be idle at once.
    download.cancel();
    EXPECT_EQ(download.dlType(), CloudDownloadController::kDownloadIdle);
    // The manager still fetches the note; its answer finds no one.
    int answers = 0;
    // The observer is bound to this manager as the sender, so the count rises only for its own
    // notes. It is the one sign left that the answer came, as the delegate must hear nothing.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kEvernoteGetNoteDidEnd), [&answers](const Notification &) { ++answers; }, manager.get());
    ASSERT_TRUE(runEventsUntil([&] { return answers > 0; }));
    // One more turn of the loop, so that a report queued while the answer was being handled would
    // reach the delegate before the count is checked for zero.
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.events.size(), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    // Exactly one request: the cancel neither kept it from being sent nor caused a second one.
    EXPECT_EQ(fake.requests("getNote").size(), 1);
}

TEST_F(EvernoteNoteDownload, EachDownloadTakesOnlyItsOwnNote)
{
    // Two controllers wait on the same manager at the same time, each with its own recorder. An
    // answer for n-1 must finish the first alone and one for n-3 the second alone.
    DownloadRecorder other;
    CloudDownloadController first;
    CloudDownloadController second;
    const QString firstPath = CloudDownloadController::downloadPathFor(QStringLiteral("a"), QStringLiteral("html"));
    const QString secondPath = CloudDownloadController::downloadPathFor(QStringLiteral("b"), QStringLiteral("html"));
    ASSERT_TRUE(first.downloadAtPath(firstPath, &delegate, QStringLiteral("n-1"), manager));
    ASSERT_TRUE(second.downloadAtPath(secondPath, &other, QStringLiteral("n-3"), manager));
    ASSERT_TRUE(runEventsUntil([&] { return delegate.events.size() > 0 && other.events.size() > 0; }));
    // One event each: a controller that also took the other's note would have reported twice, or
    // written the wrong text into its file below.
    EXPECT_EQ(delegate.events.size(), 1);
    EXPECT_EQ(other.events.size(), 1);
    EXPECT_EQ(readFile(firstPath), QByteArray("<en-note><p>Passport, tickets</p></en-note>"));
    EXPECT_EQ(readFile(secondPath), QByteArray("<en-note><p>Flour, water, salt</p></en-note>"));
}

TEST_F(EvernoteNoteDownload, AStartWithoutPathOrGuidAsksNothing)
{
    CloudDownloadController download;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("x"), QStringLiteral("html"));
    // The null path and the null guid are tried one at a time with everything else valid, so each
    // refusal has a single cause. A refused start returns false, leaves the controller idle and
    // calls no delegate.
    EXPECT_FALSE(download.downloadAtPath(QString(), &delegate, QStringLiteral("n-1"), manager));
    EXPECT_FALSE(download.downloadAtPath(path, &delegate, QString(), manager));
    EXPECT_EQ(download.dlType(), CloudDownloadController::kDownloadIdle);
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.events.size(), 0);
    EXPECT_TRUE(fake.requests().isEmpty());
}
