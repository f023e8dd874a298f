// Folder listings against scripted replies of tests/peers/dav-stub.py.
#include "webdav/DAVAccessController.h"
#include "webdav/DAVRequestXMLManager.h"
#include "webdav/DAVStub.h"
#include "webdav/DAVTestSupport.h"
#include "support/SessionBus.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace tw {
namespace {

// Each test sets a route on the stub server, asks a DAVAccessController for a folder, and checks
// the DAVListing that comes back. Some also read the requests the stub recorded, for the header
// order or to see whether a password was sent. The reply bodies come mostly from response() and
// multistatus(), which build a small DAV document around given hrefs. The fixture holds the stub
// and a controller without an account, and a route must be set before its folder is listed. The
// failure tests are tables whose rows differ in status, body and framing.
const QJsonArray kXml{QJsonArray{"Content-Type", "application/xml; charset=utf-8"}};

// The href goes in as it stands, so the caller passes it already percent-encoded and free of
// characters XML reserves. A file gets an empty resourcetype, a folder one with a collection
// element.
QString response(const QString &href, bool folder)
{
    // Both values go into one arg() call. With two chained calls the second would take the %2 of
    // an href such as %2E%2E for a place marker and replace it.
    return QStringLiteral("<D:response><D:href>%1</D:href><D:propstat><D:prop><D:resourcetype>%2</D:resourcetype>"
                          "</D:prop></D:propstat></D:response>")
        .arg(href, folder ? QStringLiteral("<D:collection/>") : QString());
}

// The head, the joined entries and the tail are three pieces, which route() takes as the body. The
// head binds the prefix D that the entries of response() use without declaring it.
QStringList multistatus(const QStringList &responses)
{
    return {QStringLiteral("<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"), responses.join(QString()),
            QStringLiteral("</D:multistatus>")};
}

class DAVListingPeerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test talks to a stub that did
    // not start.
    void SetUp() override { ASSERT_TRUE(stub.started()) << stub.error().toStdString(); }

    DAVListing list(const QString &path) { return test::listFolder(controller, stub.url(path)); }

    // Members are destroyed in reverse order, so the controller goes while the stub is still
    // there.
    test::DAVStub stub;
    DAVAccessController controller;
};

TEST_F(DAVListingPeerTest, SendsTheFixedRequestToTheFolder)
{
    // The route ends in a slash and the call below does not: the path is to be completed before
    // the request goes out, and the single recorded request shows that no redirect was needed.
    stub.route("/dav/", 207, multistatus({response("/dav/", true)}), kXml);
    const DAVListing listing = list("/dav");
    ASSERT_TRUE(listing.ok()) << listing.error->description().toStdString();
    const QList<QJsonObject> requests = stub.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["method"].toString(), "PROPFIND");
    EXPECT_EQ(requests[0]["path"].toString(), "/dav/");
    EXPECT_EQ(requests[0]["body"].toString().toLatin1(), DAVRequestXMLManager::propfindRequestXML());
    // Names are kept in the order they arrived, so an index in this list is also the index in the
    // header array. They are lower-cased because header names ignore case.
    QStringList names;
    for (const QJsonValue header : requests[0]["headers"].toArray())
        names << header.toArray()[0].toString().toLower();
    const qsizetype depth = names.indexOf("depth");
    // indexOf() gives -1 for an absent header, which must not be used as the index below.
    ASSERT_GE(depth, 0);
    EXPECT_EQ(requests[0]["headers"].toArray()[depth].toArray()[1].toString(), "1");
    EXPECT_LT(depth, names.indexOf("content-type")) << "Depth comes before Content-Type";
}

// A status other than 207 becomes the error's code, even a 200 that brings a page. A 207 with an
// unusable body has code 0, as there is no failing status to report.
TEST_F(DAVListingPeerTest, FailuresCarryTheirReason)
{
    const QJsonArray html{QJsonArray{"Content-Type", "text/html"}};
    const QStringList page{"<!DOCTYPE html><html><head><title>403 Forbidden</title></head>",
                           "<body><h1>403 Forbidden</h1>" + QString(4000, u' ') + "</body></html>"};
    const struct {
        const char *path;
        int status;
        QStringList body;
        long long code;
        QJsonArray headers;
        // With false no Content-Length is sent, so the body ends where the connection closes. The
        // reason must come through in either framing.
        bool announceLength = true;
    } cases[] = {
        {"/forbidden/", 403, {"no"}, 403, kXml},
        {"/missing/", 404, {"no"}, 404, kXml},
        {"/nomethod/", 405, {"no"}, 405, kXml},
        {"/ok/", 200, {"<html><body>a page</body></html>"}, 200, kXml},
        {"/html/", 207, {"<!DOCTYPE html><html><body><br></body></html>"}, 0, kXml},
        {"/forbidden-page/", 403, page, 403, html},
        {"/forbidden-page-to-close/", 403, page, 403, html, false},
        {"/empty-forbidden/", 403, {}, 403, html},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        stub.route(c.path, c.status, c.body, c.headers, {}, c.announceLength);
        const DAVListing listing = list(c.path);
        // This has to be fatal, since the lines below dereference the error, which a good listing
        // does not carry.
        ASSERT_FALSE(listing.ok());
        EXPECT_EQ(listing.error->domain, DAVAccessController::errorDomain());
        EXPECT_EQ(listing.error->code, c.code);
        EXPECT_TRUE(listing.error->localizedDescription.startsWith("127.0.0.1: "))
            << listing.error->localizedDescription.toStdString();
        EXPECT_TRUE(listing.records.isEmpty());
    }
}

