/*
 * Turns a PROPFIND reply into records while its bytes arrive, using libxml2's push parser and SAX
 * callbacks. clearData() makes the parser context and has to run before push(), which drops its
 * data without one; finish() ends the input and frees the context. The callbacks reach the object
 * through the user data pointer, collect the text of the current response element and append a
 * record when that element closes. The first failure stops the parse and its message is the one
 * kept.
 */
#include "webdav/DAVPropfindXMLParser.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>

namespace tw {

namespace {

DAVPropfindXMLParser *parserOf(void *userData) { return static_cast<DAVPropfindXMLParser *>(userData); }

const QString kEmpty = QStringLiteral("The server's listing is empty");
const QString kNotListing = QStringLiteral("The server's reply is not a folder listing");
const QString kCutShort = QStringLiteral("The server's listing is cut short");
const QString kDamaged = QStringLiteral("The server's listing is damaged");

void startElementNs(void *userData, const xmlChar *localName, const xmlChar *, const xmlChar *uri, int, const xmlChar **, int,
                    int, const xmlChar **)
{
    parserOf(userData)->startElement(reinterpret_cast<const char *>(localName), reinterpret_cast<const char *>(uri));
}

void endElementNs(void *userData, const xmlChar *localName, const xmlChar *, const xmlChar *)
{
    parserOf(userData)->endElement(reinterpret_cast<const char *>(localName));
}

void characters(void *userData, const xmlChar *text, int length)
{
    parserOf(userData)->charactersFound(reinterpret_cast<const char *>(text), length);
}

void structuredError(void *userData, xmlErrorPtr error)
{
    // Warnings are passed over; recoverable errors end the parse just as fatal ones do.
    if (error && error->level >= XML_ERR_ERROR)
        parserOf(userData)->malformed();
}

void internalSubset(void *userData, const xmlChar *name, const xmlChar *, const xmlChar *)
{
    parserOf(userData)->documentType(reinterpret_cast<const char *>(name));
}

bool isBlank(const QByteArray &chunk)
{
    return std::all_of(chunk.cbegin(), chunk.cend(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

xmlSAXHandler makeHandler()
{
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    // Without this mark libxml2 ignores the namespace-aware element callbacks and the structured
    // error callback. Callbacks left null are skipped, so no document tree is built.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = startElementNs;
    handler.endElementNs = endElementNs;
    handler.characters = characters;
    handler.serror = structuredError;
    handler.internalSubset = internalSubset;
    return handler;
}

xmlSAXHandler saxHandler = makeHandler();

} // namespace

DAVPropfindXMLParser::DAVPropfindXMLParser() = default;

DAVPropfindXMLParser::~DAVPropfindXMLParser() { freeContext(); }

void DAVPropfindXMLParser::freeContext()
{
    if (m_context)
        xmlFreeParserCtxt(m_context);
    // Nulling the pointer lets finish(), clearData() and the destructor follow one another without
    // freeing the context twice.
    m_context = nullptr;
}

void DAVPropfindXMLParser::clearData()
{
    freeContext();
    m_records.clear();
    m_didError = false;
    m_errorMessage.clear();
    m_blank = true;
    m_rootSeen = false;
    m_depth = 0;
    m_finishing = false;
    m_inside = Text::None;
    m_collection = false;
    m_href.clear();
    m_contentType.clear();
    m_contentLength.clear();
    // The context keeps this object's address, so the object must stay where it is until the
    // context is freed.
    m_context = xmlCreatePushParserCtxt(&saxHandler, this, nullptr, 0, nullptr);
    if (!m_context) {
        fail(QStringLiteral("The server's listing cannot be read here: no XML parser"));
        return;
    }
    xmlCtxtUseOptions(m_context, XML_PARSE_NONET | XML_PARSE_NOWARNING);
}

void DAVPropfindXMLParser::push(const QByteArray &chunk)
{
    if (m_didError || !m_context || chunk.isEmpty())
        return;
    // Updated before parsing because malformed() can run inside xmlParseChunk() and reads it:
    // plain text in the first chunk must count as no listing, not as an empty reply.
    m_blank = m_blank && isBlank(chunk);
    xmlParseChunk(m_context, chunk.constData(), int(chunk.size()), 0);
}

// A reply that ends with no error yet but with no listing in it (nothing,
// or no root element) is as wrong as one libxml2 refuses.
void DAVPropfindXMLParser::finish()
{
    // Set before the last parse call, so that an error raised by the end of input can be told from
    // one in the middle of the data.
    m_finishing = true;
    if (!m_didError && m_context)
        xmlParseChunk(m_context, nullptr, 0, 1);
    if (!m_rootSeen)
        malformed();
    freeContext();
}

void DAVPropfindXMLParser::malformed()
{
    // The order of the tests matters, from nothing received to a bad listing. If the input ends
    // with multistatus and response still open, the depth is 2 and the listing is cut short; a
    // mismatched tag met during push() makes it damaged.
    if (m_blank)
        fail(kEmpty);
    else if (!m_rootSeen)
        fail(kNotListing);
    else if (m_finishing && m_depth > 0)
        fail(kCutShort);
    else
        fail(kDamaged);
}

// A listing has no use for a document type; one in the reply could only
// define entities, so it ends the parse. One that names another root than a
// multistatus (an HTML page's) tells what the reply is.
void DAVPropfindXMLParser::documentType(const char *rootName)
{
    // A document type gives its root name with the prefix, so "D:multistatus" has to be accepted
    // beside "multistatus"; "html" takes the other branch.
    const QByteArray name(rootName ? rootName : "");
    if (name == "multistatus" || name.endsWith(":multistatus"))
        fail(QStringLiteral("The server's listing declares a document type"));
    else
        fail(kNotListing);
}

void DAVPropfindXMLParser::fail(const QString &message)
{
    // Later failures, such as the missing root that finish() reports after a refused document
    // type, must not replace the first cause.
    if (!m_didError)
        m_errorMessage = message;
    m_didError = true;
    // Only stopped, not freed: this can run inside a callback, while libxml2 is still using the
    // context.
    if (m_context)
        xmlStopParser(m_context);
}

void DAVPropfindXMLParser::startElement(const char *localName, const char *uri)
{
    ++m_depth;
    if (!m_rootSeen) {
        m_rootSeen = true;
        // Only the root's namespace is checked; the elements below it are matched by local name,
        // whatever prefix the server chose. The uri is null when the root has no namespace.
        if (std::strcmp(localName, "multistatus") != 0 || !uri || std::strcmp(uri, "DAV:") != 0) {
            fail(kNotListing);
            return;
        }
    }
    if (std::strcmp(localName, "href") == 0)
        m_inside = Text::Href;
    else if (std::strcmp(localName, "getcontenttype") == 0)
        m_inside = Text::ContentType;
    else if (std::strcmp(localName, "getcontentlength") == 0)
        m_inside = Text::ContentLength;
}

void DAVPropfindXMLParser::endElement(const char *localName)
{
    --m_depth;
    if (std::strcmp(localName, "href") == 0 || std::strcmp(localName, "getcontenttype") == 0 ||
        std::strcmp(localName, "getcontentlength") == 0) {
        m_inside = Text::None;
    } else if (std::strcmp(localName, "collection") == 0) {
        // Remembered until the enclosing response closes, since the record is built only there.
        m_collection = true;
    } else if (std::strcmp(localName, "response") == 0) {
        // A response without href text names nothing that could be listed, so it adds no record.
        if (!m_href.isEmpty()) {
            DAVRecord record;
            record.filePath = QString::fromUtf8(m_href);
            record.contentType = m_contentType.isEmpty() ? QStringLiteral("Content/x-Unknown") : QString::fromUtf8(m_contentType);
            if (!m_contentLength.isEmpty())
                record.contentLength = QString::fromUtf8(m_contentLength);
            record.isCollection = m_collection;
            m_records.append(record);
        }
        // Cleared even when no record was made; otherwise a folder's collection flag or type would
        // pass to the next entry.
        m_href.clear();
        m_contentType.clear();
        m_contentLength.clear();
        m_collection = false;
    }
}

// libxml2 hands an element's text over in pieces (at entity references and
// at chunk boundaries); the pieces are joined.
void DAVPropfindXMLParser::charactersFound(const char *text, int length)
{
    // For "/a&amp;b" the pieces "/a", "&" and "b" join to "/a&b". The length is needed because
    // libxml2's text is not null-terminated. Text outside the three wanted elements, such as
    // indentation, is dropped.
    switch (m_inside) {
    case Text::Href:
        m_href.append(text, length);
        break;
    case Text::ContentType:
        m_contentType.append(text, length);
        break;
    case Text::ContentLength:
        m_contentLength.append(text, length);
        break;
    case Text::None:
        break;
    }
}

} // namespace tw
