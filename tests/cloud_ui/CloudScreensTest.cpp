// The cloud lists without a service, in both idioms: how a listing splits
// into the two sections (service or feed order, folders apart, the "table"
// kind hidden), what a row shows, which screen has the sign button, the
// file name a document is exported to, and the storage home's cloud rows
// opening their lists by clicks.
#include "CloudListNames.h"
#include "support/StorageScreenFixture.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/ui/DropboxContentsTableViewController.h"
#include "cloud/ui/GoogleDocsContentsTableViewController.h"
#include "gdata/GDataFeedBase.h"
#include "platform/json/DBJson.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"
#include "files_ui/NetworkStrageViewController.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using test::names;
using test::titles;

// Makes a listing from JSON text. Malformed text fails the test but does not stop it, as a fatal
// assertion cannot be used in a function that returns a value; the caller then gets metadata made
// from an empty object.
DBMetadata metadata(const QByteArray &json)
{
    const auto value = JSONValue(json);
    EXPECT_TRUE(value && value->isObject()) << json.toStdString();
    return DBMetadata(value ? value->toObject() : JsonObject());
}

// Builds an Atom feed from pairs of kind and title and parses it the way a downloaded one would
// be. The titles go in unescaped, so they must not hold markup characters.
std::shared_ptr<GDataFeedBase> feed(const QList<std::pair<QString, QString>> &kindsAndTitles)
{
    QString entries;
    for (const auto &[kind, title] : kindsAndTitles) {
        // An empty kind leaves the category element out altogether. For "folder" the term ends in
        // "#folder" and the label is "folder", as arg() fills both places marked %1.
        const QString category = kind.isEmpty() ? QString()
                                                : QStringLiteral("<category scheme=\"http://schemas.google.com/g/2005#kind\" "
                                                                 "term=\"http://schemas.google.com/docs/2007#%1\" label=\"%1\"/>")
                                                      .arg(kind);
        // Both texts go in with a single arg() call, so a percent sign in a title is not taken for
        // a further place to fill.
        entries += QStringLiteral("<entry><title>%1</title>%2</entry>").arg(title, category);
    }
    return GDataFeedBase::feedWithXMLData(
        QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>t</title>%1</feed>").arg(entries).toUtf8());
}

TEST(GoogleDocsExportName, PdfIsAddedUnlessTheTitleEndsInItExactly)
{
    // The ending is compared with its case, so "Moorings.PDF" still gets ".pdf". Slashes become
    // underscores and leading dots go: "../up" gives "_up.pdf". The result for ".pdf" fits the dot
    // going first: "pdf" no longer ends in ".pdf" and so becomes "pdf.pdf". An empty title falls
    // back to "download.pdf".
    const struct {
        const char *title, *name;
    } cases[] = {
        {"Tides", "Tides.pdf"},
        {"Tide tables.pdf", "Tide tables.pdf"},
        {"Moorings.PDF", "Moorings.PDF.pdf"},
        {"Season.Pdf", "Season.Pdf.pdf"},
        {"report.pdf.txt", "report.pdf.txt.pdf"},
        {"a/b", "a_b.pdf"},
        {"../up", "_up.pdf"},
        {".pdf", "pdf.pdf"},
        {"", "download.pdf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GoogleDocsContentsTableViewController::exportFileName(QString::fromUtf8(c.title)), QString::fromUtf8(c.name))
            << c.title;
}

using CloudScreens = test::StorageScreenFixture;

// Kinds as the feed gives them, in feed order: folders apart, tables never
// shown, everything else (with or without a kind) among the documents.
TEST_P(CloudScreens, AFeedSplitsIntoFoldersAndDocumentsInFeedOrder)
{
    auto screen = std::make_shared<GoogleDocsContentsTableViewController>();
    // A resource ID makes this the list of one folder rather than the top list. That is why the
    // title is the one set here and why there is no sign button at the end of the test.
    screen->setResourceID(QStringLiteral("folder:x"));
    screen->setNavbarTitle(QStringLiteral("Harbour"));
    show(screen);
    // The nine entries mix the kinds on purpose: two folders, two tables and five others. Zeta
    // stands before Alpha, so sorting by name would show, and the second table shows that leaving
    // one out does not end the search.
    screen->showFeed(feed({{"spreadsheet", "Moorings"},
                           {"folder", "Zeta"},
                           {"table", "Hidden table"},
                           {"", "No kind"},
                           {"folder", "Alpha"},
                           {"pdf", "Berth.pdf"},
                           {"file", "Loose"},
                           {"table", "Another table"},
                           {"document", "Notes"}}));
    person.settle();
    EXPECT_EQ(titles(screen->folderList()), (QStringList{"Zeta", "Alpha"}));
    EXPECT_EQ(titles(screen->fileList()), (QStringList{"Moorings", "No kind", "Berth.pdf", "Loose", "Notes"}));
    // The lists are the screen's data; these two lines look at the drawn rows, so a hidden entry
    // must be missing there as well.
    EXPECT_TRUE(person.sees(QStringLiteral("No kind")));
    EXPECT_FALSE(person.sees(QStringLiteral("Hidden table")));
    EXPECT_EQ(screen->title(), QStringLiteral("Harbour"));
    EXPECT_EQ(screen->signButton(), nullptr);
}

TEST_P(CloudScreens, OnlyTheTopDocumentListHasTheSignButton)
{
    // No resource ID is set here, which is what makes this the top list, in contrast to the folder
    // list in the test above.
    auto screen = std::make_shared<GoogleDocsContentsTableViewController>();
    screen->setNavbarTitle(CloudContentsUtillity::titleAtStrageIndex(kCloudStrageGoogleDocs));
    show(screen);
    // Fatal, because without the button the text looked for next could not be there either.
    ASSERT_NE(screen->signButton(), nullptr);
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signInString()));
    EXPECT_TRUE(person.sees(CloudContentsUtillity::folderSectionName()));
    EXPECT_TRUE(person.sees(CloudContentsUtillity::fileSectionName()));
}

// The service's order kept in each section; a file row shows its size, a
// folder row none, also in a cell that showed a file before.
TEST_P(CloudScreens, ADropboxListingSplitsInTheServicesOrder)
{
    auto screen = std::make_shared<DropboxContentsTableViewController>();
    // The title is the last part of this path, "Boats". The path is not the root, so the screen
    // has no sign button.
    screen->setDataPath(QStringLiteral("/Harbour/Boats"));
    show(screen);
    EXPECT_EQ(screen->title(), QStringLiteral("Boats"));
    EXPECT_EQ(screen->signButton(), nullptr);
    // The listing is handed straight to the callback with no client, so the test needs neither a
    // service nor a sign-in. Files and folders alternate, and neither kind is in alphabetical
    // order, so both a sort and a wrong split would change the lists below.
    screen->restClientLoadedMetadata(nullptr, metadata(R"({"path": "/Harbour/Boats", "is_dir": true, "contents": [
        {"path": "/Harbour/Boats/zeta.txt", "is_dir": false, "size": "3 bytes"},
        {"path": "/Harbour/Boats/Yard", "is_dir": true, "size": "0 bytes"},
        {"path": "/Harbour/Boats/alpha.pdf", "is_dir": false, "size": "2.4 MB"},
        {"path": "/Harbour/Boats/Dock", "is_dir": true, "size": "0 bytes"}]})"));
    person.settle();
    EXPECT_EQ(names(screen->folderList()), (QStringList{"Yard", "Dock"}));
    EXPECT_EQ(names(screen->fileList()), (QStringList{"zeta.txt", "alpha.pdf"}));
    EXPECT_TRUE(person.sees(QStringLiteral("2.4 MB")));
    // Both folders do carry the size "0 bytes" in the listing, so this text on the screen would
    // mean that a folder row shows its size.
    EXPECT_FALSE(person.sees(QStringLiteral("0 bytes")));

    // A file's metadata (no folder) leaves the lists as they were.
    screen->restClientLoadedMetadata(nullptr, metadata(R"({"path": "/Harbour/Boats/x.txt", "is_dir": false})"));
    EXPECT_EQ(names(screen->fileList()), (QStringList{"zeta.txt", "alpha.pdf"}));

    // The same cells again, now for folders only: no size text is left behind.
    screen->restClientLoadedMetadata(nullptr, metadata(R"({"path": "/Harbour/Boats", "is_dir": true, "contents": [
        {"path": "/Harbour/Boats/A", "is_dir": true, "size": "0 bytes"},
        {"path": "/Harbour/Boats/B", "is_dir": true, "size": "0 bytes"}]})"));
    // Lets the table draw its rows again; before that, the texts of the earlier listing could
    // still be on the screen.
    person.settle();
    EXPECT_TRUE(screen->fileList().empty());
    // Both earlier sizes are looked for, since either file's cell may be the one that now shows a
    // folder.
    EXPECT_FALSE(person.sees(QStringLiteral("2.4 MB")));
    EXPECT_FALSE(person.sees(QStringLiteral("3 bytes")));
}

