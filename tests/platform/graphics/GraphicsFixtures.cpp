/*
 * Makes the sample picture and two-page PDF that drawing tests use as input, and runs the qpdf
 * tool on files.
 */
#include "GraphicsFixtures.h"

#include "platform/graphics/StringDrawing.h"
#include "support/TestSupport.h"

namespace tw::test {

QImage samplePhoto()
{
    QImage img(120, 80, QImage::Format_RGB32);
    // The ramps stay within a byte: red reaches 238, green 237, and blue falls no lower than 255 -
    // 119 - 79 = 57.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            img.setPixel(x, y, qRgb(x * 2, y * 3, 255 - x - y));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

bool writeSamplePdf(const QString &path)
{
    auto pdf = CGContext::createPDF(path, CGRectMake(0, 0, 200, 300));
    if (!pdf)
        return false;
    pdf->beginPage();
    pdf->setFillColor(0, 1);
    pdf->fillRect(CGRectMake(20, 200, 40, 60));
    pdf->setFillColor(0.2f, 0.4f, 0.8f, 1);
    pdf->fillRect(CGRectMake(100, 20, 80, 30));
    pdf->saveGState();
    // Turns the page to y-down for the text: its box at y 150..190 from the top lies at 110..150
    // from the bottom. The restore below undoes this before the page ends.
    pdf->translateCTM(0, 300);
    pdf->scaleCTM(1, -1);
    pdf->setFillColor(0, 1);
    drawInRect(*pdf, QStringLiteral("Sample page"), CGRectMake(20, 150, 160, 40), UIFont::systemFontOfSize(16));
    pdf->restoreGState();
    pdf->endPage();
    pdf->beginPage();
    pdf->setFillColor(0.5, 1);
    pdf->fillRect(CGRectMake(50, 50, 100, 100));
    pdf->endPage();
    pdf->close();
    return true;
}

bool qpdf(const QStringList &args)
{
    QByteArray out;
    // 0 success, 3 success with warnings.
    const int rc = run(QStringLiteral("qpdf"), args, &out);
    return rc == 0 || rc == 3;
}

} // namespace tw::test