// A 207 whose body is no folder listing fails with what is wrong with it,
// in our words, after the host and a colon: a login page is not an empty
// folder.
TEST_F(DAVListingPeerTest, AMultiStatusThatIsNoListingSaysWhatIsWrong)
{
    // Joined to one string so that the cut row can drop the last 20 characters: the 16 of the
    // closing multistatus tag and 4 of the closing response tag before it.
    const QString whole = multistatus({response("/dav/", true), response("/dav/a.txt", false)}).join(QString());
    const struct {
        const char *path;
        QStringList body;
        QString description;
        bool announceLength = true;
    } cases[] = {
        {"/login/",
         {"<html><head><title>Sign in</title></head>", "<body><form action=\"/login\"/></body></html>"},
         "127.0.0.1: The server's reply is not a folder listing"},
        {"/login-to-close/",
         {"<html><body><p>Proxy error</p></body></html>"},
         "127.0.0.1: The server's reply is not a folder listing",
         false},
        {"/cut/", {whole.left(whole.size() - 20)}, "127.0.0.1: The server's listing is cut short"},
        {"/empty/", {}, "127.0.0.1: The server's listing is empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        stub.route(c.path, 207, c.body, kXml, {}, c.announceLength);
        const DAVListing listing = list(c.path);
        ASSERT_FALSE(listing.ok());
        EXPECT_EQ(listing.error->domain, DAVAccessController::errorDomain());
        EXPECT_EQ(listing.error->code, 0);
        EXPECT_EQ(listing.error->localizedDescription, c.description);
        // In the cut row the entry for /dav/ arrived whole, yet no record is handed out: a failed
        // listing gives nothing rather than a part of the folder.
        EXPECT_TRUE(listing.records.isEmpty());
    }
}

TEST_F(DAVListingPeerTest, EntriesWithoutAPlainNameAreLeftOut)
{
    // Decoded, %2E%2E is the parent folder and a%2Fb holds a slash, so neither is a plain name.
    // The child called photos has the same name as its folder and must stay.
    stub.route("/photos/photos/", 207,
               multistatus({response("/photos/photos/", true), response("/photos/photos/%2E%2E/", true),
                            response("/photos/photos/a%2Fb", false), response("/photos/photos/photos/", true),
                            response("/photos/photos/x%20y.jpg", false)}),
               kXml);
    const DAVListing listing = list("/photos/photos/");
    ASSERT_TRUE(listing.ok());
    QStringList hrefs;
    for (const DAVRecord &record : listing.records)
        hrefs << record.filePath;
    EXPECT_EQ(hrefs, QStringList({"/photos/photos/", "/photos/photos/photos/", "/photos/photos/x%20y.jpg"}));
    const QUrl folder(stub.url("/photos/photos/"));
    // The self entry is told by its whole path: the last component is photos in both of these
    // records.
    EXPECT_TRUE(DAVAccessController::isSelfEntry(listing.records[0], folder));
    EXPECT_FALSE(DAVAccessController::isSelfEntry(listing.records[1], folder)) << "/photos/photos/photos/ shows";
}

TEST_F(DAVListingPeerTest, CredentialsGoOnlyToTheAccountsOwnServer)
{
    test::SessionBusPeer bus(test::SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    stub.route("/private/", 207, multistatus({response("/private/", true)}), kXml, "ann:secret");
    // An account of another port of the same host: its password stays home.
    QUrl elsewhere(stub.url("/"));
    // Only the port differs, and nothing has to listen there, because the request still goes to
    // the stub's own address.
    elsewhere.setPort(elsewhere.port() + 1);
    controller.setNetworkStrageSupportModel(test::storedAccount(elsewhere.toString(), "ann", "secret"));
    const DAVListing refused = list("/private/");
    ASSERT_FALSE(refused.ok());
    // This looks at the requests so far, so it must come before the account below is set, whose
    // listing does send the password.
    for (const QJsonObject &request : stub.requests())
        for (const QJsonValue header : request["headers"].toArray())
            EXPECT_NE(header.toArray()[0].toString().toLower(), "authorization");

    controller.setNetworkStrageSupportModel(test::storedAccount(stub.url("/"), "ann", "secret"));
    EXPECT_TRUE(list("/private/").ok());
}

TEST_F(DAVListingPeerTest, DestroyingTheControllerMidListingIsSafe)
{
    stub.route("/dav/", 207, multistatus({response("/dav/", true)}), kXml);
    // Declared outside the block so that a late callback would still write to a live variable.
    bool answered = false;
    {
        DAVAccessController shortLived;
        ASSERT_TRUE(shortLived.directoryContentsAtPath(stub.url("/dav/"), [&](const DAVListing &) { answered = true; }));
    }
    // A second listing on the fixture's controller gives a stray answer to the first one time to
    // arrive before the flag is checked.
    EXPECT_TRUE(list("/dav/").ok());
    EXPECT_FALSE(answered);
    // A path that makes no usable URL is refused by the return value.
    EXPECT_FALSE(controller.directoryContentsAtPath(QString(), [](const DAVListing &) {}));
    EXPECT_FALSE(controller.directoryContentsAtPath("no url", [](const DAVListing &) {}));
}

} // namespace
} // namespace tw