TEST_P(CloudScreens, TheDropboxRootSignedOutShowsTwoEmptySectionsAndSign)
{
    auto screen = std::make_shared<DropboxContentsTableViewController>();
    // The root path has no last part to take a title from, so the service's own name is expected
    // instead.
    screen->setDataPath(QStringLiteral("/"));
    show(screen);
    EXPECT_EQ(screen->title(), CloudContentsUtillity::titleAtStrageIndex(kCloudStrageDropbox));
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signInString()));
    EXPECT_TRUE(person.sees(CloudContentsUtillity::folderSectionName()));
    EXPECT_TRUE(person.sees(CloudContentsUtillity::fileSectionName()));
    // The sum is zero only if both sections are empty, while their two headers are still shown.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0) + screen->tableView()->numberOfRowsInSection(1), 0);
}

// The storage home's cloud section: the three services, Google Docs and
// Dropbox opening their top lists.
TEST_P(CloudScreens, TheStorageHomesCloudRowsOpenTheirLists)
{
    auto home = std::make_shared<NetworkStrageViewController>();
    show(home);
    // The lists opened from here are to work on this same stack; the check of baseViewController
    // further down shows that it was passed on to them.
    home->setBaseViewController(nav);
    ASSERT_EQ(home->tableView()->numberOfSections(), 2);
    EXPECT_EQ(home->tableView()->numberOfRowsInSection(NetworkStrageViewController::CloudSection), 3);
    // The row number is also the index of the service, so the titles are taken from the same
    // function the rows are expected to use. A miss prints its row.
    for (int row = 0; row < kCloudStrageCount; ++row)
        EXPECT_TRUE(person.sees(CloudContentsUtillity::titleAtStrageIndex(row))) << row;

    const QString docsTitle = CloudContentsUtillity::titleAtStrageIndex(kCloudStrageGoogleDocs);
    ASSERT_TRUE(person.tap(docsTitle));
    // The cast gives null when another kind of screen is on top, so the fatal check after it comes
    // before any use of the pointer.
    auto *docs = qobject_cast<GoogleDocsContentsTableViewController *>(nav->topViewController());
    ASSERT_NE(docs, nullptr);
    // A null resource ID is what marks the top list, the one with the sign button.
    EXPECT_TRUE(docs->resourceID().isNull());
    EXPECT_EQ(docs->title(), docsTitle);
    EXPECT_EQ(docs->baseViewController(), nav);
    // Back to the storage home without an animation, so that its Dropbox row is on the screen for
    // the next tap.
    nav->popViewControllerAnimated(false);
    person.settle();

    ASSERT_TRUE(person.tap(CloudContentsUtillity::titleAtStrageIndex(kCloudStrageDropbox)));
    auto *dropbox = qobject_cast<DropboxContentsTableViewController *>(nav->topViewController());
    ASSERT_NE(dropbox, nullptr);
    EXPECT_EQ(dropbox->dataPath(), QStringLiteral("/"));
    EXPECT_NE(dropbox->signButton(), nullptr);
}

// Each TEST_P above runs twice, once per idiom. The function gives the runs the endings Pad and
// Phone instead of numbers; googletest wants these names unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Idioms, CloudScreens, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });

} // namespace
} // namespace tw
