/*
 * Wraps libxml2 trees in small value handles: a raw node pointer plus a shared GDataXMLTree that
 * frees the memory when its last holder goes. Text comes in through parseHardened, which refuses
 * doctypes and too large or too deep input. Factories build free-standing nodes whose names may
 * still read "p:local" or "{uri}:local". Adding a node to a tree copies it, or moves it when the
 * handle is its sole owner, and then turns such names into real namespace links where one is in
 * scope. declareMissingNamespaces binds what it can of the rest and should run before XMLData.
 */
#include "gdata/GDataXMLNode.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataUtilities.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace tw {

// The owner of one libxml2 tree: a document, or a free-standing node made by
// a factory or a copy. Nodes unlinked by removeChild stay here until the tree
// goes, so no wrapper into them can dangle.
struct GDataXMLTree {
    // Code that makes a tree sets either doc or node, which then owns everything still linked
    // below it.
    xmlDocPtr doc = nullptr;
    xmlNodePtr node = nullptr;
    std::vector<xmlNodePtr> detached;
    std::vector<xmlNsPtr> detachedNamespaces;
    // One QString for each short text already read, keyed by its UTF-8 bytes. Even const readers
    // add to it and there is no lock, so handles to one tree must not be used from two threads at
    // once.
    QHash<QByteArray, QString> strings;

    ~GDataXMLTree()
    {
        // Detached nodes go before the document, because xmlFreeNode looks into the dictionary of
        // the document the node still points to.
        for (xmlNodePtr n : detached)
            xmlFreeNode(n);
        for (xmlNsPtr ns : detachedNamespaces)
            xmlFreeNs(ns);
        if (node) {
            if (node->type == XML_NAMESPACE_DECL)
                xmlFreeNs(reinterpret_cast<xmlNsPtr>(node));
            else
                xmlFreeNode(node);
        }
        if (doc)
            xmlFreeDoc(doc);
    }
};

