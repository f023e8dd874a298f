#pragma once
// A small document object model over libxml2: nodes, elements and documents.
//
// A wrapper is a handle: the libxml2 node plus a shared reference to the tree
// that owns it. A tree lives as long as any wrapper into it, so an object that
// keeps unknown nodes of a parsed feed, or an entry moved to another feed, never
// reads a freed tree. Wrappers made by the element, attribute, text and
// namespace factories own a fresh tree of their own ("consuming"); wrappers
// read out of a tree share that tree ("borrowing").
//
// Threads: a tree and all wrappers into it are used by one thread at a time.
// libxml2's parser is initialised once, before any thread parses
// (ensureXMLParserInitialised, called by every parse entry point).
//
// XML from outside (GDataXMLDocument::fromData, GDataXMLElement::fromString)
// is read with XML_PARSE_NONET and never with NOENT, DTDLOAD or HUGE; a
// document carrying a DOCTYPE is refused (feeds have none, so no entity can be
// declared or expanded); size and element depth are capped (GDataConfig.h);
// bytes that are not UTF-8 (or the declared encoding) are an error. Every
// failure is the XML error, code -1.
#include "platform/core/Error.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <memory>

struct _xmlNode;
struct _xmlDoc;
struct _xmlNs;

namespace tw {

// The error domain of the XML tree: the prefix and "GDataXML".
QString GDataXMLErrorDomain();

void ensureXMLParserInitialised();

struct GDataXMLTree;
class GDataXMLElement;

class GDataXMLNode {
public:
    enum Kind {
        InvalidKind = 0,
        DocumentKind,
        ElementKind,
        AttributeKind,
        NamespaceKind,
        ProcessingInstructionKind,
        CommentKind,
        TextKind,
        DTDKind,
        EntityDeclarationKind,
        AttributeDeclarationKind,
        ElementDeclarationKind,
        NotationDeclarationKind
    };

    GDataXMLNode() = default;

    // Factories; each answers a wrapper owning a new node (null when libxml2 fails).
    static GDataXMLElement elementWithName(const QString &name);
    static GDataXMLElement elementWithName(const QString &name, const QString &stringValue);
    // The name is carried as "{URI}:local" until the element is grafted into
    // a tree that declares the URI.
    static GDataXMLElement elementWithNameURI(const QString &name, const QString &uri);
    static GDataXMLNode attributeWithName(const QString &name, const QString &value);
    static GDataXMLNode attributeWithNameURI(const QString &name, const QString &uri, const QString &value);
    static GDataXMLNode textWithStringValue(const QString &value);
    // An empty prefix makes a default namespace.
    static GDataXMLNode namespaceWithName(const QString &prefix, const QString &uri);

    // "a:b" -> "b"; "a:" and "abc" stay whole. prefixForName: "a", null without colon.
    static QString localNameForName(const QString &name);
    static QString prefixForName(const QString &name);

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    QString stringValue() const; // namespace: its URI; else all descendant text
    void setStringValue(const QString &value);
    QString XMLString() const;
    QString localName() const;
    QString prefix() const; // "" when the namespace has no prefix
    QString URI() const;
    QString qualifiedName() const;
    QString name() const { return qualifiedName(); }
    int childCount() const;
    QList<GDataXMLNode> children() const; // empty when none
    GDataXMLNode childAtIndex(int index) const;
    Kind kind() const;

    // XPath with the node as context. Without a map, the namespaces in scope
    // from the node's own are registered; the default one as "_def_ns".
    QList<GDataXMLNode> nodesForXPath(const QString &xpath, Error *error = nullptr) const;
    QList<GDataXMLNode> nodesForXPath(const QString &xpath, const QMap<QString, QString> &namespaces,
                                      Error *error = nullptr) const;

    QString description() const;
    GDataXMLNode copy() const; // deep copy in a tree of its own
    GDataXMLElement toElement() const; // null unless this is an element

    // Same node, or same kind, equal names and the same number of children.
    bool isEqual(const GDataXMLNode &other) const;
    bool isSameNode(const GDataXMLNode &other) const { return m_node == other.m_node; }

    _xmlNode *XMLNode() const { return m_node; }
    _xmlNode *XMLNodeCopy() const; // caller frees

protected:
    GDataXMLNode(_xmlNode *node, std::shared_ptr<GDataXMLTree> tree);
    static GDataXMLNode consuming(_xmlNode *node);
    GDataXMLNode borrowing(_xmlNode *node) const { return GDataXMLNode(node, m_tree); }
    QString text(const unsigned char *utf8) const; // through the tree's strings cache
    _xmlNode *takeFreeStandingNode(); // null unless this wrapper alone owns its root
    QList<GDataXMLNode> evaluateXPath(const QString &xpath, const QMap<QString, QString> *namespaces, Error *error) const;

