// The XML tree: names, namespaces, XPath with "_def_ns", grafting, CDATA, and
// documents from outside that must be refused.
#include "GDataTestSupport.h"
#include "gdata/GDataXMLNode.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tw;

namespace {

const QString atom = QStringLiteral("http://www.w3.org/2005/Atom");

// Uses EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value. After
// a failed parse the caller therefore goes on with a null element, and the message shows which
// text failed.
GDataXMLElement parse(const char *xml)
{
    Error error;
    GDataXMLElement element = GDataXMLElement::fromString(QString::fromUtf8(xml), &error);
    EXPECT_FALSE(element.isNull()) << xml;
    EXPECT_TRUE(error.domain.isEmpty());
    return element;
}

} // namespace

TEST(XMLTree, NameSplitting)
{
    // The split is at the first colon, so "p:q:r" gives prefix "p" and local name "q:r". A colon
    // in last place leaves the local name whole: "a:" stays "a:" though its prefix is "a". In the
    // prefix column nullptr expects a null string, no prefix at all, and "" expects one that is
    // empty but not null.
    struct Case {
        const char *name;
        const char *local;
        const char *prefix;
    } cases[] = {
        {"a:", "a:", "a"}, {"abc", "abc", nullptr}, {"p:q", "q", "p"}, {"p:q:r", "q:r", "p"}, {":x", "x", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GDataXMLNode::localNameForName(QString::fromUtf8(c.name)), QString::fromUtf8(c.local)) << c.name;
        const QString prefix = GDataXMLNode::prefixForName(QString::fromUtf8(c.name));
        // QString compares null and empty as equal, so the difference between "abc" (no prefix)
        // and ":x" (an empty one) has to be tested with isNull().
        EXPECT_EQ(prefix.isNull(), c.prefix == nullptr) << c.name;
        if (c.prefix) {
            EXPECT_EQ(prefix, QString::fromUtf8(c.prefix)) << c.name;
        }
    }
    EXPECT_TRUE(GDataXMLNode::localNameForName(QString()).isNull());
}

TEST(XMLTree, DefaultNamespaceAndXPath)
{
    GDataXMLElement feed = parse("<feed xmlns='http://www.w3.org/2005/Atom' xmlns:gd='urn:gd'>"
                                 "<entry gd:etag='E'><title>one</title></entry><entry><title>two</title></entry></feed>");
    EXPECT_EQ(feed.prefix(), QString(""));
    EXPECT_EQ(feed.qualifiedName(), QString("feed"));
    EXPECT_EQ(feed.URI(), atom);
    EXPECT_EQ(feed.kind(), GDataXMLNode::ElementKind);

    Error error;
    // In XPath 1.0 a name without a prefix matches only elements in no namespace. The feed's
    // default namespace thus needs "_def_ns", and the plain "entry" below finds nothing although
    // two entries are there.
    const QList<GDataXMLNode> titles = feed.nodesForXPath(QStringLiteral("_def_ns:entry/_def_ns:title"), &error);
    ASSERT_EQ(titles.size(), 2);
    EXPECT_TRUE(error.domain.isEmpty());
    EXPECT_EQ(titles[0].stringValue(), QString("one"));
    EXPECT_EQ(titles[1].stringValue(), QString("two"));
    EXPECT_TRUE(feed.nodesForXPath(QStringLiteral("entry"), &error).isEmpty());

    // The prefixes belong to the query, not to the document: "g" finds the attribute that the text
    // writes as gd:etag, since both stand for urn:gd. Only the first entry has one, hence one
    // result.
    const QMap<QString, QString> map{{QStringLiteral("a"), atom}, {QStringLiteral("g"), QStringLiteral("urn:gd")}};
    const QList<GDataXMLNode> tags = feed.nodesForXPath(QStringLiteral("a:entry/@g:etag"), map);
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0].stringValue(), QString("E"));

    // Two failures that differ: a malformed expression reports a nonzero code in the XML error
    // domain, while a null node gives -1 and puts its reason under "error" in userInfo.
    feed.nodesForXPath(QStringLiteral("///["), &error);
    EXPECT_EQ(error.domain, GDataXMLErrorDomain());
    EXPECT_NE(error.code, 0);
    GDataXMLNode().nodesForXPath(QStringLiteral("x"), &error);
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.userInfo.value(QStringLiteral("error")).toString(), QString("invalid node"));

    // A free-standing element is given a temporary document for the query.
    GDataXMLElement loose = GDataXMLNode::elementWithName(QStringLiteral("r"));
    loose.addChild(GDataXMLNode::elementWithName(QStringLiteral("c"), QStringLiteral("v")));
    const QList<GDataXMLNode> found = loose.nodesForXPath(QStringLiteral("c"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].stringValue(), QString("v"));
    // Written after the query, to show that the temporary document left no trace in the element.
    EXPECT_EQ(loose.XMLString(), QString("<r><c>v</c></r>"));
}

