// The services' order, titles and icons, and the icon chosen for a listed
// file by its extension or its document kind.
#include "cloud/CloudContentsUtillity.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Checks the static lookups of CloudContentsUtillity that turn a service index, a file's extension
// or kind, or a sign-in status into an icon or a text. Most tests walk a table, and the icon test
// builds its rows from this struct, passing index and info to both the name lookup and the image
// lookup. The tests share no state and can run in any order. They depend on one another in
// meaning, though: the icon names expected here are loaded from the resources one by one in a
// later test.
struct IconCase {
    // The service whose rule applies; the rows with 3 and -1 stand for indexes that belong to no
    // service.
    int index;
    // Read as an extension for Dropbox and as a document kind for Google Docs. Null and empty are
    // separate rows and must give the same icon.
    QString info;
    // The expected file name; empty means that the image lookup must return a null image too.
    QString image;
};

TEST(CloudContentsUtillity, FileIconByServiceAndInfo)
{
    // The same word can give different icons: "doc" is web_doc.png for Dropbox but web_none.png
    // for Google Docs, whose own word is "document". Near misses such as "docx", "tiff" and "JPG"
    // pin the exact, case-sensitive match.
    const IconCase cases[] = {
        // A note is a web page whatever the second argument holds.
        {kCloudStrageEvernote, QString(), "web_page.png"},
        {kCloudStrageEvernote, "pdf", "web_page.png"},
        // Dropbox: the extension, exactly as written.
        {kCloudStrageDropbox, "jpg", "web_image.png"},
        {kCloudStrageDropbox, "jpeg", "web_image.png"},
        {kCloudStrageDropbox, "png", "web_image.png"},
        {kCloudStrageDropbox, "gif", "web_image.png"},
        {kCloudStrageDropbox, "bmp", "web_image.png"},
        {kCloudStrageDropbox, "tif", "web_image.png"},
        {kCloudStrageDropbox, "tiff", "web_none.png"},
        {kCloudStrageDropbox, "JPG", "web_none.png"},
        {kCloudStrageDropbox, "Pdf", "web_none.png"},
        {kCloudStrageDropbox, "doc", "web_doc.png"},
        {kCloudStrageDropbox, "key", "web_key.png"},
        {kCloudStrageDropbox, "numbers", "web_numbers.png"},
        {kCloudStrageDropbox, "html", "web_page.png"},
        {kCloudStrageDropbox, "htm", "web_page.png"},
        {kCloudStrageDropbox, "pages", "web_pages.png"},
        {kCloudStrageDropbox, "pdf", "web_pdf.png"},
        {kCloudStrageDropbox, "ppt", "web_ppt.png"},
        {kCloudStrageDropbox, "rtf", "web_rtf.png"},
        {kCloudStrageDropbox, "txt", "web_txt.png"},
        {kCloudStrageDropbox, "text", "web_txt.png"},
        {kCloudStrageDropbox, "xls", "web_xls.png"},
        {kCloudStrageDropbox, "xlsx", "web_xls.png"},
        {kCloudStrageDropbox, "zip", "web_zip.png"},
        {kCloudStrageDropbox, "docx", "web_none.png"},
        {kCloudStrageDropbox, "", "web_none.png"},
        {kCloudStrageDropbox, QString(), "web_none.png"},
        // Google Docs: the document kind.
        {kCloudStrageGoogleDocs, "document", "web_doc.png"},
        {kCloudStrageGoogleDocs, "spreadsheet", "web_xls.png"},
        {kCloudStrageGoogleDocs, "presentation", "web_ppt.png"},
        {kCloudStrageGoogleDocs, "drawing", "web_image.png"},
        {kCloudStrageGoogleDocs, "pdf", "web_pdf.png"},
        {kCloudStrageGoogleDocs, "file", "web_none.png"},
        {kCloudStrageGoogleDocs, "table", "web_none.png"},
        {kCloudStrageGoogleDocs, "Document", "web_none.png"},
        {kCloudStrageGoogleDocs, "doc", "web_none.png"},
        // No service: no icon.
        {3, "pdf", ""},
        {-1, "pdf", ""},
    };
    for (const IconCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.index).arg(c.info).toStdString());
        EXPECT_EQ(CloudContentsUtillity::fileImageNameOfType(c.index, c.info), c.image);
        const UIImage image = CloudContentsUtillity::fileImageOfType(c.index, c.info);
        // An unknown extension still has an icon: "docx" expects web_none.png, so its image must
        // load. Only the rows with an empty name expect a null image.
        EXPECT_EQ(image.isNull(), c.image.isEmpty());
    }
}