namespace {

// Points into the byte array. In x(u8(s)) the temporary lives until the end of the full
// expression, long enough for a call that copies the text, so the result must not be stored.
const xmlChar *x(const QByteArray &bytes) { return reinterpret_cast<const xmlChar *>(bytes.constData()); }
QByteArray u8(const QString &s) { return s.toUtf8(); }
// nullptr for a null or empty string (libxml2's "no prefix").
const xmlChar *orNull(const QByteArray &bytes) { return bytes.isEmpty() ? nullptr : x(bytes); }
QString fromXml(const xmlChar *s) { return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString(); }

// xmlNs is a different struct from xmlNode, but both have the type field in the same place. It is
// the one field that may be read before the kind is known, which is why the methods below test for
// a namespace before they touch name, children or doc.
bool isNamespaceNode(xmlNodePtr node) { return node && node->type == XML_NAMESPACE_DECL; }
xmlNsPtr asNs(xmlNodePtr node) { return reinterpret_cast<xmlNsPtr>(node); }

Error xmlError(const QVariantMap &info = {}, int code = -1)
{
    Error error;
    error.domain = GDataXMLErrorDomain();
    error.code = code;
    error.userInfo = info;
    return error;
}

void setError(Error *error, const Error &value)
{
    if (error)
        *error = value;
}

// Set by the doctype callback and read by parseHardened; being per thread, parallel parses do not
// mix their results.
thread_local bool t_sawDoctype = false;

void refuseDoctype(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
{
    t_sawDoctype = true;
    // The callback runs before the internal subset is read, so stopping here means that no entity
    // declaration in it is processed.
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Counts nested elements, the root being 1: "<a><b/>t</a>" gives 2, as text adds no level. The
// walk follows parent and next links instead of recursing, so a very deep tree cannot exhaust the
// stack before its depth is known.
int depthOf(xmlNodePtr root)
{
    int deepest = 0;
    int depth = 1;
    xmlNodePtr n = root;
    while (n) {
        if (n->type == XML_ELEMENT_NODE && depth > deepest)
            deepest = depth;
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            ++depth;
            continue;
        }
        // Climbs until a node has a next sibling, and stops at the root so that the root's own
        // siblings are not visited.
        while (n && n != root && !n->next) {
            n = n->parent;
            --depth;
        }
        if (!n || n == root)
            break;
        n = n->next;
    }
    return deepest;
}

// Splits "p:local" at its last colon; a name ending in ":" or without colon has no prefix.
bool splitName(const QByteArray &name, QByteArray *prefix, QByteArray *local)
{
    // The last colon is the right one for braced names, whose URI may hold colons itself:
    // "{urn:a}:title" splits into "{urn:a}" and "title". When the result is false, neither output
    // has been written.
    const int colon = name.lastIndexOf(':');
    if (colon < 0 || colon == name.size() - 1)
        return false;
    *prefix = name.left(colon);
    *local = name.mid(colon + 1);
    return true;
}

bool isBraced(const QByteArray &prefix) { return prefix.size() > 2 && prefix.front() == '{' && prefix.back() == '}'; }

// The namespace in scope for a node built without one, from its name: a
// braced URI, a prefix, or (elements only) the default namespace.
xmlNsPtr namespaceForName(xmlNodePtr scope, const QByteArray &name, QByteArray *local, bool isAttribute)
{
    QByteArray prefix;
    if (!splitName(name, &prefix, local)) {
        *local = name;
        // An attribute without a prefix belongs to no namespace, even where a default one is
        // declared.
        if (name.endsWith(':') || isAttribute)
            return nullptr;
        return xmlSearchNs(scope->doc, scope, nullptr);
    }
    xmlNsPtr ns = nullptr;
    // Drops the two braces: "{urn:a}" is searched as "urn:a".
    if (isBraced(prefix))
        ns = xmlSearchNsByHref(scope->doc, scope, x(prefix.mid(1, prefix.size() - 2)));
    // The result is null when nothing binds the name, yet local already holds the cut part.
    // Callers must test the namespace before they use local, or the prefix would be lost.
    if (!ns)
        ns = xmlSearchNs(scope->doc, scope, x(prefix));
    return ns;
}

// Turns a name such as "p:title" into the local name "title" with a link to p's declaration. A
// node that already has a namespace, an unattached attribute and a name that nothing in scope
// binds are left as they are, so a later call can try again.
void fixQualifiedName(xmlNodePtr node)
{
    if (node->ns || !node->name)
        return;
    const bool isAttribute = node->type == XML_ATTRIBUTE_NODE;
    xmlNodePtr scope = isAttribute ? node->parent : node;
    if (!scope)
        return;
    QByteArray local;
    const QByteArray name(reinterpret_cast<const char *>(node->name));
    if (xmlNsPtr ns = namespaceForName(scope, name, &local, isAttribute)) {
        xmlSetNs(node, ns);
        if (local != name)
            xmlNodeSetName(node, x(local));
    }
}

// Removes declarations that the tree above already makes. If the new node declares "a" as "urn:x"
// and the tree does too, the node's copy is freed and the map records which declaration replaces
// it. The same prefix with another URI is kept, since it means something else.
void fixDuplicateNamespaces(xmlNodePtr node, xmlNodePtr treeNode, QHash<xmlNsPtr, xmlNsPtr> &map)
{
    if (node->type == XML_ELEMENT_NODE) {
        // A pointer to the link, not to the declaration, lets the first and later items be taken
        // out in the same way.
        xmlNsPtr *link = &node->nsDef;
        while (*link) {
            xmlNsPtr ns = *link;
            xmlNsPtr inTree = xmlSearchNs(treeNode->doc, treeNode, ns->prefix);
            if (inTree && inTree != ns && xmlStrEqual(inTree->href, ns->href)) {
                // From here on the old pointer serves only as a key for comparison; it is never
                // followed again.
                map.insert(ns, inTree);
                *link = ns->next;
                ns->next = nullptr;
                xmlFreeNs(ns);
            } else {
                link = &ns->next;
            }
        }
    }
    // Comes after the loop, because the node may use a declaration that it has just lost.
    if (node->ns && map.contains(node->ns))
        node->ns = map.value(node->ns);
}

// Handles the node before its children and attributes: a declaration dropped here must be in the
// map before the nodes that refer to it are reached, or they would keep a pointer to freed memory.
void fixUp(xmlNodePtr node, xmlNodePtr treeNode, QHash<xmlNsPtr, xmlNsPtr> &map)
{
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE)
        return;
    fixDuplicateNamespaces(node, treeNode, map);
    fixQualifiedName(node);
    if (node->type != XML_ELEMENT_NODE)
        return;
    for (xmlNodePtr child = node->children; child; child = child->next)
        fixUp(child, treeNode, map);
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
        fixUp(reinterpret_cast<xmlNodePtr>(attr), treeNode, map);
}

// Returns a document that the caller must free, or null with the error set. On success the
// caller's error is reset, so an old value does not linger.
xmlDocPtr parseHardened(const QByteArray &data, Error *error)
{
    ensureXMLParserInitialised();
    // The length is checked against the limit before it is narrowed to int for libxml2. Empty
    // input counts as an error.
    if (data.isEmpty() || std::size_t(data.size()) > gdataconfig::maxDocumentBytes) {
        setError(error, xmlError());
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        setError(error, xmlError());
        return nullptr;
    }
    // The handler table belongs to this context, so other users of libxml2 in the process keep
    // their own doctype handling.
    ctxt->sax->internalSubset = refuseDoctype;
    t_sawDoctype = false;
    // CDATA becomes plain text, ignorable blank nodes are dropped, nothing is loaded over the
    // network, and messages are not printed.
    const int options = XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, data.constData(), int(data.size()), nullptr, nullptr, options);
    // errNo also catches errors after which libxml2 still calls the document well formed, such as
    // an undeclared prefix. Both fields must be read before the context is freed; the document
    // itself outlives it.
    const bool wellFormed = ctxt->wellFormed && ctxt->errNo == XML_ERR_OK;
    xmlFreeParserCtxt(ctxt);
    const bool refused = t_sawDoctype || (doc && doc->intSubset) || !wellFormed;
    t_sawDoctype = false;
    if (!doc || refused || !xmlDocGetRootElement(doc) || depthOf(xmlDocGetRootElement(doc)) > gdataconfig::maxElementDepth) {
        if (doc)
            xmlFreeDoc(doc);
        setError(error, xmlError());
        return nullptr;
    }
    setError(error, Error());
    return doc;
}

} // namespace

QString GDataXMLErrorDomain() { return gdataconfig::errorDomainPrefix() + QStringLiteral(".GDataXML"); }

void ensureXMLParserInitialised()
{
    static std::once_flag once;
    // The library's global set-up has to be finished before threads parse in parallel; call_once
    // makes late callers wait for it.
    std::call_once(once, [] { xmlInitParser(); });
}

// GDataXMLNode

GDataXMLNode::GDataXMLNode(xmlNodePtr node, std::shared_ptr<GDataXMLTree> tree) : m_node(node), m_tree(std::move(tree)) {}

// Takes ownership: the new tree frees the node, so it must not be linked into another tree or
// document. A null node gives a null handle.
GDataXMLNode GDataXMLNode::consuming(xmlNodePtr node)
{
    if (!node)
        return {};
    auto tree = std::make_shared<GDataXMLTree>();
    tree->node = node;
    return GDataXMLNode(node, std::move(tree));
}

// The name is stored whole, prefix included, since a free-standing element has no declarations to
// resolve it against.
GDataXMLElement GDataXMLNode::elementWithName(const QString &name)
{
    return consuming(xmlNewNode(nullptr, x(u8(name)))).toElement();
}

