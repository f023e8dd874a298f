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

} // namespace tw::test
