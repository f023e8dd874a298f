/*
 * Paints PDF documents in memory and makes finished files larger. Both writePdf and
 * topThirdBlackPdf get their bytes from pdfDocument, which runs the caller's painting once for
 * each page. growPdf works on a file already on disk and only appends to it, so the earlier bytes
 * and their offsets stay valid.
 */
#include "support/PdfFixtures.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cstring>

namespace tw::test {

QByteArray pdfDocument(int pages, const PdfPage &draw)
{
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer starts with its first page open, so a new one is begun from index 1 on;
        // otherwise the document would start with a blank page.
        if (i)
            writer.newPage();
        draw(painter, QRect(0, 0, writer.width(), writer.height()), i);
    }
    // Ending the painter writes the rest of the document into the buffer, which must happen before
    // pdf is returned.
    painter.end();
    return pdf;
}

void writePdf(const QString &path, int pages, const PdfPage &draw) { writeFile(path, pdfDocument(pages, draw)); }

QByteArray topThirdBlackPdf()
{
    return pdfDocument(1,
                       [](QPainter &p, QRect page, int) { p.fillRect(QRect(0, 0, page.width(), page.height() / 3), Qt::black); });
}

bool growPdf(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The last trailer names the document's root and its objects' count,
    // and startxref where its cross-reference table lies.
    const QByteArray pdf = file.readAll();
    const QString tail = QString::fromLatin1(pdf.mid(pdf.lastIndexOf("trailer")));
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(tail);
    const QRegularExpressionMatch root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)")).match(tail);
    const QRegularExpressionMatch previous = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)")).match(tail);
    if (!size.hasMatch() || !root.hasMatch() || !previous.hasMatch())
        return false;
    // /Size is one more than the highest object number, so it is the next free one: with /Size 12
    // the stream becomes object 12 and the new trailer says 13.
    const QByteArray object = size.captured(1).toLatin1();
    // readAll left the position at the end, and the newline written first takes one byte: in a
    // file of 5000 bytes the object starts at 5001.
    const qint64 at = file.pos() + 1;
    constexpr qint64 kBlock = 1 << 20;
    // Rounded up to whole blocks: 1 byte asked for gives 1048576, and 1048577 gives 2097152.
    const qint64 length = (bytes + kBlock - 1) / kBlock * kBlock;
    file.write("\n" + object + " 0 obj\n<< /Length " + QByteArray::number(length) + " >>\nstream\n");
    QByteArray block(kBlock, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run; it must not be zero, which the shifts would
    // leave at zero.
    uint64_t seed = 88172645463325252ull;
    for (qint64 written = 0; written < length; written += kBlock) {
        for (qsizetype i = 0; i < kBlock; i += 8) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            std::memcpy(block.data() + i, &seed, 8);
        }
        file.write(block);
    }
    file.write("\nendstream\nendobj\n");
    const qint64 xref = file.pos();
    // A table entry is exactly 20 bytes, so the offset is padded to ten digits and the space
    // before the newline counts. /Prev leads readers to the earlier table for all the other
    // objects.
    file.write("xref\n" + object + " 1\n" + QByteArray::number(at).rightJustified(10, '0') + " 00000 n \ntrailer\n<< /Size " +
               QByteArray::number(object.toLongLong() + 1) + " /Root " + root.captured(1).toLatin1() + " /Prev " +
               previous.captured(1).toLatin1() + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return file.error() == QFile::NoError;
}

} // namespace tw::test
