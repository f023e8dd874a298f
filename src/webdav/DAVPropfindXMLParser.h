#pragma once
// Reads a multi-status reply to a folder listing as it arrives: chunks go
// into libxml2's SAX2 push parser and one record comes out per `response`
// element. Elements are told apart by their local name alone, except the
// root, which must be a multistatus of the "DAV:" namespace. The parser
// loads nothing from the network and refuses any document type declaration
// (so no entity is ever defined, let alone expanded).
//
// A reply that is no listing is an error whose message says, in a person's
// words, what is wrong with it: it is empty, it is something else than a
// folder listing (a login or proxy page), it is cut short, or it is damaged.
#include <QByteArray>
#include <QList>
#include <QString>

typedef struct _xmlParserCtxt xmlParserCtxt;

namespace tw {

struct DAVRecord {
    QString filePath; // the href as the server sent it (percent-encoded)
    QString contentType; // "Content/x-Unknown" when the response had none
    QString contentLength; // null when the response had none
    bool isCollection = false;
};

class DAVPropfindXMLParser {
public:
    DAVPropfindXMLParser();
    ~DAVPropfindXMLParser();
    DAVPropfindXMLParser(const DAVPropfindXMLParser &) = delete;
    DAVPropfindXMLParser &operator=(const DAVPropfindXMLParser &) = delete;

    // Drops the records, the flags and any reply being read, and gets
    // ready for the next reply.
    void clearData();
    void push(const QByteArray &chunk);
    // The end of the reply: a document left open is an error.
    void finish();

    const QList<DAVRecord> &directoryDataArray() const { return m_records; }
    bool didError() const { return m_didError; }
    void setDidError(bool didError) { m_didError = didError; }
    QString errorMessage() const { return m_errorMessage; }

    // The SAX events, with libxml2's arguments.
    void startElement(const char *localName, const char *uri);
    void endElement(const char *localName);
    void charactersFound(const char *text, int length);
    void documentType(const char *rootName);
    // libxml2 found the reply malformed.
    void malformed();
    void fail(const QString &message);

private:
    enum class Text { None, Href, ContentType, ContentLength };
    void freeContext();

    xmlParserCtxt *m_context = nullptr;
    QList<DAVRecord> m_records;
    bool m_blank = true; // nothing but white space has come
    bool m_rootSeen = false;
    int m_depth = 0; // elements open
    bool m_finishing = false;
    bool m_didError = false;
    QString m_errorMessage;
    Text m_inside = Text::None;
    bool m_collection = false;
    QByteArray m_href;
    QByteArray m_contentType;
    QByteArray m_contentLength;
};

} // namespace tw