GDataXMLElement GDataXMLNode::elementWithName(const QString &name, const QString &stringValue)
{
    GDataXMLElement element = elementWithName(name);
    if (element.isNull())
        return element;
    xmlNodePtr text = xmlNewText(x(u8(stringValue)));
    if (!text || !xmlAddChild(element.m_node, text)) {
        // A text node that could not be added still belongs to this method, while the element is
        // freed by its own tree.
        if (text)
            xmlFreeNode(text);
        return {};
    }
    return element;
}

// "a:title" with "urn:x" becomes "{urn:x}:title". The URI travels in the name until the element
// joins a tree that declares it or declareMissingNamespaces does so.
GDataXMLElement GDataXMLNode::elementWithNameURI(const QString &name, const QString &uri)
{
    return elementWithName(QStringLiteral("{%1}:%2").arg(uri, localNameForName(name)));
}

GDataXMLNode GDataXMLNode::attributeWithName(const QString &name, const QString &value)
{
    return consuming(reinterpret_cast<xmlNodePtr>(xmlNewProp(nullptr, x(u8(name)), x(u8(value)))));
}

GDataXMLNode GDataXMLNode::attributeWithNameURI(const QString &name, const QString &uri, const QString &value)
{
    return attributeWithName(QStringLiteral("{%1}:%2").arg(uri, localNameForName(name)), value);
}

GDataXMLNode GDataXMLNode::textWithStringValue(const QString &value) { return consuming(xmlNewText(x(u8(value)))); }

GDataXMLNode GDataXMLNode::namespaceWithName(const QString &prefix, const QString &uri)
{
    const QByteArray p = u8(prefix);
    // An empty prefix is passed as null, which libxml2 takes as the default namespace.
    return consuming(reinterpret_cast<xmlNodePtr>(xmlNewNs(nullptr, x(u8(uri)), orNull(p))));
}

// Cuts at the first colon, where splitName cuts at the last. "a:b" gives "b", and "a:" comes back
// whole.
QString GDataXMLNode::localNameForName(const QString &name)
{
    if (name.isNull())
        return {};
    const int colon = name.indexOf(u':');
    if (colon >= 0 && colon + 1 < name.size())
        return name.mid(colon + 1);
    return name;
}

QString GDataXMLNode::prefixForName(const QString &name)
{
    const int colon = name.indexOf(u':');
    return colon >= 0 ? name.left(colon) : QString();
}

QString GDataXMLNode::text(const unsigned char *utf8) const
{
    if (!utf8)
        return {};
    // The length is in UTF-8 bytes, not characters; texts above 64 bytes are converted anew at
    // each call.
    const auto length = qsizetype(std::strlen(reinterpret_cast<const char *>(utf8)));
    // Names and short values repeat across a feed: one string each per tree.
    if (!m_tree || length > 64)
        return QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    // The key borrows the bytes, so a lookup that succeeds copies nothing.
    const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char *>(utf8), length);
    auto it = m_tree->strings.constFind(key);
    if (it != m_tree->strings.constEnd())
        return *it;
    const QString value = QString::fromUtf8(key);
    // The stored key needs bytes of its own: the source may be a buffer that the caller frees
    // right afterwards, as stringValue does.
    m_tree->strings.insert(QByteArray(key.constData(), key.size()), value);
    return value;
}

QString GDataXMLNode::stringValue() const
{
    if (!m_node)
        return {};
    if (isNamespaceNode(m_node))
        return text(asNs(m_node)->href);
    // For an element this joins the text of all its descendants. The buffer is newly allocated and
    // has to be freed here.
    xmlChar *content = xmlNodeGetContent(m_node);
    if (!content)
        return {};
    const QString value = text(content);
    xmlFree(content);
    return value;
}

void GDataXMLNode::setStringValue(const QString &value)
{
    // A null value leaves the node unchanged; an empty one clears it.
    if (!m_node || value.isNull())
        return;
    const QByteArray bytes = u8(value);
    if (isNamespaceNode(m_node)) {
        xmlNsPtr ns = asNs(m_node);
        xmlFree(const_cast<xmlChar *>(ns->href));
        // libxml2 later releases href with its own free function, so the new value must come from
        // its allocator.
        ns->href = xmlStrdup(x(bytes));
        return;
    }
    if (m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) {
        // Raw text, not entity-parsed as xmlNodeSetContent would for these.
        while (xmlNodePtr child = m_node->children) {
            // Old children are kept with the tree instead of freed, because other handles may
            // still point at them.
            xmlUnlinkNode(child);
            m_tree->detached.push_back(child);
        }
        xmlAddChild(m_node, xmlNewDocText(m_node->doc, x(bytes)));
        return;
    }
    xmlNodeSetContent(m_node, x(bytes));
}

QString GDataXMLNode::XMLString() const
{
    if (!m_node)
        return {};
    // xmlNodeDump works on nodes, not on namespace structs, so a declaration is written out by
    // hand.
    if (isNamespaceNode(m_node)) {
        xmlNsPtr ns = asNs(m_node);
        return ns->prefix ? QStringLiteral("xmlns:%1=\"%2\"").arg(fromXml(ns->prefix), fromXml(ns->href))
                          : QStringLiteral("xmlns=\"%1\"").arg(fromXml(ns->href));
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return {};
    QString result;
    // The result stays null if the dump fails. Trimming also takes blanks off the ends of a plain
    // text node.
    if (xmlNodeDump(buffer, m_node->doc, m_node, 0, 0) >= 0)
        result = QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer))).trimmed();
    xmlBufferFree(buffer);
    return result;
}