TEST(CloudContentsUtillity, ServicesInOrder)
{
    // The indexes are written as plain numbers, so renumbering the services fails here even if the
    // constants change along with the code.
    const struct {
        int index;
        const char *title;
        const char *image;
    } cases[] = {
        {0, "Evernote", "Evernote.png"},
        {1, "Google Docs", "GoogleDocs.png"},
        {2, "Dropbox", "Dropbox.png"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CloudContentsUtillity::titleAtStrageIndex(c.index), QString::fromLatin1(c.title));
        EXPECT_EQ(CloudContentsUtillity::imageNameAtStrageIndex(c.index), QString::fromLatin1(c.image));
        EXPECT_FALSE(CloudContentsUtillity::imageAtStrageIndex(c.index).isNull());
    }
    // 3 is the first index past the last service, -1 lies below the first.
    for (int outside : {3, -1, 100}) {
        // Stricter than the name check below: an empty title that is not null would fail.
        EXPECT_TRUE(CloudContentsUtillity::titleAtStrageIndex(outside).isNull());
        EXPECT_TRUE(CloudContentsUtillity::imageAtStrageIndex(outside).isNull());
        EXPECT_TRUE(CloudContentsUtillity::imageNameAtStrageIndex(outside).isEmpty());
    }
}

TEST(CloudContentsUtillity, EveryIconIsInTheBundle)
{
    // bundleImage falls back to the neutral icon, so each must load on its own.
    for (const char *name : {"folder_24.png", "web_page.png", "web_none.png", "web_image.png", "web_doc.png", "web_key.png",
                             "web_numbers.png", "web_pages.png", "web_pdf.png", "web_ppt.png", "web_rtf.png", "web_txt.png",
                             "web_xls.png", "web_zip.png", "Evernote.png", "GoogleDocs.png", "Dropbox.png"}) {
        SCOPED_TRACE(name);
        // Loads by the full resource path, past bundleImage, whose fallback would hide a missing
        // file.
        EXPECT_FALSE(UIImage::imageWithContentsOfFile(QStringLiteral(":/images/") + QLatin1String(name)).isNull());
    }
    EXPECT_FALSE(CloudContentsUtillity::folderImage().isNull());
    const UIImage none = CloudContentsUtillity::bundleImage(QStringLiteral("web_none.png"));
    const UIImage missing = CloudContentsUtillity::bundleImage(QStringLiteral("no-such-icon.png"));
    // Stops here on a null image, since two images that both failed to load could pass the
    // comparison below.
    ASSERT_FALSE(missing.isNull());
    EXPECT_EQ(missing.CGImage(), none.CGImage());
}

TEST(CloudContentsUtillity, SharedTexts)
{
    const struct {
        // A plain function pointer, so an entry must be a static method without arguments; the
        // text is fetched when the loop calls it.
        QString (*text)();
        const char *english;
    } cases[] = {
        {&CloudContentsUtillity::folderSectionName, "Folders:"},
        {&CloudContentsUtillity::fileSectionName, "Files:"},
        {&CloudContentsUtillity::signInString, "Sign In"},
        {&CloudContentsUtillity::signOutString, "Sign Out"},
        {&CloudContentsUtillity::userNameString, "user name"},
        {&CloudContentsUtillity::passwordString, "password"},
        {&CloudContentsUtillity::authenticationFaildAlertTitle, "Error…"},
        {&CloudContentsUtillity::authenticationFaildAlertMessage, "The username or password you entered is incorrect."},
        {&CloudContentsUtillity::okString, "OK"},
        {&CloudContentsUtillity::requiredString, "Required"},
    };
    // The ellipsis in "Error…" takes three bytes in UTF-8, which fromLatin1 would turn into three
    // wrong characters.
    for (const auto &c : cases)
        EXPECT_EQ(c.text(), QString::fromUtf8(c.english));
    // Only a refused sign-in is reported as a wrong password.
    EXPECT_EQ(CloudContentsUtillity::alertMessageForStatus(401), CloudContentsUtillity::authenticationFaildAlertMessage());
    EXPECT_EQ(CloudContentsUtillity::alertMessageForStatus(403), CloudContentsUtillity::authenticationFaildAlertMessage());
    // 0 and -1004 lie outside the HTTP status range and must still get the general service
    // message.
    for (long long other : {0LL, 404LL, 500LL, -1004LL})
        EXPECT_EQ(CloudContentsUtillity::alertMessageForStatus(other), CloudContentsUtillity::serviceFaildAlertMessage());
    // If both messages were the same text, the status checks above would pass whichever one was
    // chosen.
    EXPECT_NE(CloudContentsUtillity::serviceFaildAlertMessage(), CloudContentsUtillity::authenticationFaildAlertMessage());
}

} // namespace
} // namespace tw
