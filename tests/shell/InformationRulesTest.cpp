// The information page's and the manual's rules without a server: the
// version a reply body gives, what counts as an MHTML page, the link
// policies, and when the manual is downloaded and kept.
#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "shell/LinkPolicy.h"
#include "shell/ManualCache.h"
#include "shell/QPArchive.h"
#include "shell/ShellKeys.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tw;

// Leading white space is skipped and reading stops at the first character that is not a digit:
// "\t12abc" gives 12. A body without a number in front, a minus sign included, gives 0, and a
// number too large for 32 bits stops at 4294967295.
TEST(InformationRules, VersionOfABodyIsItsLeadingUnsignedNumber)
{
    // The last body is written as two literals because a hex escape takes in every hex digit that
    // follows; "\xfe12" would be a single escape. Its invalid bytes make the whole body count as 0
    // despite the 12.
    const struct {
        QByteArray body;
        quint32 version;
    } cases[] = {
        {"7", 7},
        {"  42\n", 42},
        {"\t12abc", 12},
        {"2147483648", 2147483648u}, // past a signed 32-bit number, read whole
        {"4294967295", 4294967295u},
        {"99999999999999999999", 4294967295u}, // saturates
        {"", 0},
        {"abc", 0},
        {"-5", 0},
        {"<html>404</html>", 0},
        {"\xff\xfe"
         "12",
         0}, // not UTF-8
    };
    for (const auto &c : cases)
        EXPECT_EQ(archiveVersionOfBody(c.body), c.version) << c.body.toStdString();
}

TEST(InformationRules, OnlyAMultipartRelatedDocumentIsAnArchive)
{
    // The header block alone decides. These two show that letter case, the space after the colon
    // and the kind of line end do not matter.
    EXPECT_TRUE(isMHTML("MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n--b--\r\n"));
    EXPECT_TRUE(isMHTML("content-type:Multipart/Related;boundary=b\n\n--b--\n"));
    EXPECT_FALSE(isMHTML(""));
    EXPECT_FALSE(isMHTML("<!DOCTYPE html><html><body>Not Found</body></html>"));
    EXPECT_FALSE(isMHTML("Content-Type: text/html\r\n\r\n<html></html>"));
    // The type must stand in the header block, not in the body.
    EXPECT_FALSE(isMHTML("Subject: x\r\n\r\nContent-Type: multipart/related\r\n"));
}

TEST(InformationRules, LinkPolicies)
{
    // Used as a prefix without an extension, so both SetupTidewren.pdf and SetupTidewren2.pdf
    // count as the manual, whatever the case of scheme and host.
    const QString manual = QStringLiteral("http://tidewren.org/downloadfiles/SetupTidewren");
    const struct {
        const char *url;
        LinkAction information, help, onManual;
    } cases[] = {
        {"https://flathub.org/apps/org.tidewren", LinkAction::OpenOutside, LinkAction::OpenOutsideAndLoad, LinkAction::Load},
        {"HTTPS://FLATHUB.ORG/APPS/x", LinkAction::OpenOutside, LinkAction::OpenOutsideAndLoad, LinkAction::Load},
        {"https://flathub.org/app", LinkAction::Load, LinkAction::Load, LinkAction::Load}, // shorter than the prefix
        {"file:///cache/qp_info.mhtml", LinkAction::Load, LinkAction::Load, LinkAction::Load},
        {"qrc:/help/bookmarklet.html", LinkAction::Load, LinkAction::Load, LinkAction::Load},
        {"https://example.org/", LinkAction::Load, LinkAction::Load, LinkAction::Load},
        {"http://example.org/", LinkAction::Load, LinkAction::OpenOutsideAndLoad, LinkAction::OpenOutside},
        {"http://tidewren.org/downloadfiles/SetupTidewren.pdf", LinkAction::Load, LinkAction::OpenOutsideAndLoad,
         LinkAction::Load},
        {"HTTP://TIDEWREN.ORG/downloadfiles/SetupTidewren2.pdf", LinkAction::Load, LinkAction::OpenOutsideAndLoad,
         LinkAction::Load},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(informationLinkAction(url), c.information);
        EXPECT_EQ(helpLinkAction(url, manual, false), c.help);
        // True stands for the manual being shown. Only then does a plain http address stay out of
        // the page, unless it begins with the manual's own address.
        EXPECT_EQ(helpLinkAction(url, manual, true), c.onManual);
    }
}

TEST(InformationRules, ManualIsDownloadedWhenMissingOrOfAnotherVersionAndKeptWithItsVersion)
{
    UserDefaults defaults(QDir(test::tidewrenHome()).filePath(QStringLiteral("manual-rules.plist")));
    // A copy left by an earlier run would make the first "due" check fail.
    QFile::remove(manualFilePath());
    EXPECT_TRUE(manualFilePath().startsWith(AppHome::libraryPreferences()));
    EXPECT_TRUE(manualDownloadDue(defaults, QStringLiteral("1.0")));

    // Keeping the manual stores the file and its version; the two together settle whether a
    // download is due.
    ASSERT_TRUE(keepManual(defaults, "%PDF-1.4 manual", QStringLiteral("1.0")));
    EXPECT_EQ(defaults.stringForKey(kManualVersionKey), QStringLiteral("1.0"));
    EXPECT_FALSE(manualDownloadDue(defaults, QStringLiteral("1.0")));
    // With "1.0" recorded, asking for "1.1" makes the copy outdated although the file is there.
    EXPECT_TRUE(manualDownloadDue(defaults, QStringLiteral("1.1")));
    // A copy whose version was never recorded is used as it is.
    defaults.removeObjectForKey(kManualVersionKey);
    // The file exists but has no version to compare, so even "1.1" asks for no download.
    EXPECT_FALSE(manualDownloadDue(defaults, QStringLiteral("1.1")));

    EXPECT_TRUE(isPDFBody("%PDF-1.7\n"));
    // The marker must open the body; further in, it proves nothing.
    EXPECT_FALSE(isPDFBody("<html>%PDF-</html>"));
    EXPECT_FALSE(isPDFBody(""));
    QFile::remove(manualFilePath());
}

TEST(InformationRules, ArchiveAddressIsTheHttpsSettingAndNothingElse)
{
    UserDefaults defaults(QDir(test::tidewrenHome()).filePath(QStringLiteral("archive-rules.plist")));
    // Removes the three cache files, since the state expected below is the one for an empty cache.
    for (const char *extension : {"mhtml", "version", "plist"})
        QFile::remove(AppHome::libraryCaches() + QStringLiteral("/qp_info.") + QLatin1String(extension));
    defaults.setObject(QStringLiteral("http://127.0.0.1:9/info"), kInformationServerKey);

    // Leaves archiveConfirmUpdate() at its inherited default, as the refusal is expected without a
    // question to the user.
    struct Recorder : QObject, QPArchiveDelegate {
        QList<int> states;
        QStringList errors;
        void archiveDidUpdateState(QPArchive &, int state) override { states.append(state); }
        void archiveNetworkError(QPArchive &, const QString &why) override { errors.append(why); }
    } recorder;
    QPArchive archive(defaults);
    archive.setDelegate(&recorder, &recorder);
    // The refusal arrives within this call: the checks below follow directly, with no event loop
    // run in between.
    archive.updateState();
    // A plain-HTTP server is refused before any request: told, and the (empty) cache reported.
    EXPECT_FALSE(archive.isConnecting());
    EXPECT_EQ(recorder.errors.size(), 1);
    EXPECT_EQ(recorder.states, QList<int>{QPArchive::NoCache});
    EXPECT_TRUE(archive.archivedFileURL().isEmpty());
}
