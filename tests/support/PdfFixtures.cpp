#include "support/PdfFixtures.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace tw::test {

QByteArray pdfDocument(int pages, const PdfPage &draw)
{
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i)
            writer.newPage();
        draw(painter, QRect(0, 0, writer.width(), writer.height()), i);
    }
    painter.end();
    return pdf;
}

void writePdf(const QString &path, int pages, const PdfPage &draw) { writeFile(path, pdfDocument(pages, draw)); }

QByteArray topThirdBlackPdf()
{
    return pdfDocument(1,
                       [](QPainter &p, QRect page, int) { p.fillRect(QRect(0, 0, page.width(), page.height() / 3), Qt::black); });
}

} // namespace tw::test