QString GDataXMLNode::localName() const
{
    if (!m_node)
        return {};
    if (isNamespaceNode(m_node))
        return text(asNs(m_node)->prefix);
    const QString name = text(m_node->name);
    // With a namespace linked, the stored name is already local; without one it may still carry
    // its prefix.
    return m_node->ns ? name : localNameForName(name);
}

QString GDataXMLNode::prefix() const
{
    if (!m_node || isNamespaceNode(m_node))
        return QStringLiteral("");
    if (m_node->ns && m_node->ns->prefix)
        return text(m_node->ns->prefix);
    return QStringLiteral("");
}

QString GDataXMLNode::URI() const
{
    if (!m_node || isNamespaceNode(m_node) || !m_node->ns)
        return {};
    return text(m_node->ns->href);
}

QString GDataXMLNode::qualifiedName() const
{
    if (!m_node)
        return {};
    if (isNamespaceNode(m_node)) {
        const xmlChar *p = asNs(m_node)->prefix;
        return p ? text(p) : QStringLiteral("");
    }
    if (m_node->ns && m_node->ns->prefix && m_node->name) {
        // libxml2 keeps prefix and name apart. The joined bytes are temporary, and text() makes
        // its own copy of them.
        QByteArray joined(reinterpret_cast<const char *>(m_node->ns->prefix));
        joined += ':';
        joined += reinterpret_cast<const char *>(m_node->name);
        return text(x(joined));
    }
    return text(m_node->name);
}

int GDataXMLNode::childCount() const
{
    if (!m_node || isNamespaceNode(m_node))
        return 0;
    int count = 0;
    // Nodes of every kind count, text and comments as well as elements.
    for (xmlNodePtr child = m_node->children; child; child = child->next)
        ++count;
    return count;
}

QList<GDataXMLNode> GDataXMLNode::children() const
{
    QList<GDataXMLNode> result;
    if (!m_node || isNamespaceNode(m_node))
        return result;
    result.reserve(childCount());
    for (xmlNodePtr child = m_node->children; child; child = child->next)
        result.append(borrowing(child));
    return result;
}

GDataXMLNode GDataXMLNode::childAtIndex(int index) const
{
    if (!m_node || isNamespaceNode(m_node) || index < 0)
        return {};
    xmlNodePtr child = m_node->children;
    // Walks from the first child each time, so children() is the better choice for visiting them
    // all. An index past the end runs into null and gives a null node.
    for (int i = 0; child && i < index; ++i)
        child = child->next;
    return child ? borrowing(child) : GDataXMLNode();
}

GDataXMLNode::Kind GDataXMLNode::kind() const
{
    if (!m_node)
        return InvalidKind;
    switch (m_node->type) {
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE:
        return DocumentKind;
    case XML_ELEMENT_NODE:
        return ElementKind;
    case XML_ATTRIBUTE_NODE:
        return AttributeKind;
    case XML_NAMESPACE_DECL:
        return NamespaceKind;
    case XML_PI_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return ProcessingInstructionKind;
    case XML_COMMENT_NODE:
        return CommentKind;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return TextKind;
    case XML_DTD_NODE:
        return DTDKind;
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
        return EntityDeclarationKind;
    case XML_ATTRIBUTE_DECL:
        return AttributeDeclarationKind;
    case XML_ELEMENT_DECL:
        return ElementDeclarationKind;
    case XML_NOTATION_NODE:
        return NotationDeclarationKind;
    }
    return InvalidKind;
}

QList<GDataXMLNode> GDataXMLNode::nodesForXPath(const QString &xpath, Error *error) const
{
    return evaluateXPath(xpath, nullptr, error);
}

QList<GDataXMLNode> GDataXMLNode::nodesForXPath(const QString &xpath, const QMap<QString, QString> &namespaces,
                                                Error *error) const
{
    return evaluateXPath(xpath, &namespaces, error);
}

// Runs the query with this node as the starting point for relative paths. An empty list can mean
// no match or a failure; the error tells them apart, as it is reset on success.
QList<GDataXMLNode> GDataXMLNode::evaluateXPath(const QString &xpath, const QMap<QString, QString> *namespaces,
                                                Error *error) const
{
    if (!m_node || isNamespaceNode(m_node)) {
        setError(error, xmlError({{QStringLiteral("error"), QStringLiteral("invalid node")}}));
        return {};
    }
    xmlDocPtr doc = m_node->doc;
    xmlNodePtr top = nullptr;
    // XPath needs a document, so a free-standing tree is lent to a temporary one and taken back at
    // the end.
    if (!doc) {
        doc = xmlNewDoc(x("1.0"));
        top = m_node;
        while (top->parent)
            top = top->parent;
        // Only an element can become a document's root; a tree topped by a lone attribute or text
        // node is refused.
        if (top->type != XML_ELEMENT_NODE) {
            xmlFreeDoc(doc);
            setError(error, xmlError({{QStringLiteral("error"), QStringLiteral("invalid node")}}));
            return {};
        }
        xmlDocSetRootElement(doc, top);
    }
    QList<GDataXMLNode> result;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (!context) {
        setError(error, xmlError());
    } else {
        context->node = m_node;
        // A given map replaces the declarations in scope; it is not added to them.
        if (namespaces) {
            for (auto it = namespaces->begin(); it != namespaces->end(); ++it)
                xmlXPathRegisterNs(context, x(u8(it.key())), x(u8(it.value())));
        } else {
            // The document node declares nothing itself, so its root element's declarations are
            // used.
            xmlNodePtr scope = m_node->type == XML_DOCUMENT_NODE ? xmlDocGetRootElement(doc) : m_node;
            if (xmlNsPtr *list = scope ? xmlGetNsList(doc, scope) : nullptr) {
                // XPath 1.0 has no default namespace for names without a prefix. The default one
                // is therefore registered as "_def_ns", and a query has to say "_def_ns:entry" to
                // match it.
                for (xmlNsPtr *ns = list; *ns; ++ns)
                    xmlXPathRegisterNs(context, (*ns)->prefix ? (*ns)->prefix : x("_def_ns"), (*ns)->href);
                // Only the array was allocated for this call; the declarations it lists still
                // belong to the tree.
                xmlFree(list);
            }
        }
        xmlXPathObjectPtr object = xmlXPathEvalExpression(x(u8(xpath)), context);
        if (!object) {
            QVariantMap info;
            // The error text is owned by the context and has to be copied before the context is
            // freed.
            if (context->lastError.str1)
                info.insert(QStringLiteral("error"), fromXml(reinterpret_cast<xmlChar *>(context->lastError.str1)));
            setError(error, xmlError(info, context->lastError.code));
        } else {
            // A number, string or boolean result has no node set and gives an empty list without
            // an error.
            if (object->nodesetval) {
                for (int i = 0; i < object->nodesetval->nodeNr; ++i) {
                    xmlNodePtr n = object->nodesetval->nodeTab[i];
                    // Namespace nodes of a result are temporary copies: keep our own.
                    if (isNamespaceNode(n))
                        result.append(consuming(reinterpret_cast<xmlNodePtr>(xmlCopyNamespace(asNs(n)))));
                    else
                        result.append(borrowing(n));
                }
            }
            setError(error, Error());
            xmlXPathFreeObject(object);
        }
        xmlXPathFreeContext(context);
    }
    if (top) {
        // The order matters: the tree is unlinked first, or xmlFreeDoc would free it, and then its
        // nodes drop their pointer to the document that is about to go.
        xmlUnlinkNode(top);
        xmlSetTreeDoc(top, nullptr);
        xmlFreeDoc(doc);
    }
    return result;
}

