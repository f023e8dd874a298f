/*
 * Assembles a multipart body as one readable stream over a list of pieces, each held in memory or
 * in a file. The document picks a boundary that its search finds in no part, lines up delimiters,
 * headers and bodies, and returns an open stream plus a factory for further streams over the same
 * list. A stream computes the pieces' start offsets once and uses them to turn a read position
 * into a piece and an offset, so files must stay unchanged until the last read.
 */
#include "gdata/GTMMIMEDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace tw {

qint64 GTMStreamPiece::length() const { return filePath.isEmpty() ? data.size() : QFileInfo(filePath).size(); }

std::shared_ptr<GTMGatherInputStream> GTMGatherInputStream::streamWithArray(QList<GTMStreamPiece> pieces)
{
    auto stream = std::make_shared<GTMGatherInputStream>(std::move(pieces));
    stream->open(QIODevice::ReadOnly);
    return stream;
}

// The pieces are captured by value, so the factory outlives the document. Each call returns a new,
// open stream at position 0 with no parent, which the caller must delete.
GTMInputStreamFactory GTMGatherInputStream::factoryWithArray(QList<GTMStreamPiece> pieces)
{
    return [pieces = std::move(pieces)]() -> QIODevice * {
        auto *stream = new GTMGatherInputStream(pieces);
        stream->open(QIODevice::ReadOnly);
        return stream;
    };
}

GTMGatherInputStream::GTMGatherInputStream(QList<GTMStreamPiece> pieces) : m_pieces(std::move(pieces))
{
    // Lengths 5, 0 and 10 give the starts 0, 5, 5 and a size of 15.
    for (const GTMStreamPiece &piece : m_pieces) {
        m_starts.append(m_size);
        m_size += piece.length();
    }
}

bool GTMGatherInputStream::seek(qint64 pos) { return pos >= 0 && pos <= m_size && QIODevice::seek(pos); }

qint64 GTMGatherInputStream::readData(char *out, qint64 maxSize)
{
    qint64 done = 0;
    qint64 at = pos();
    // Finds the last piece that starts at or before the position. With starts 0, 5, 5, position 4
    // gives piece 0 and position 5 gives piece 2, past the empty one. Without pieces the index is
    // -1 and the read returns 0.
    auto it = std::upper_bound(m_starts.cbegin(), m_starts.cend(), at);
    qsizetype index = qsizetype(it - m_starts.cbegin()) - 1;
    while (done < maxSize && index >= 0 && index < m_pieces.size()) {
        const GTMStreamPiece &piece = m_pieces.at(index);
        const qint64 offset = at - m_starts.at(index);
        const qint64 take = std::min(maxSize - done, piece.length() - offset);
        // Nothing to take means an empty piece or the end of one; the loop moves on to the next.
        if (take > 0) {
            if (piece.filePath.isEmpty()) {
                memcpy(out + done, piece.data.constData() + offset, size_t(take));
            } else {
                QFile file(piece.filePath);
                // Bytes already copied are returned first; the next read starts at the failing
                // piece and then reports -1.
                if (!file.open(QIODevice::ReadOnly) || !file.seek(offset) || file.read(out + done, take) != take)
                    return done > 0 ? done : -1;
            }
            done += take;
            at += take;
        }
        ++index;
    }
    return done;
}

GTMMIMEPart::GTMMIMEPart(const Headers &headers, GTMStreamPiece body) : m_body(std::move(body))
{
    Headers sorted = headers;
    // The order ignores case, and the stable sort leaves headers of the same name in the order
    // given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    for (const auto &[name, value] : sorted)
        m_header += (name + QStringLiteral(": ") + value + QStringLiteral("\r\n")).toUtf8();
    // The empty line that ends the headers, written even when there are none.
    m_header += "\r\n";
}

bool GTMMIMEPart::containsBytes(const QByteArray &bytes) const
{
    if (m_header.contains(bytes))
        return true;
    if (m_body.filePath.isEmpty())
        return m_body.data.contains(bytes);
    QFile file(m_body.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Blocks overlap by the pattern's length, so a match across two is found.
    constexpr qint64 blockSize = 1 << 20;
    QByteArray carry;
    while (!file.atEnd()) {
        const QByteArray block = carry + file.read(blockSize);
        if (block.contains(bytes))
            return true;
        // One byte less than the pattern is enough: for 11 bytes the last 10 are carried over,
        // since a complete match would already have been found in this block.
        carry = block.right(bytes.size() - 1);
    }
    return false;
}

void GTMMIMEDocument::addPartWithHeaders(const GTMMIMEPart::Headers &headers, const QByteArray &body)
{
    m_parts.append(GTMMIMEPart(headers, GTMStreamPiece{body, {}}));
}

void GTMMIMEDocument::addPartWithHeadersFile(const GTMMIMEPart::Headers &headers, const QString &filePath)
{
    m_parts.append(GTMMIMEPart(headers, GTMStreamPiece{{}, filePath}));
}

// With a seed the numbers simply count up, which makes the boundaries repeatable.
quint32 GTMMIMEDocument::random()
{
    if (!m_randomSeed)
        return QRandomGenerator::system()->generate();
    return (*m_randomSeed)++;
}

// "END_OF_PART", then up to nine "END_OF_PART_<8 hex digits>"; when all
// collide, further random candidates, each tested too.
QString GTMMIMEDocument::uniqueBoundary()
{
    const auto isFree = [this](const QString &candidate) {
        const QByteArray bytes = candidate.toUtf8();
        return std::none_of(m_parts.cbegin(), m_parts.cend(), [&](const GTMMIMEPart &p) { return p.containsBytes(bytes); });
    };
    QString candidate = QString::fromLatin1(kBoundaryBase);
    // A random value of 0x1f gives "END_OF_PART_0000001f". The loop can end on an untested
    // candidate, which the next loop then tests. Each test may read the file parts through, so
    // collisions are costly with large files.
    for (int tries = 1; tries < 10 && !isFree(candidate); ++tries)
        candidate = QStringLiteral("%1_%2").arg(QString::fromLatin1(kBoundaryBase)).arg(random(), 8, 16, QChar(u'0'));
    while (!isFree(candidate)) {
        const quint32 a = random();
        const quint32 b = random();
        candidate = QStringLiteral("%1_quenlar_%2").arg(a, 8, 16, QChar(u'0')).arg(b, 8, 16, QChar(u'0'));
    }
    return candidate;
}

GTMMIMEDocument::Body GTMMIMEDocument::generateInputStream()
{
    Body body;
    body.boundary = uniqueBoundary();
    // The leading line break belongs to the delimiter, not to the body before it, so bodies are
    // kept byte for byte.
    const QByteArray opening = "\r\n--" + body.boundary.toUtf8() + "\r\n";
    QList<GTMStreamPiece> pieces;
    for (const GTMMIMEPart &part : std::as_const(m_parts)) {
        pieces.append({opening, {}});
        pieces.append({part.header(), {}});
        pieces.append(part.body());
    }
    pieces.append({"\r\n--" + body.boundary.toUtf8() + "--\r\n", {}});
    body.stream = GTMGatherInputStream::streamWithArray(pieces);
    body.factory = GTMGatherInputStream::factoryWithArray(pieces);
    // Includes delimiters and headers: a single part without headers and with a 5-byte body, under
    // the boundary "END_OF_PART", takes 17 + 2 + 5 + 19 = 43 bytes.
    body.length = quint64(body.stream->size());
    return body;
}

} // namespace tw