    _xmlNode *m_node = nullptr;
    std::shared_ptr<GDataXMLTree> m_tree;

    friend class GDataXMLElement;
    friend class GDataXMLDocument;
};

class GDataXMLElement : public GDataXMLNode {
public:
    GDataXMLElement() = default;

    // Parses a whole document and keeps a copy of its root (hardened as above).
    static GDataXMLElement fromString(const QString &xml, Error *error = nullptr);

    QList<GDataXMLNode> namespaces() const; // skips "xml"
    void setNamespaces(const QList<GDataXMLNode> &namespaces);
    void addNamespace(const GDataXMLNode &ns);

    // Deep-copies the node in (an attribute goes to addAttribute) and joins
    // its names to the namespaces in scope here.
    void addChild(const GDataXMLNode &child);
    // The same, moving instead of copying when the argument is the only
    // wrapper of a free-standing tree (an element just built); used by writers.
    void addChild(GDataXMLElement &&child);
    void removeChild(const GDataXMLNode &child);

    QList<GDataXMLElement> elementsForName(const QString &name) const;
    // The children with that local name in the namespace of that URI, by
    // whatever prefix it is bound to (or, built and not yet placed in a tree,
    // named "{uri}:local").
    QList<GDataXMLElement> elementsForLocalName(const QString &localName, const QString &uri) const;

    QList<GDataXMLNode> attributes() const;
    void addAttribute(const GDataXMLNode &attribute); // an existing name keeps its value
    GDataXMLNode attributeForXMLNode(_xmlNode *node) const;
    GDataXMLNode attributeForName(const QString &name) const;
    GDataXMLNode attributeForLocalName(const QString &localName, const QString &uri) const;
    QString resolvePrefixForNamespaceURI(const QString &uri) const;

    // Text child with control characters removed (GDataUtilities' filter).
    void addStringValue(const QString &value);
    static GDataXMLElement elementWithName(const QString &name, const QString &attributeName, const QString &attributeValue);
    using GDataXMLNode::elementWithName;

    // Grafting fix-up of a node joined to a tree: braced and prefixed names
    // take the namespace in scope; declarations already made in the tree with
    // the same prefix and URI are dropped in favour of the tree's.
    static void fixUpNamespacesForNode(_xmlNode *node, _xmlNode *treeNode);

private:
    GDataXMLElement(_xmlNode *node, std::shared_ptr<GDataXMLTree> tree) : GDataXMLNode(node, std::move(tree)) {}
    friend class GDataXMLNode;
    friend class GDataXMLDocument;
};

class GDataXMLDocument {
public:
    GDataXMLDocument() = default;
    // Parses bytes from outside; null and the XML error (code -1) on failure.
    static GDataXMLDocument fromData(const QByteArray &data, Error *error = nullptr);
    static GDataXMLDocument fromString(const QString &xml, Error *error = nullptr);
    // A new document whose root is a deep copy of the element (moved when
    // the argument is the only wrapper of a free-standing tree).
    explicit GDataXMLDocument(const GDataXMLElement &root);
    explicit GDataXMLDocument(GDataXMLElement &&root);

    bool isNull() const { return !m_tree; }
    GDataXMLElement rootElement() const;
    QByteArray XMLData() const; // with the XML declaration
    // Gives every element and attribute still named by a braced URI
    // ("{uri}:local") or by a prefix that nothing in scope declares a
    // namespace declared on the root: the one in scope for the URI, else a
    // new one under the prefix knownPrefixes gives the URI (or the written
    // prefix with the URI knownPrefixes gives it), or "ns<N>" when that
    // prefix is taken. A prefix with no known URI stays as it is.
    void declareMissingNamespaces(const QMap<QString, QString> &knownPrefixes);
    void setVersion(const QString &version);
    void setCharacterEncoding(const QString &encoding);
    QList<GDataXMLNode> nodesForXPath(const QString &xpath, Error *error = nullptr) const;
    QList<GDataXMLNode> nodesForXPath(const QString &xpath, const QMap<QString, QString> &namespaces,
                                      Error *error = nullptr) const;
    QString description() const;
    _xmlDoc *XMLDoc() const;

private:
    std::shared_ptr<GDataXMLTree> m_tree;
};

} // namespace tw

Q_DECLARE_METATYPE(tw::GDataXMLDocument)