QString GDataXMLNode::description() const
{
    return QStringLiteral("GDataXMLNode %1: {type:%2 name:%3 xml:\"%4\"}")
        .arg(QString::asprintf("%p", static_cast<void *>(m_node)))
        .arg(m_node ? int(m_node->type) : -1)
        .arg(name(), XMLString());
}

// A deep copy that the caller owns. Namespaces need their own copy function because of their
// different struct.
xmlNodePtr GDataXMLNode::XMLNodeCopy() const
{
    if (!m_node)
        return nullptr;
    if (isNamespaceNode(m_node))
        return reinterpret_cast<xmlNodePtr>(xmlCopyNamespace(asNs(m_node)));
    return xmlCopyNode(m_node, 1);
}

GDataXMLNode GDataXMLNode::copy() const
{
    GDataXMLNode result = consuming(XMLNodeCopy());
    // A copied attribute has no element to declare its namespace on; it
    // carries a declaration of its own, which addAttribute reuses or redeclares.
    if (result.m_node && m_node->type == XML_ATTRIBUTE_NODE && m_node->ns) {
        xmlNsPtr ns = xmlNewNs(nullptr, m_node->ns->href, m_node->ns->prefix);
        result.m_node->ns = ns;
        // Freeing an attribute does not free its namespace, so the copy's tree has to hold this
        // declaration.
        result.m_tree->detachedNamespaces.push_back(ns);
    }
    return result;
}

// Hands over the raw node if this handle is its one owner: an element, the top of its tree,
// outside a document, with no other handle on that tree. Otherwise it returns null and changes
// nothing, and callers fall back to a copy. A second handle rules it out because that handle would
// keep a pointer into a tree it no longer shares.
xmlNodePtr GDataXMLNode::takeFreeStandingNode()
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE || !m_tree || m_tree.use_count() != 1 || m_tree->node != m_node ||
        m_tree->doc)
        return nullptr;
    xmlNodePtr node = m_node;
    // Cleared before the tree is released, or its destructor would free the node being handed
    // over.
    m_tree->node = nullptr;
    m_tree.reset();
    m_node = nullptr;
    return node;
}

GDataXMLElement GDataXMLNode::toElement() const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return {};
    return GDataXMLElement(m_node, m_tree);
}

bool GDataXMLNode::isEqual(const GDataXMLNode &other) const
{
    if (m_node == other.m_node)
        return true;
    // A shallow comparison: "<a>1</a>" and "<a>2</a>" are equal, since kind, name and child count
    // agree.
    return kind() == other.kind() && name() == other.name() && childCount() == other.childCount();
}

// GDataXMLElement

GDataXMLElement GDataXMLElement::fromString(const QString &xml, Error *error)
{
    xmlDocPtr doc = parseHardened(xml.toUtf8(), error);
    if (!doc)
        return {};
    // Copied with no document, the root does not depend on the parsed one, which can be freed at
    // once. The result is free-standing and can be moved into another tree without a further copy.
    xmlNodePtr copy = xmlDocCopyNode(xmlDocGetRootElement(doc), nullptr, 1);
    xmlFreeDoc(doc);
    if (!copy) {
        setError(error, xmlError());
        return {};
    }
    return consuming(copy).toElement();
}

QList<GDataXMLNode> GDataXMLElement::namespaces() const
{
    QList<GDataXMLNode> result;
    if (!m_node)
        return result;
    for (xmlNsPtr ns = m_node->nsDef; ns; ns = ns->next) {
        // The "xml" prefix is built into XML and is not listed as a declaration.
        if (ns->prefix && xmlStrEqual(ns->prefix, x("xml")))
            continue;
        result.append(borrowing(reinterpret_cast<xmlNodePtr>(ns)));
    }
    return result;
}

