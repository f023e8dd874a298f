// Multipart bodies and the gather stream: bodies read back by python3's
// email parser (parts, headers, bytes), boundaries chosen around collisions.
#include "GDataTestSupport.h"
#include "gdata/GTMMIMEDocument.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Reads until read() returns zero or less, so an error ends the loop just like the end of the
// data. The result may then be short, and the callers compare its size or content to notice that.
QByteArray readAll(QIODevice &device)
{
    QByteArray all;
    char buffer[7]; // small reads cross piece boundaries
    qint64 n;
    while ((n = device.read(buffer, sizeof buffer)) > 0)
        all.append(buffer, n);
    return all;
}

TEST(MIMEDocumentTest, BodyReadsBackWithPythonsEmailParser)
{
    QByteArray media(300000, Qt::Uninitialized);
    // The i / 251 term shifts the byte pattern as i grows. With i * 7 alone the values would
    // repeat every 256 bytes, and a block read twice or skipped could go unseen.
    for (int i = 0; i < media.size(); ++i)
        media[i] = char(i * 7 + i / 251);
    // Puts a full delimiter line for the plain boundary END_OF_PART inside the media, so the
    // document has to pick a longer one.
    media.insert(1000, "\r\n--END_OF_PART\r\n");
    const QString mediaFile = test::writeTemporary(QStringLiteral("media.bin"), media);
    const QByteArray entry = "<entry xmlns='http://www.w3.org/2005/Atom'><title>caf\xC3\xA9</title></entry>";

    GTMMIMEDocument document;
    document.addPartWithHeaders({{"Content-Type", "application/atom+xml"}}, entry);
    document.addPartWithHeadersFile({{"Content-Type", "application/pdf"}, {"Content-Disposition", "attachment"}}, mediaFile);
    const GTMMIMEDocument::Body body = document.generateInputStream();
    EXPECT_TRUE(body.boundary.startsWith(QStringLiteral("END_OF_PART_")));
    // 12 characters of END_OF_PART_ and 8 digits.
    EXPECT_EQ(body.boundary.size(), 20);
    const QByteArray bytes = readAll(*body.stream);
    // The length is given apart from the stream, so it must match what the stream really delivers.
    EXPECT_EQ(quint64(bytes.size()), body.length);
    EXPECT_TRUE(bytes.endsWith("\r\n--" + body.boundary.toUtf8() + "--\r\n"));

    const QJsonObject parsed =
        QJsonDocument::fromJson(test::runOracle(QStringLiteral("multipart.py"),
                                                {test::writeTemporary(QStringLiteral("body.bin"), bytes), body.boundary}))
            .object();
    EXPECT_TRUE(parsed.value("defects").toArray().isEmpty());
    const QJsonArray parts = parsed.value("parts").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject().value("sha256").toString(), test::sha256Hex(entry));
    EXPECT_EQ(parts[1].toObject().value("sha256").toString(), test::sha256Hex(media));
    // Headers in case-insensitive order of their names.
    const QJsonArray headers = parts[1].toObject().value("headers").toArray();
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0].toArray()[0].toString(), "Content-Disposition");
    EXPECT_EQ(headers[1].toArray()[1].toString(), "application/pdf");
}

TEST(MIMEDocumentTest, BoundaryAvoidsCollisions)
{
    GTMMIMEDocument empty;
    const auto none = empty.generateInputStream();
    // With no parts there is nothing to collide with, so the plain boundary stands and the body is
    // the closing delimiter alone.
    EXPECT_EQ(none.boundary, "END_OF_PART");
    EXPECT_EQ(readAll(*none.stream), "\r\n--END_OF_PART--\r\n");

    GTMMIMEDocument seeded;
    seeded.seedRandomWith(5);
    // The part holds the plain boundary and the first numbered candidate for seed 5. The number
    // then goes up by one, to 00000006.
    seeded.addPartWithHeaders({{"b", "1"}, {"A", "2"}}, "END_OF_PART and END_OF_PART_00000005");
    EXPECT_EQ(seeded.generateInputStream().boundary, "END_OF_PART_00000006");
    EXPECT_TRUE(seeded.generateInputStream().boundary.startsWith("END_OF_PART_"));

    // All ten candidates taken: a further one, still tested against the parts.
    GTMMIMEDocument crowded;
    crowded.seedRandomWith(1);
    QByteArray taken = "END_OF_PART";
    // Eight hex digits padded with zeros, 00000001 to 00000009. With the plain boundary these are
    // the ten candidates.
    for (int i = 1; i <= 9; ++i)
        taken += QStringLiteral(" END_OF_PART_%1").arg(i, 8, 16, QChar(u'0')).toLatin1();
    // The fallback joins the next two numbers, a and b. As that string is in the part too, the
    // following pair, c and d, is used.
    taken += " 0000000a_quenlar_0000000b";
    crowded.addPartWithHeaders({}, taken);
    EXPECT_EQ(crowded.generateInputStream().boundary, "0000000c_quenlar_0000000d");
}

TEST(MIMEDocumentTest, PartHeadersAreSorted)
{
    GTMMIMEPart part({{"b", "1"}, {"A", "2"}}, GTMStreamPiece{"x", {}});
    EXPECT_EQ(part.header(), "A: 2\r\nb: 1\r\n\r\n");
    // The one byte of content, "x", is added to the header, whose size includes its closing blank
    // line.
    EXPECT_EQ(part.length(), part.header().size() + 1);
}

TEST(MIMEDocumentTest, GatherStreamReadsPiecesInTurn)
{
    auto stream = GTMGatherInputStream::streamWithArray({{"abc", {}}, {"defgh", {}}});
    char buffer[4];
    // The first read takes all 3 bytes of "abc" and 1 of "defgh": a read fills the buffer across a
    // piece boundary instead of stopping there.
    EXPECT_EQ(stream->read(buffer, 4), 4);
    EXPECT_EQ(QByteArray(buffer, 4), "abcd");
    EXPECT_EQ(stream->read(buffer, 4), 4);
    EXPECT_EQ(QByteArray(buffer, 4), "efgh");
    EXPECT_EQ(stream->read(buffer, 4), 0);
    // Goes back from the end into the first piece, so the rest of it and the whole second piece
    // must be delivered again.
    EXPECT_TRUE(stream->seek(2));
    EXPECT_EQ(stream->readAll(), "cdefgh");
}

} // namespace
} // namespace tw
