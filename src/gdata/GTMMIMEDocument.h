#pragma once
// Multipart bodies (RFC 2046) sent as one stream: GTMMIMEDocument gathers
// parts (a header block plus a body of bytes or of a file), picks a boundary
// that occurs in no part, and hands out the body as a GTMGatherInputStream,
// which reads its pieces one after another without copying them together;
// a file body is read from the file as the stream is read.
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tw {

// One piece of a gathered stream: bytes, or a whole file read when needed.
struct GTMStreamPiece {
    QByteArray data;
    QString filePath; // used when not empty
    qint64 length() const;
};

// Makes an open stream over a request body, fresh for each send (a body is
// sent again after a redirect or retry); the caller owns what it returns.
using GTMInputStreamFactory = std::function<QIODevice *()>;

class GTMGatherInputStream : public QIODevice {
public:
    // Open streams over the same pieces.
    static GTMInputStreamFactory factoryWithArray(QList<GTMStreamPiece> pieces);
    static std::shared_ptr<GTMGatherInputStream> streamWithArray(QList<GTMStreamPiece> pieces);
    explicit GTMGatherInputStream(QList<GTMStreamPiece> pieces);
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QList<GTMStreamPiece> m_pieces;
    QList<qint64> m_starts; // offset of each piece in the stream
    qint64 m_size = 0;
};

class GTMMIMEPart {
public:
    using Headers = QList<QPair<QString, QString>>;
    // The header block: "Name: value\r\n" for each header in case-insensitive
    // order of names, then "\r\n".
    GTMMIMEPart(const Headers &headers, GTMStreamPiece body);
    const QByteArray &header() const { return m_header; }
    const GTMStreamPiece &body() const { return m_body; }
    qint64 length() const { return m_header.size() + m_body.length(); }
    // YES when bytes occur in the header block or the body (a file is scanned).
    bool containsBytes(const QByteArray &bytes) const;

private:
    QByteArray m_header;
    GTMStreamPiece m_body;
};

class GTMMIMEDocument {
public:
    static constexpr const char *kBoundaryBase = "END_OF_PART";

    void addPartWithHeaders(const GTMMIMEPart::Headers &headers, const QByteArray &body);
    void addPartWithHeadersFile(const GTMMIMEPart::Headers &headers, const QString &filePath);
    // A seed makes random() count up from it; without one it is the system's.
    void seedRandomWith(quint32 seed) { m_randomSeed = seed; }
    quint32 random();
    QString uniqueBoundary();

    struct Body {
        std::shared_ptr<GTMGatherInputStream> stream;
        GTMInputStreamFactory factory; // more streams over the same body
        quint64 length = 0;
        QString boundary;
    };
    Body generateInputStream();

private:
    QList<GTMMIMEPart> m_parts;
    std::optional<quint32> m_randomSeed;
};

} // namespace tw