void GDataXMLElement::setNamespaces(const QList<GDataXMLNode> &namespaces)
{
    if (!m_node)
        return;
    // Old declarations may still be referred to by nodes; they stay with the tree.
    for (xmlNsPtr ns = m_node->nsDef; ns;) {
        // Saved before the link is cut. Each declaration is stored by itself, as the tree's
        // destructor frees them one at a time.
        xmlNsPtr next = ns->next;
        ns->next = nullptr;
        m_tree->detachedNamespaces.push_back(ns);
        ns = next;
    }
    m_node->nsDef = nullptr;
    // xmlNewNs copies the strings, so the list may even hold this element's own former
    // declarations, which are still alive in the tree.
    for (const GDataXMLNode &ns : namespaces)
        if (isNamespaceNode(ns.m_node))
            xmlNewNs(m_node, asNs(ns.m_node)->href, asNs(ns.m_node)->prefix);
    fixUpNamespacesForNode(m_node, m_node);
}

void GDataXMLElement::addNamespace(const GDataXMLNode &ns)
{
    if (!m_node || !isNamespaceNode(ns.m_node))
        return;
    xmlNewNs(m_node, asNs(ns.m_node)->href, asNs(ns.m_node)->prefix);
    // Names at or below this element that waited for this prefix or URI can be resolved now.
    fixUpNamespacesForNode(m_node, m_node);
}

void GDataXMLElement::addChild(const GDataXMLNode &child)
{
    if (!m_node || !child.m_node)
        return;
    if (child.m_node->type == XML_ATTRIBUTE_NODE) {
        addAttribute(child);
        return;
    }
    if (isNamespaceNode(child.m_node)) {
        addNamespace(child);
        return;
    }
    // A deep copy, so the passed node stays with its own tree, and changing it later does not
    // alter this one.
    xmlNodePtr copy = xmlDocCopyNode(child.m_node, m_node->doc, 1);
    if (!copy)
        return;
    xmlNodePtr added = xmlAddChild(m_node, copy);
    if (!added) {
        // A copy that was not linked in has no owner yet and must be freed here.
        xmlFreeNode(copy);
        return;
    }
    if (added == copy) // a text copy may have been merged into its neighbour and freed
        fixUpNamespacesForNode(copy, m_node);
}

void GDataXMLElement::addChild(GDataXMLElement &&child)
{
    // This element is tested first, so that a null target does not strip the child of its node.
    xmlNodePtr node = m_node ? child.takeFreeStandingNode() : nullptr;
    if (!node) {
        addChild(static_cast<const GDataXMLNode &>(child));
        return;
    }
    // The node has already left its old tree, so on failure nobody else would free it.
    if (!xmlAddChild(m_node, node)) {
        xmlFreeNode(node);
        return;
    }
    fixUpNamespacesForNode(node, m_node);
}

void GDataXMLElement::removeChild(const GDataXMLNode &child)
{
    // Accepts direct children only. Unlinking clears the parent, so a second call for the same
    // node stops here and it is not listed, and later freed, twice.
    if (!m_node || !child.m_node || child.m_node->parent != m_node)
        return;
    xmlUnlinkNode(child.m_node);
    m_tree->detached.push_back(child.m_node);
}

QList<GDataXMLElement> GDataXMLElement::elementsForName(const QString &name) const
{
    QList<GDataXMLElement> result;
    if (!m_node)
        return result;
    const QString prefix = prefixForName(name);
    if (!prefix.isEmpty()) {
        // A bound prefix is searched by its URI, so "a:entry" also finds "b:entry" when both
        // prefixes mean the same namespace. If the prefix is unbound, the loop below compares the
        // written names.
        if (xmlNsPtr ns = xmlSearchNs(m_node->doc, m_node, x(u8(prefix))))
            return elementsForLocalName(localNameForName(name), fromXml(ns->href));
    }
    for (xmlNodePtr child = m_node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && borrowing(child).qualifiedName() == name)
            result.append(GDataXMLElement(child, m_tree));
    return result;
}

QList<GDataXMLElement> GDataXMLElement::elementsForLocalName(const QString &localName, const QString &uri) const
{
    QList<GDataXMLElement> result;
    if (!m_node)
        return result;
    const QByteArray href = u8(uri);
    const QByteArray local = u8(localName);
    const QByteArray braced = u8(QStringLiteral("{%1}:%2").arg(uri, localName));
    // By the namespace's URI, whichever prefix (or declaration) binds it: one
    // URI may be bound to several prefixes in one document.
    for (xmlNodePtr child = m_node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        // A child without a namespace link may still have its URI in the name, so it is compared
        // with the braced form.
        const bool matches = child->ns ? xmlStrEqual(child->ns->href, x(href)) && xmlStrEqual(child->name, x(local))
                                       : xmlStrEqual(child->name, x(braced));
        if (matches)
            result.append(GDataXMLElement(child, m_tree));
    }
    return result;
}

QList<GDataXMLNode> GDataXMLElement::attributes() const
{
    QList<GDataXMLNode> result;
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return result;
    for (xmlAttrPtr attr = m_node->properties; attr; attr = attr->next)
        result.append(borrowing(reinterpret_cast<xmlNodePtr>(attr)));
    return result;
}

// Copies the attribute into this element; the one passed in stays with its owner. Its namespace is
// looked up by URI, so the prefix may differ from that of the source.
void GDataXMLElement::addAttribute(const GDataXMLNode &attribute)
{
    if (!m_node || !attribute.m_node || attribute.m_node->type != XML_ATTRIBUTE_NODE)
        return;
    xmlNodePtr source = attribute.m_node;
    xmlNsPtr ns = nullptr;
    QByteArray local(reinterpret_cast<const char *>(source->name));
    if (source->ns) {
        ns = xmlSearchNsByHref(m_node->doc, m_node, source->ns->href);
        // The URI is not in scope, so the element declares it itself, with the source's prefix.
        if (!ns)
            ns = xmlNewNs(m_node, source->ns->href, source->ns->prefix);
    } else {
        const QByteArray name = local;
        ns = namespaceForName(m_node, name, &local, true);
        if (!ns)
            local = name; // a braced name waits for a tree that declares its URI
    }
    // The first value wins: an attribute that is already there is neither replaced nor repeated.
    // To change it, set the string value of the existing attribute.
    const bool exists = ns ? xmlHasNsProp(m_node, x(local), ns->href) != nullptr : xmlHasProp(m_node, x(local)) != nullptr;
    if (exists)
        return;
    xmlChar *value = xmlNodeGetContent(source);
    xmlNewNsProp(m_node, ns, x(local), value ? value : x(""));
    if (value)
        xmlFree(value);
}

