// Reading listing replies in pieces, the server tree's names, sizes, order
// and icons.
#include "webdav/DAVContentTypeAnalyser.h"
#include "webdav/DAVNodeInfo.h"
#include "webdav/DAVPropfindXMLParser.h"
#include "webdav/DAVRequestXMLManager.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// These tests need no server: they call the parser, the request builder, the tree nodes and the
// icon chooser directly and compare results with fixed values. The parser tests feed replies
// through parseInPieces(), which cuts them at a chosen size, because network data can break
// anywhere. This reply serves them whole for the records and shortened for the errors. The node
// tests build small trees by hand, from a root without a parent, and check names, URLs and order.
const char *const kReply =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">"
    "<D:response><D:href>/dav/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
    "</D:prop></D:propstat></D:response>"
    "<D:response><D:href>/dav/a%20b&amp;c.pdf</D:href><D:propstat><D:prop><D:getcontentlength>1536</D:getcontentlength>"
    "<D:getcontenttype>application/pdf</D:getcontenttype><D:resourcetype/></D:prop></D:propstat></D:response>"
    "<x:response xmlns:x=\"DAV:\"><x:href>/dav/sub/</x:href><x:propstat><x:prop><x:resourcetype><x:collection/>"
    "</x:resourcetype></x:prop></x:propstat></x:response>"
    "</D:multistatus>";

// Runs the parser through its whole cycle: clear, push each piece, finish, then read the results.
// The piece size must be above zero or the loop does not advance. For an empty reply nothing is
// pushed, so the error comes from finish() alone.
QList<DAVRecord> parseInPieces(const QByteArray &reply, int pieceSize, bool *error, QString *why = nullptr)
{
    DAVPropfindXMLParser parser;
    parser.clearData();
    for (int at = 0; at < reply.size(); at += pieceSize)
        parser.push(reply.mid(at, pieceSize));
    parser.finish();
    *error = parser.didError();
    if (why)
        *why = parser.errorMessage();
    return parser.directoryDataArray();
}

// Pieces of one byte split every element's text and the &amp; reference.
TEST(DAVPropfindXMLParserTest, RecordsAreTheSameWhateverThePieces)
{
    // The largest size is longer than the reply, so that round pushes it in one go.
    for (int pieceSize : {1, 2, 7, 64, 100000}) {
        SCOPED_TRACE(pieceSize);
        bool error = true;
        const QList<DAVRecord> records = parseInPieces(kReply, pieceSize, &error);
        ASSERT_FALSE(error);
        ASSERT_EQ(records.size(), 3);
        EXPECT_EQ(records[0].filePath, "/dav/");
        EXPECT_TRUE(records[0].isCollection);
        // The reply states no type for this folder, so the record carries the parser's
        // placeholder.
        EXPECT_EQ(records[0].contentType, "Content/x-Unknown");
        // The XML reference is resolved to a plain ampersand, while the percent-encoding stays for
        // whoever reads the href as a URL.
        EXPECT_EQ(records[1].filePath, "/dav/a%20b&c.pdf");
        EXPECT_EQ(records[1].contentLength, "1536");
        EXPECT_EQ(records[1].contentType, "application/pdf");
        EXPECT_FALSE(records[1].isCollection);
        // This entry uses the prefix x where the others use D. Both are bound to the DAV:
        // namespace, and that is what decides.
        EXPECT_EQ(records[2].filePath, "/dav/sub/");
        EXPECT_TRUE(records[2].contentLength.isNull()) << "a folder after a file keeps no length of the file";
        EXPECT_TRUE(records[2].isCollection);
    }
}