TEST(XMLTree, GraftingJoinsNamespacesInScope)
{
    // Both a default namespace and "p" are in scope here, and each of the four children below
    // meets them in another way: by URI alone, with no namespace, with its own declaration of "p",
    // and with a prefix nobody declares.
    GDataXMLElement parent = parse("<root xmlns='urn:default' xmlns:p='urn:p'/>");

    parent.addChild(GDataXMLNode::elementWithNameURI(QStringLiteral("child"), QStringLiteral("urn:p")));
    parent.addChild(GDataXMLNode::elementWithName(QStringLiteral("plain")));
    GDataXMLElement redeclaring = parse("<p:dup xmlns:p='urn:p'><p:inner/></p:dup>");
    parent.addChild(redeclaring);
    GDataXMLElement unknownPrefix = GDataXMLNode::elementWithName(QStringLiteral("q:thing"));
    parent.addChild(unknownPrefix);

    const QList<GDataXMLNode> children = parent.children();
    ASSERT_EQ(children.size(), 4);
    // The child was made from a URI and a bare name; the prefix comes from the parent's
    // declaration of urn:p.
    EXPECT_EQ(children[0].qualifiedName(), QString("p:child"));
    EXPECT_EQ(children[0].URI(), QString("urn:p"));
    EXPECT_EQ(children[1].URI(), QString("urn:default"));
    EXPECT_EQ(children[1].qualifiedName(), QString("plain"));
    EXPECT_TRUE(children[2].toElement().namespaces().isEmpty()) << "the parent's declaration is used";
    // The inner element used the declaration that was dropped from its parent, so its namespace
    // must have moved to the root's as well.
    EXPECT_EQ(children[2].childAtIndex(0).URI(), QString("urn:p"));
    // With no declaration for "q" in scope the element gets no namespace, not even the default
    // one, and the prefix stays as part of its name.
    EXPECT_TRUE(children[3].URI().isNull());
    EXPECT_EQ(children[3].qualifiedName(), QString("q:thing"));
    // The argument stays the caller's, unchanged.
    EXPECT_EQ(redeclaring.namespaces().size(), 1);

    GDataXMLElement noDefault = parse("<root xmlns:p='urn:p'/>");
    noDefault.addChild(GDataXMLNode::elementWithName(QStringLiteral("plain")));
    EXPECT_TRUE(noDefault.childAtIndex(0).URI().isNull());

    // The "q" prefix is declared nowhere, so that element is cut out of the text first. The rest
    // must parse again with the namespaces it was written with.
    QString written = parent.XMLString();
    Error error;
    EXPECT_FALSE(GDataXMLElement::fromString(written.replace(QStringLiteral("<q:thing/>"), QString()), &error).isNull());
}

TEST(XMLTree, AttributesAndNamespaces)
{
    GDataXMLElement element = parse("<e xmlns:gd='urn:gd' a='1' gd:etag='W'/>");
    // Adding a name that is already there changes nothing: "a" keeps "1". The same holds below for
    // gd:etag, which keeps "W", so the count stays at two; the xmlns:gd declaration is not counted
    // among the attributes.
    element.addAttribute(GDataXMLNode::attributeWithName(QStringLiteral("a"), QStringLiteral("2")));
    EXPECT_EQ(element.attributeForName(QStringLiteral("a")).stringValue(), QString("1"));
    EXPECT_EQ(element.attributeForName(QStringLiteral("gd:etag")).stringValue(), QString("W"));
    EXPECT_EQ(element.attributeForLocalName(QStringLiteral("etag"), QStringLiteral("urn:gd")).stringValue(), QString("W"));
    element.addAttribute(
        GDataXMLNode::attributeWithNameURI(QStringLiteral("gd:etag"), QStringLiteral("urn:gd"), QStringLiteral("X")));
    EXPECT_EQ(element.attributes().size(), 2) << "an existing namespaced name keeps its value";
    // Only the URI is given here, and the attribute takes the prefix the element declares for it,
    // as a grafted child does.
    element.addAttribute(
        GDataXMLNode::attributeWithNameURI(QStringLiteral("kind"), QStringLiteral("urn:gd"), QStringLiteral("k")));
    const GDataXMLNode kind = element.attributeForLocalName(QStringLiteral("kind"), QStringLiteral("urn:gd"));
    EXPECT_EQ(kind.qualifiedName(), QString("gd:kind"));
    EXPECT_EQ(element.resolvePrefixForNamespaceURI(QStringLiteral("urn:gd")), QString("gd"));
    EXPECT_TRUE(element.resolvePrefixForNamespaceURI(QStringLiteral("urn:none")).isNull());

    // The "xml" prefix is bound by the XML standard itself, so declaring it again adds nothing to
    // the list.
    EXPECT_TRUE(parse("<e xmlns:xml='http://www.w3.org/XML/1998/namespace'/>").namespaces().isEmpty());
    GDataXMLElement declared = GDataXMLNode::elementWithName(QStringLiteral("x"));
    // A null name makes this a default namespace; its string value is the URI.
    declared.addNamespace(GDataXMLNode::namespaceWithName(QString(), QStringLiteral("urn:d")));
    EXPECT_EQ(declared.URI(), QString("urn:d")) << "the element joins its own new default namespace";
    ASSERT_EQ(declared.namespaces().size(), 1);
    EXPECT_EQ(declared.namespaces()[0].stringValue(), QString("urn:d"));
    EXPECT_EQ(declared.namespaces()[0].kind(), GDataXMLNode::NamespaceKind);
}