GDataXMLNode GDataXMLElement::attributeForXMLNode(xmlNodePtr node) const
{
    for (const GDataXMLNode &attr : attributes())
        if (attr.m_node == node)
            return attr;
    return {};
}

GDataXMLNode GDataXMLElement::attributeForName(const QString &name) const
{
    if (!m_node)
        return {};
    // xmlHasProp compares stored names without regard to namespace, so "etag" also finds an
    // attribute written "gd:etag". A prefixed name that is not stored whole is then resolved
    // through its prefix.
    xmlAttrPtr attr = xmlHasProp(m_node, x(u8(name)));
    if (!attr) {
        const QString prefix = prefixForName(name);
        if (!prefix.isEmpty())
            if (xmlNsPtr ns = xmlSearchNs(m_node->doc, m_node, x(u8(prefix))))
                attr = xmlHasNsProp(m_node, x(u8(localNameForName(name))), ns->href);
    }
    return attr ? borrowing(reinterpret_cast<xmlNodePtr>(attr)) : GDataXMLNode();
}

GDataXMLNode GDataXMLElement::attributeForLocalName(const QString &localName, const QString &uri) const
{
    if (!m_node)
        return {};
    xmlAttrPtr attr = xmlHasNsProp(m_node, x(u8(localName)), x(u8(uri)));
    // Finds an attribute that was added while its URI was still undeclared and so kept the braced
    // name.
    if (!attr)
        attr = xmlHasProp(m_node, x(u8(QStringLiteral("{%1}:%2").arg(uri, localName))));
    return attr ? borrowing(reinterpret_cast<xmlNodePtr>(attr)) : GDataXMLNode();
}

QString GDataXMLElement::resolvePrefixForNamespaceURI(const QString &uri) const
{
    if (!m_node)
        return {};
    xmlNsPtr ns = xmlSearchNsByHref(m_node->doc, m_node, x(u8(uri)));
    if (!ns)
        return {};
    // Empty means that the URI is the default namespace; null, returned above, means that nothing
    // in scope declares it.
    return ns->prefix ? text(ns->prefix) : QStringLiteral("");
}

void GDataXMLElement::addStringValue(const QString &value)
{
    // Control characters are taken out first, since most of them cannot be written in XML 1.0. The
    // text may merge with a text node that is already last.
    addChild(textWithStringValue(GDataUtilities::stringWithControlsFilteredForString(value)));
}

GDataXMLElement GDataXMLElement::elementWithName(const QString &name, const QString &attributeName, const QString &attributeValue)
{
    GDataXMLElement element = GDataXMLNode::elementWithName(name);
    element.addAttribute(attributeWithName(attributeName, GDataUtilities::stringWithControlsFilteredForString(attributeValue)));
    return element;
}

// Run after each change that can bring names and declarations together. The map lives for one
// pass, since its keys may be addresses of freed declarations.
void GDataXMLElement::fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr treeNode)
{
    QHash<xmlNsPtr, xmlNsPtr> map;
    // The grafted node's own declarations are compared with the tree above it.
    xmlNodePtr scope = (node == treeNode || !node->parent) ? treeNode : node->parent;
    // Here the element itself has gained declarations: its own name is resolved, and those below
    // are checked against it. Its own declarations are not candidates for removal.
    if (node == treeNode) {
        fixQualifiedName(node);
        for (xmlNodePtr child = node->children; child; child = child->next)
            fixUp(child, scope, map);
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
            fixUp(reinterpret_cast<xmlNodePtr>(attr), scope, map);
        return;
    }
    fixUp(node, scope, map);
}

// GDataXMLDocument

GDataXMLDocument GDataXMLDocument::fromData(const QByteArray &data, Error *error)
{
    GDataXMLDocument document;
    xmlDocPtr doc = parseHardened(data, error);
    // A failed parse gives a document without a tree; the other methods test for that.
    if (!doc)
        return document;
    document.m_tree = std::make_shared<GDataXMLTree>();
    document.m_tree->doc = doc;
    return document;
}

GDataXMLDocument GDataXMLDocument::fromString(const QString &xml, Error *error) { return fromData(xml.toUtf8(), error); }

GDataXMLDocument::GDataXMLDocument(const GDataXMLElement &root)
{
    if (root.isNull())
        return;
    xmlDocPtr doc = xmlNewDoc(x("1.0"));
    xmlNodePtr copy = xmlDocCopyNode(root.XMLNode(), doc, 1);
    if (!copy) {
        xmlFreeDoc(doc);
        return;
    }
    // The document owns the copy from here on, and the tree frees both through doc.
    xmlDocSetRootElement(doc, copy);
    m_tree = std::make_shared<GDataXMLTree>();
    m_tree->doc = doc;
}

GDataXMLDocument::GDataXMLDocument(GDataXMLElement &&root)
{
    xmlNodePtr node = root.takeFreeStandingNode();
    if (!node) {
        *this = GDataXMLDocument(static_cast<const GDataXMLElement &>(root));
        return;
    }
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    // Links the moved element in without copying and sets the document pointer throughout its
    // subtree.
    xmlDocSetRootElement(doc, node);
    m_tree = std::make_shared<GDataXMLTree>();
    m_tree->doc = doc;
}

