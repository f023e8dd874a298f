#pragma once
// Reads a multi-status reply to a folder listing as it arrives: chunks go
// into libxml2's SAX2 push parser and one record comes out per `response`
// element. Elements are told apart by their local name alone. The parser
// loads nothing from the network and refuses any document type declaration
// (so no entity is ever defined, let alone expanded).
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
    void startElement(const char *localName);
    void endElement(const char *localName);
    void charactersFound(const char *text, int length);
    void fail(const QString &message);

private:
    enum class Text { None, Href, ContentType, ContentLength };
    void freeContext();

    xmlParserCtxt *m_context = nullptr;
    QList<DAVRecord> m_records;
    bool m_didError = false;
    QString m_errorMessage;
    Text m_inside = Text::None;
    bool m_collection = false;
    QByteArray m_href;
    QByteArray m_contentType;
    QByteArray m_contentLength;
};

} // namespace tw