TEST(XMLTree, TextCdataAndStringValues)
{
    GDataXMLElement root = parse("<r><![CDATA[x]]></r>");
    ASSERT_EQ(root.childCount(), 1);
    EXPECT_EQ(root.childAtIndex(0).kind(), GDataXMLNode::TextKind);
    EXPECT_EQ(root.childAtIndex(0).stringValue(), QString("x"));

    // Kept white space would give five children: three runs of blanks around two elements.
    GDataXMLElement blanks = parse("<r>\n  <a>1</a>\n  <b>2</b>\n</r>");
    EXPECT_EQ(blanks.childCount(), 2) << "ignorable white space is dropped";

    GDataXMLElement text = GDataXMLNode::elementWithName(QStringLiteral("t"));
    text.setStringValue(QStringLiteral("a & b < c"));
    EXPECT_EQ(text.stringValue(), QString("a & b < c"));
    EXPECT_EQ(text.XMLString(), QString("<t>a &amp; b &lt; c</t>"));
    // U+0001 is not allowed in XML 1.0 and is dropped, while the tab is allowed and stays. The new
    // text is appended to the old.
    text.addStringValue(QString::fromUtf16(u"\x0001\tz"));
    EXPECT_EQ(text.stringValue(), QString("a & b < c\tz"));

    // The copy is deep: equal in content but another node, so removing its only child leaves the
    // original's in place.
    GDataXMLElement copy = root.copy().toElement();
    EXPECT_TRUE(copy.isEqual(root));
    EXPECT_FALSE(copy.isSameNode(root));
    copy.removeChild(copy.childAtIndex(0));
    EXPECT_EQ(copy.childCount(), 0);
    EXPECT_EQ(root.childCount(), 1);
}

TEST(XMLTree, BorrowedNodesKeepTheirTreeAlive)
{
    // Declared outside the block so that it outlives the document, the root and its own place in
    // the tree. The node handle alone must keep the memory it reads from.
    GDataXMLNode title;
    {
        GDataXMLDocument document = GDataXMLDocument::fromData("<feed><title>kept</title></feed>");
        title = document.rootElement().childAtIndex(0);
        GDataXMLElement root = document.rootElement();
        root.removeChild(title);
    }
    EXPECT_EQ(title.stringValue(), QString("kept"));
    EXPECT_EQ(title.XMLString(), QString("<title>kept</title>"));
}

TEST(XMLTree, DocumentWritesItsDeclaration)
{
    GDataXMLDocument document(parse("<feed xmlns='urn:a'><t>é</t></feed>"));
    document.setCharacterEncoding(QStringLiteral("UTF-8"));
    const QByteArray data = document.XMLData();
    EXPECT_TRUE(data.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << data.toStdString();
    // The letter must come out as its two UTF-8 bytes, matching the declared encoding.
    EXPECT_TRUE(data.contains("<t>\xC3\xA9</t>"));
    Error error;
    EXPECT_FALSE(GDataXMLDocument::fromData(data, &error).isNull());
    EXPECT_TRUE(error.domain.isEmpty());
}

TEST(XMLTree, HostileDocumentsAreRefusedWithoutReadingAnything)
{
    QTcpServer listener;
    // The system picks a free port, which goes into the documents, so a fetch of that address
    // would arrive at this listener.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    for (const test::HostileDocument &doc : test::hostileDocuments(listener.serverPort())) {
        Error error;
        const GDataXMLDocument document = GDataXMLDocument::fromData(doc.bytes, &error);
        EXPECT_TRUE(document.isNull()) << doc.name;
        EXPECT_EQ(error.code, -1) << doc.name;
        EXPECT_EQ(error.domain, GDataXMLErrorDomain()) << doc.name;
        // fromString() takes a QString, and converting invalid UTF-8 would replace the bad bytes.
        // Such a document would no longer be the one under test.
        if (doc.bytes.isValidUtf8()) {
            EXPECT_TRUE(GDataXMLElement::fromString(QString::fromUtf8(doc.bytes)).isNull()) << doc.name;
        }
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.waitForNewConnection(200)) << "the parser reached out to the loopback listener";
}