GDataXMLElement GDataXMLDocument::rootElement() const
{
    if (!m_tree)
        return {};
    xmlNodePtr root = xmlDocGetRootElement(m_tree->doc);
    return root ? GDataXMLElement(root, m_tree) : GDataXMLElement();
}

namespace {

// A prefix unbound in the node's scope: the wanted one, else "ns1", "ns2"...
QByteArray freePrefix(xmlNodePtr scope, const QByteArray &wanted)
{
    if (!wanted.isEmpty() && !xmlSearchNs(scope->doc, scope, x(wanted)))
        return wanted;
    // Ends because only finitely many prefixes are bound: with "ns1" taken, "ns2" is tried next.
    for (int n = 1;; ++n) {
        const QByteArray candidate = "ns" + QByteArray::number(n);
        if (!xmlSearchNs(scope->doc, scope, x(candidate)))
            return candidate;
    }
}

// Binds names that are still unresolved, declaring their URIs on the root where needed. With "a"
// known as "urn:x", the name "{urn:x}:title" becomes "title" under a new declaration of "a". A
// plain prefix that is neither bound nor known gives no URI, and its node is left as it is.
void declareMissing(xmlNodePtr node, xmlNodePtr root, const QMap<QString, QString> &known)
{
    const bool isAttribute = node->type == XML_ATTRIBUTE_NODE;
    xmlNodePtr scope = isAttribute ? node->parent : node;
    QByteArray prefix, local;
    if (!node->ns && node->name && scope && splitName(QByteArray(reinterpret_cast<const char *>(node->name)), &prefix, &local)) {
        const bool braced = isBraced(prefix);
        const QString uri = braced ? QString::fromUtf8(prefix.mid(1, prefix.size() - 2)) : known.value(QString::fromUtf8(prefix));
        xmlNsPtr ns = braced ? nullptr : xmlSearchNs(scope->doc, scope, x(prefix));
        if (!ns && !uri.isEmpty()) {
            // An existing declaration of the URI is used first, so nodes handled later share the
            // one made for an earlier node.
            ns = xmlSearchNsByHref(scope->doc, scope, x(u8(uri)));
            if (ns && isAttribute && !ns->prefix)
                ns = nullptr; // an attribute has no default namespace
            // The declaration goes on the root, but its prefix must be free as seen from this
            // node; otherwise a nearer declaration of the same prefix would hide it. A URI without
            // a known prefix gets a numbered one.
            if (!ns)
                ns = xmlNewNs(root, x(u8(uri)), x(freePrefix(scope, braced ? u8(known.key(uri)) : prefix)));
        }
        if (ns) {
            xmlSetNs(node, ns);
            xmlNodeSetName(node, x(local));
        }
    }
    if (isAttribute)
        return;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            declareMissing(child, root, known);
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
        declareMissing(reinterpret_cast<xmlNodePtr>(attr), root, known);
}

} // namespace

void GDataXMLDocument::declareMissingNamespaces(const QMap<QString, QString> &knownPrefixes)
{
    if (xmlNodePtr root = m_tree ? xmlDocGetRootElement(m_tree->doc) : nullptr)
        declareMissing(root, root, knownPrefixes);
}

QByteArray GDataXMLDocument::XMLData() const
{
    if (!m_tree)
        return {};
    xmlChar *buffer = nullptr;
    int size = 0;
    xmlDocDumpMemory(m_tree->doc, &buffer, &size);
    if (!buffer)
        return {};
    // The buffer comes from libxml2's allocator, so the bytes are copied and the buffer is
    // released with xmlFree.
    QByteArray data(reinterpret_cast<const char *>(buffer), size);
    xmlFree(buffer);
    return data;
}

void GDataXMLDocument::setVersion(const QString &version)
{
    if (!m_tree)
        return;
    if (m_tree->doc->version)
        xmlFree(const_cast<xmlChar *>(m_tree->doc->version));
    // Allocated with xmlStrdup because the document frees this string itself. A null version
    // removes the value.
    m_tree->doc->version = version.isNull() ? nullptr : xmlStrdup(x(u8(version)));
}

void GDataXMLDocument::setCharacterEncoding(const QString &encoding)
{
    if (!m_tree)
        return;
    if (m_tree->doc->encoding)
        xmlFree(const_cast<xmlChar *>(m_tree->doc->encoding));
    // XMLData writes in this encoding, as xmlDocDumpMemory takes it from the document.
    m_tree->doc->encoding = encoding.isNull() ? nullptr : xmlStrdup(x(u8(encoding)));
}

QList<GDataXMLNode> GDataXMLDocument::nodesForXPath(const QString &xpath, Error *error) const
{
    // Goes through a null node, so an empty document reports the same "invalid node" error.
    if (!m_tree)
        return GDataXMLNode().nodesForXPath(xpath, error);
    // xmlDoc starts with the same fields as xmlNode, which allows the cast. Starting at the
    // document lets relative paths begin above the root element.
    return GDataXMLNode(reinterpret_cast<xmlNodePtr>(m_tree->doc), m_tree).nodesForXPath(xpath, error);
}

QList<GDataXMLNode> GDataXMLDocument::nodesForXPath(const QString &xpath, const QMap<QString, QString> &namespaces,
                                                    Error *error) const
{
    if (!m_tree)
        return GDataXMLNode().nodesForXPath(xpath, namespaces, error);
    return GDataXMLNode(reinterpret_cast<xmlNodePtr>(m_tree->doc), m_tree).nodesForXPath(xpath, namespaces, error);
}

QString GDataXMLDocument::description() const
{
    return QStringLiteral("GDataXMLDocument %1").arg(QString::asprintf("%p", static_cast<void *>(XMLDoc())));
}

// Still owned by the tree: callers must not free it or keep it longer than the tree lives.
xmlDocPtr GDataXMLDocument::XMLDoc() const { return m_tree ? m_tree->doc : nullptr; }

} // namespace tw
