#pragma once
// PDF documents for the tests: A4 pages at the PDF writer's resolution,
// each drawn by the caller with a painter.
#include <QByteArray>
#include <QRect>
#include <QString>

#include <functional>

class QPainter;

namespace tw::test {

// Paints page index (from 0), whose area in the painter's pixels is page.
using PdfPage = std::function<void(QPainter &, QRect page, int index)>;

QByteArray pdfDocument(int pages, const PdfPage &draw);
// The same document written to path (its folders made); a failure fails the test.
void writePdf(const QString &path, int pages, const PdfPage &draw);
// One page whose top third is black.
QByteArray topThirdBlackPdf();
// Grows the PDF file at path (one with a classic cross-reference table, as
// the PDF writer makes) by `bytes` at least, through an incremental update
// that adds one stream of random bytes which nothing uses: a document that
// large whose pages are what they were. False when the file is not such a
// PDF or cannot be written.
bool growPdf(const QString &path, qint64 bytes);

} // namespace tw::test