// A reply that is no listing says in a person's words what it is: a page
// that is well-formed XML but no DAV multistatus (a login or proxy page) is
// not taken for an empty folder.
TEST(DAVPropfindXMLParserTest, RepliesThatAreNoListingAreErrors)
{
    const QString notListing = "The server's reply is not a folder listing";
    const QString cut = "The server's listing is cut short";
    // The last field counts the entries completed before the error, which the parser keeps. The
    // first 400 bytes end inside the second entry's closing propstat tag, leaving 1 record; the
    // cut five characters into the final closing tag leaves all 3. A multistatus without entries
    // is a valid listing of nothing, unlike an empty reply. In the entity rows the first has the
    // wrong root element, while the second has the right one and fails for its document type.
    const struct {
        const char *name;
        QByteArray reply;
        QString why; // empty: no error
        int records;
    } cases[] = {
        {"html page", "<!DOCTYPE html><html><body><p>Forbidden<br></body></html>", notListing, 0},
        {"login page", "<html><head><title>Sign in</title></head><body><form action=\"/login\"/></body></html>", notListing, 0},
        {"xhtml page", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>", notListing, 0},
        {"multistatus of no namespace", "<multistatus><response><href>/a</href></response></multistatus>", notListing, 0},
        {"text", "Bad Gateway", notListing, 0},
        {"truncated", QByteArray(kReply).left(400), cut, 1},
        {"cut in a tag", QByteArray(kReply).left(QByteArray(kReply).indexOf("</D:multistatus>") + 5), cut, 3},
        {"empty", "", "The server's listing is empty", 0},
        {"white space", " \r\n\t", "The server's listing is empty", 0},
        {"damaged", "<D:multistatus xmlns:D=\"DAV:\"><D:response></D:href></D:multistatus>", "The server's listing is damaged",
         0},
        {"no response element", "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"/>", {}, 0},
        {"billion laughs",
         "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<m><response><href>&d;</href></response></m>",
         notListing, 0},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE D:multistatus [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>&x;</D:href></D:response></D:multistatus>",
         "The server's listing declares a document type", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The verdict, its words and the record count must not depend on where the reply was
        // split.
        for (int pieceSize : {1, 16, 100000}) {
            SCOPED_TRACE(pieceSize);
            bool error = false;
            QString why;
            const QList<DAVRecord> records = parseInPieces(c.reply, pieceSize, &error, &why);
            EXPECT_EQ(error, !c.why.isEmpty());
            EXPECT_EQ(why, c.why);
            EXPECT_EQ(records.size(), c.records);
        }
    }
}

TEST(DAVRequestXMLManagerTest, BodyIsTheFixedRequest)
{
    // The peer test compares the sent body with this same function, so a change to the text itself
    // shows only here, in its length of 172 bytes.
    const QByteArray body = DAVRequestXMLManager::propfindRequestXML();
    EXPECT_EQ(body.size(), 172);
    EXPECT_FALSE(body.contains('\n'));
}

TEST(DAVNodeInfoTest, SizesInUnits)
{
    // Units step by 1024: 1023 stays in bytes, 1572864 is 1.5 times 1024 squared, and 5368709120
    // is 5 times 1024 cubed, past 32 bits. A null or non-numeric length counts as zero.
    const struct {
        QString length;
        QString text;
    } cases[] = {{QString(), "0.00 B"}, {"abc", "0.00 B"},      {"1023", "1023.00 B"},
                 {"1024", "1.00 KB"},   {"1572864", "1.50 MB"}, {"5368709120", "5.00 GB"}};
    for (const auto &c : cases)
        EXPECT_EQ(DAVNodeInfo::kmgtUnitPerse(c.length), c.text) << c.length.toStdString();
}

TEST(DAVNodeInfoTest, JoiningPaths)
{
    const struct {
        QString base, path, joined;
    } cases[] = {
        {"http://h:8080/a", "b.pdf", "http://h:8080/a/b.pdf"}, {"http://h:8080/a/", "b.pdf", "http://h:8080/a/b.pdf"},
        {"http://h/a/", "/x/y.pdf", "http://h/x/y.pdf"},       {"", "b.pdf", "b.pdf"},
        {"http://h/a/", "/a/b c.pdf", "http://h/a/b%20c.pdf"}, {"http://h/a/", "100% x.txt", "http://h/a/100%25%20x.txt"},
        {"http://h/a/", "http://[zz/b.pdf", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DAVNodeInfo::stringByAppendingURLPath(c.base, c.path), c.joined) << c.path.toStdString();
}

TEST(DAVNodeInfoTest, NamesOfNodes)
{
    // A root has no parent and passes its own URL as both base and path; being absolute, the path
    // wins.
    auto root = DAVNodeInfo::davNodeInfoWith(nullptr, "http://h/dav/", "http://h/dav/", "httpd/unix-directory");
    EXPECT_EQ(root->fullPath(), "http://h/dav/");
    auto pdf = DAVNodeInfo::davNodeInfoWith(root, root->fullPath(), "/dav/a%20b.pdf", "application/pdf");
    EXPECT_EQ(pdf->urlFullPath(), "http://h/dav/a%20b.pdf");
    EXPECT_EQ(pdf->contentName(), "a b.pdf");
    // A raw space in an href joins as the listing reads it.
    auto spaced = DAVNodeInfo::davNodeInfoWith(root, root->fullPath(), "/dav/x y.txt", "text/plain");
    EXPECT_EQ(spaced->fullPath(), "http://h/dav/x%20y.txt");
    EXPECT_EQ(spaced->contentName(), "x y.txt");
    // This drops the test's own hold on the folder, to show that the child does not look its URL
    // up through the parent.
    root.reset();
    EXPECT_EQ(pdf->fullPath(), "http://h/dav/a%20b.pdf") << "a node keeps its URL when its folder goes";
}

TEST(DAVNodeInfoTest, FoldersFirstThenByNameIgnoringCase)
{
    auto root = DAVNodeInfo::davNodeInfoWith(nullptr, "http://h/", "http://h/", "httpd/unix-directory");
    // Added out of order on purpose: the folder stands between the files, and b.txt comes before
    // a.txt.
    for (const char *name : {"b.txt", "A/", "a.txt"}) {
        auto node = DAVNodeInfo::davNodeInfoWith(root, root->fullPath(), name, "");
        // The nodes get an empty content type, so the folder has to be marked by hand. Its
        // trailing slash does not become part of the name.
        node->setIsDirectory(QString(name).endsWith('/'));
        root->addChild(node);
    }
    // A null child is ignored: the count below stays at 3.
    root->addChild(nullptr);
    root->sortSubNods();
    ASSERT_EQ(root->subNodes().size(), 3u);
    EXPECT_EQ(root->folderCount(), 1u);
    EXPECT_EQ(root->subNodes()[0]->contentName(), "A");
    EXPECT_EQ(root->subNodes()[1]->contentName(), "a.txt");
    EXPECT_EQ(root->subNodes()[2]->contentName(), "b.txt");
    // Dropping the children must also reset the folder count, or it would speak of nodes that are
    // gone.
    root->invalidateChildren();
    EXPECT_TRUE(root->subNodes().empty());
    EXPECT_EQ(root->folderCount(), 0u);
}

TEST(DAVContentTypeAnalyserTest, IconByExtension)
{
    // The content type passed is the same in every row, so only the name decides. The extension is
    // matched whole and without regard to case: x.tif gets the image icon but report.TIFF does
    // not, and a name without an extension gets the neutral one.
    const struct {
        const char *name, *image;
    } cases[] = {{"Photo.JPG", "web_image.png"}, {"report.TIFF", "web_none.png"}, {"x.tif", "web_image.png"},
                 {"a.xlsx", "web_xls.png"},      {"a.docx", "web_none.png"},      {"page.htm", "web_page.png"},
                 {"notes.text", "web_txt.png"},  {"README", "web_none.png"},      {"a.zip", "web_zip.png"}};
    for (const auto &c : cases)
        EXPECT_EQ(DAVContentTypeAnalyser::fileImage("application/octet-stream", c.name), c.image) << c.name;
}

} // namespace
} // namespace tw
