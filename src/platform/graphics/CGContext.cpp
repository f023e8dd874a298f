/*
 * Carries out y-up drawing calls with a QPainter, either in the caller's pixel memory or on the
 * pages of a PDF file. A point passes through two transforms: the state's ctm leads from user
 * space to y-up base space, and m_base then flips that to the painter's y-down device. Paths are
 * collected in base space and mapped back to user space just before they are painted or used as a
 * clip. The painter keeps the real clip, while the state keeps only its bounding box and whether
 * it is still a plain rectangle. A PDF needs a beginPage for each page, and close or destruction
 * to finish the file.
 */
#include "platform/graphics/CGContext.h"

#include <QFile>
#include <QPageSize>
#include <QPdfWriter>

#include <cmath>

namespace tw {

CGContext::CGContext() = default;

CGContext::~CGContext()
{
    // The painter has to end while the image or writer it paints on still exists; for a PDF,
    // close() also corrects the page boxes.
    if (m_pdf)
        close();
    else if (m_painter.isActive())
        m_painter.end();
}

// The context does not own data, so the memory must outlive it. A row must have room for its
// pixels: at 4 bytes a pixel and a width of 100, fewer than 400 bytes per row are refused.
std::unique_ptr<CGContext> CGContext::createBitmap(uint8_t *data, int width, int height, int bytesPerRow, PixelFormat format)
{
    if (!data || width <= 0 || height <= 0 || bytesPerRow < width * bytesPerPixel(format))
        return nullptr;
    std::unique_ptr<CGContext> ctx(new CGContext);
    ctx->m_data = data;
    ctx->m_width = width;
    ctx->m_height = height;
    ctx->m_bytesPerRow = bytesPerRow;
    ctx->m_format = format;
    // Over the caller's memory, without a copy: QImage only copies a buffer
    // that it shares with another image or that was handed over read-only.
    ctx->m_image = QImage(data, width, height, bytesPerRow, qImageFormat(format));
    // 72 dots an inch, as a PDF page: a font of n points is n device units high on both.
    ctx->m_image.setDotsPerMeterX(kDotsPerMeter72);
    ctx->m_image.setDotsPerMeterY(kDotsPerMeter72);
    // If Qt had copied the buffer after all, drawing would go to the copy and never reach the
    // caller, so the addresses are compared and a mismatch gives no context.
    if (ctx->m_image.isNull() || ctx->m_image.constBits() != data || !ctx->m_painter.begin(&ctx->m_image))
        return nullptr;
    // Device y is height minus y: at a height of 100, y = 0 lands on 100, the bottom edge, and y =
    // 100 on 0.
    ctx->m_base = QTransform(1, 0, 0, -1, 0, height);
    ctx->m_state.deviceClip = QRectF(0, 0, width, height);
    ctx->applyTransform();
    ctx->applyHints();
    return ctx;
}

std::unique_ptr<CGContext> CGContext::createGreyBitmap(uint8_t *rgb32, int width, int height, int bytesPerRow)
{
    std::unique_ptr<CGContext> ctx = createBitmap(rgb32, width, height, bytesPerRow, PixelFormat::RGB32);
    // The pixels stay 32 bits wide; the flag makes fillRect choose its colour through
    // rectFillColor.
    if (ctx)
        ctx->m_greyFromRgb = true;
    return ctx;
}

std::unique_ptr<CGContext> CGContext::createPDF(const QString &path, CGRect mediaBox)
{
    // Only the size of the box is used from here on; its origin does not move the drawing.
    mediaBox = CGRectStandardize(mediaBox);
    if (mediaBox.size.width <= 0 || mediaBox.size.height <= 0)
        return nullptr;
    std::unique_ptr<CGContext> ctx(new CGContext);
    ctx->m_pdf = std::make_unique<QPdfWriter>(path);
    // At 72 dots an inch one device unit is one point, so no scale is needed in m_base.
    ctx->m_pdf->setResolution(72);
    ctx->m_pdf->setPageSize(QPageSize(QSizeF(mediaBox.size.width, mediaBox.size.height), QPageSize::Point, QString(),
                                      QPageSize::ExactMatch)); // not the nearest standard paper
    ctx->m_pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
    ctx->m_pdf->setCreator(QStringLiteral("Tidewren"));
    ctx->m_width = int(std::ceil(mediaBox.size.width));
    ctx->m_height = int(std::ceil(mediaBox.size.height));
    ctx->m_mediaBox = mediaBox.size;
    ctx->m_pdfPath = path;
    // The writer's page is whole points high; y = 0 is the bottom of that page.
    ctx->m_base = QTransform(1, 0, 0, -1, 0, ctx->m_pdf->pageLayout().fullRectPoints().height());
    // QPdfWriter opens its file when painting starts: fail here, not later.
    if (!ctx->m_painter.begin(ctx->m_pdf.get()))
        return nullptr;
    ctx->m_state.deviceClip = QRectF(0, 0, ctx->m_pdf->width(), ctx->m_pdf->height());
    ctx->applyTransform();
    ctx->applyHints();
    return ctx;
}

void CGContext::beginPage()
{
    // While a page is open a further call does nothing, so it neither adds a page nor resets the
    // state.
    if (!m_pdf || !m_painter.isActive() || m_pageOpen)
        return;
    // Painting began on the first page in createPDF; asking for a new one here would leave that
    // page blank.
    if (m_pagesBegun)
        m_pdf->newPage();
    m_pagesBegun = m_pageOpen = true;
    // A page starts from the default state: transform, colours, clip and unfinished path do not
    // carry over from the page before.
    m_stack.clear();
    m_state = GState();
    m_state.deviceClip = QRectF(0, 0, m_pdf->width(), m_pdf->height());
    m_path = QPainterPath();
    m_painter.setClipping(false);
    applyTransform();
    applyHints();
}

// The writer is not told: the next page is made by the next beginPage, so ending the last page
// adds no blank one.
void CGContext::endPage() { m_pageOpen = false; }

void CGContext::close()
{
    // The painter is active only until the first close, so a second call does not touch the file
    // again. Ending it completes the file, which has to happen before the boxes are rewritten.
    if (m_pdf && m_painter.isActive()) {
        m_painter.end();
        writeExactMediaBox();
    }
    m_pageOpen = false;
}

// The writer gives every page a box of whole points ("/MediaBox [0 0
// 595.000000 842.000000]"); the page's own size may have a fraction. Each box
// is written over in place, as long as before (padded with blanks), so that
// the file's cross-reference offsets stay right.
void CGContext::writeExactMediaBox()
{
    const QSize whole = m_pdf->pageLayout().fullRectPoints().size();
    if (whole.width() == m_mediaBox.width && whole.height() == m_mediaBox.height)
        return;
    // If the file cannot be opened again, the boxes of whole points stay as they are.
    QFile file(m_pdfPath);
    if (!file.open(QIODevice::ReadWrite))
        return;
    QByteArray bytes = file.readAll();
    const QByteArray written =
        "/MediaBox [0 0 " + QByteArray::number(whole.width(), 'f', 6) + ' ' + QByteArray::number(whole.height(), 'f', 6) + ']';
    // Thousandths of a point: the size is a float.
    QByteArray exact = "/MediaBox [0 0 " + QByteArray::number(m_mediaBox.width, 'f', 3) + ' ' +
        QByteArray::number(m_mediaBox.height, 'f', 3) + ']';
    // A longer text would shift everything after it, so the file is then left unchanged.
    if (exact.size() > written.size())
        return;
    // Index 15 is just after "/MediaBox [0 0 ", so the blanks go before the width. For a page of
    // 595.276 by 841.89 points, "595.276 841.890" is 6 characters shorter than "595.000000
    // 842.000000" and gets 6 blanks.
    exact.insert(15, QByteArray(written.size() - exact.size(), ' '));
    bool changed = false;
    for (qsizetype at = bytes.indexOf(written); at >= 0; at = bytes.indexOf(written, at + written.size())) {
        bytes.replace(at, written.size(), exact);
        changed = true;
    }
    // Reading left the position at the end of the file. The bytes are as many as before, so
    // writing from the start covers the old contents exactly.
    if (changed && file.seek(0))
        file.write(bytes);
}

// Graphics state ------------------------------------------------------------

void CGContext::saveGState()
{
    // Both stacks are needed, because the real clip lives in the painter alone. The current path
    // belongs to neither and survives a save and restore.
    m_stack.push_back(m_state);
    m_painter.save();
}

void CGContext::restoreGState()
{
    // A restore without a matching save is ignored.
    if (m_stack.empty())
        return;
    m_state = m_stack.back();
    m_stack.pop_back();
    m_painter.restore();
    applyTransform();
    applyHints();
}

// With QTransform the left factor acts first, so the ctm comes before the flip. After a
// translation by (10, 20) on a bitmap 100 high, the origin goes to (10, 20) and then to device
// (10, 80).
void CGContext::applyTransform() { m_painter.setWorldTransform(m_state.ctm * m_base); }

void CGContext::applyHints()
{
    m_painter.setRenderHint(QPainter::Antialiasing, m_state.antialias);
    m_painter.setRenderHint(QPainter::TextAntialiasing, m_state.antialias);
    // Every quality but None gives the same smooth scaling.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_state.interpolation != CGInterpolationQuality::None);
}

void CGContext::translateCTM(float tx, float ty) { concatCTM(CGAffineTransformMakeTranslation(tx, ty)); }

void CGContext::scaleCTM(float sx, float sy) { concatCTM(CGAffineTransformMakeScale(sx, sy)); }

void CGContext::rotateCTM(float angle) { concatCTM(CGAffineTransformMakeRotation(angle)); }

void CGContext::concatCTM(CGAffineTransform t)
{
    // The new transform goes on the left and so acts before the earlier ones: after
    // translateCTM(10, 0) and scaleCTM(2, 2), x = 3 becomes 6 and then 16.
    m_state.ctm = toQTransform(t) * m_state.ctm;
    applyTransform();
}

void CGContext::setFillColor(float red, float green, float blue, float alpha)
{
    setFillColor(QColor::fromRgbF(red, green, blue, alpha));
}

void CGContext::setFillColor(float grey, float alpha) { setFillColor(grey, grey, grey, alpha); }

void CGContext::setFillColor(const QColor &c) { m_state.fill = c; }

void CGContext::setStrokeColor(float red, float green, float blue, float alpha)
{
    setStrokeColor(QColor::fromRgbF(red, green, blue, alpha));
}

void CGContext::setStrokeColor(float grey, float alpha) { setStrokeColor(grey, grey, grey, alpha); }

void CGContext::setStrokeColor(const QColor &c) { m_state.stroke = c; }

void CGContext::setLineWidth(float width) { m_state.lineWidth = std::max(0.0f, width); }

void CGContext::setLineDash(float phase, const std::vector<float> &lengths)
{
    m_state.dash.clear();
    m_state.dashPhase = phase;
    bool any = false;
    for (float l : lengths) {
        m_state.dash.append(std::max(0.0f, l));
        any = any || l > 0;
    }
    // An empty list, or one with no length above zero, means a solid line. A list such as {3, 1,
    // 2} becomes {3, 1, 2, 3, 1, 2}, since Qt expects pairs of dash and gap.
    if (!any)
        m_state.dash.clear();
    else if (m_state.dash.size() % 2) // an odd list repeats once more, as dashes do
        m_state.dash += QVector<qreal>(m_state.dash);
}

void CGContext::setShouldAntialias(bool on)
{
    m_state.antialias = on;
    applyHints();
}

void CGContext::setInterpolationQuality(CGInterpolationQuality q)
{
    m_state.interpolation = q;
    applyHints();
}

// Clipping ------------------------------------------------------------------

void CGContext::clipToRect(CGRect rect)
{
    const QRectF r = toQRectF(rect);
    // Stays true only while each clip is a rectangle parallel to the device axes; one rotated or
    // sheared clip clears it for the rest of this state. rectFillColor depends on it.
    m_state.rectClip = m_state.rectClip && userToDevice().type() <= QTransform::TxScale;
    // A clip may only narrow the one in force, so it replaces only when there is none yet.
    m_painter.setClipRect(r, m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // This is a bounding box: for a rotated rectangle it is larger than the area that can really
    // be painted.
    m_state.deviceClip = m_state.deviceClip.intersected(userToDevice().mapRect(r));
}

void CGContext::clip()
{
    QPainterPath path = userPath();
    // The path already has the ctm applied, so below its bounds need only m_base to reach the
    // device. They are taken before the path is emptied, as clipping uses the path up.
    const QRectF device = m_path.boundingRect();
    m_path = QPainterPath();
    m_state.rectClip = false;
    path.setFillRule(Qt::WindingFill);
    m_painter.setClipPath(path, m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    m_state.deviceClip = m_state.deviceClip.intersected(m_base.mapRect(device));
}

CGRect CGContext::getClipBoundingBox() const
{
    bool invertible = false;
    const QTransform inv = userToDevice().inverted(&invertible);
    // A ctm that flattens space, such as a scale by 0, cannot be traced back to a user rectangle.
    if (!invertible)
        return CGRectZero;
    return fromQRectF(inv.mapRect(m_state.deviceClip));
}

// Rectangles and paths --------------------------------------------------------

void CGContext::fillRect(CGRect rect) { m_painter.fillRect(toQRectF(rect), m_greyFromRgb ? rectFillColor() : m_state.fill); }

// On an 8-bit grey bitmap Qt fills an opaque rectangle that it need not
// anti-alias, under no clip but a device rectangle, with qGray() of the
// colour; everything else it turns grey as greyFromRgb32 does.
QColor CGContext::rectFillColor() const
{
    const QColor &c = m_state.fill;
    if (m_state.antialias || c.alpha() != 255 || !m_state.rectClip || userToDevice().type() > QTransform::TxScale)
        return c;
    // qGray weighs the channels 11, 16 and 5 out of 32, so pure red, 255 * 11 / 32, becomes 87.
    // With all three channels equal, the fill holds that grey itself.
    const int grey = qGray(c.rgb());
    return QColor(grey, grey, grey);
}

void CGContext::strokeRect(CGRect rect)
{
    // This goes through the context's one current path, so a path being built is lost.
    beginPath();
    addRect(rect);
    strokePath();
}

void CGContext::beginPath() { m_path = QPainterPath(); }

// Points are mapped as they are added, so a later change of the ctm moves only what is added after
// it.
void CGContext::moveTo(float x, float y) { m_path.moveTo(m_state.ctm.map(QPointF(x, y))); }

void CGContext::lineTo(float x, float y)
{
    if (m_path.elementCount() == 0) // a line with no current point starts there
        m_path.moveTo(m_state.ctm.map(QPointF(x, y)));
    else
        m_path.lineTo(m_state.ctm.map(QPointF(x, y)));
}

void CGContext::addCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    // Without a current point the curve is dropped, whereas lineTo would start a path.
    if (m_path.elementCount() == 0)
        return;
    m_path.cubicTo(m_state.ctm.map(QPointF(c1x, c1y)), m_state.ctm.map(QPointF(c2x, c2y)), m_state.ctm.map(QPointF(x, y)));
}

void CGContext::addRect(CGRect rect)
{
    QPainterPath p;
    p.addRect(toQRectF(rect));
    m_path.addPath(m_state.ctm.map(p));
}

void CGContext::addEllipseInRect(CGRect rect)
{
    QPainterPath p;
    p.addEllipse(toQRectF(rect));
    m_path.addPath(m_state.ctm.map(p));
}

void CGContext::addArc(float x, float y, float radius, float startAngle, float endAngle, bool clockwise)
{
    constexpr double kTwoPi = 2 * M_PI;
    // The end angle is moved by full turns until the sweep has the asked direction. From 0 to pi/2
    // counterclockwise it stays pi/2; clockwise it becomes -3 pi/2. A sweep already in that
    // direction is not shortened, even beyond a full turn.
    double sweep = double(endAngle) - startAngle;
    if (!clockwise)
        while (sweep < 0)
            sweep += kTwoPi;
    else
        while (sweep > 0)
            sweep -= kTwoPi;
    const auto at = [&](double a) { return m_state.ctm.map(QPointF(x + radius * std::cos(a), y + radius * std::sin(a))); };
    // An arc added to a path in progress is joined to it by a straight line.
    if (m_path.elementCount() == 0)
        m_path.moveTo(at(startAngle));
    else
        m_path.lineTo(at(startAngle));
    // Cubic pieces of at most a quarter turn each.
    const int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
    const double step = sweep / pieces;
    // The distance of the control points from the ends of a piece, along the tangent, that makes a
    // cubic follow the circle: about 0.552 of the radius for a quarter turn. A clockwise step is
    // negative, which makes k negative and turns the control points the other way.
    const double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
    for (int i = 0; i < pieces; ++i) {
        const double a0 = startAngle + i * step, a1 = a0 + step;
        const QPointF c1(x + radius * std::cos(a0) - k * std::sin(a0), y + radius * std::sin(a0) + k * std::cos(a0));
        const QPointF c2(x + radius * std::cos(a1) + k * std::sin(a1), y + radius * std::sin(a1) - k * std::cos(a1));
        m_path.cubicTo(m_state.ctm.map(c1), m_state.ctm.map(c2), at(a1));
    }
}

void CGContext::closePath() { m_path.closeSubpath(); }

// Takes the present ctm out of the path, because the painter will apply it again. The shape thus
// stays where it was built, while line width and dashes follow the ctm in force when it is
// painted. A ctm that cannot be inverted gives an empty path, and drawPath then paints nothing.
QPainterPath CGContext::userPath() const
{
    bool invertible = false;
    const QTransform inv = m_state.ctm.inverted(&invertible);
    return invertible ? inv.map(m_path) : QPainterPath();
}

void CGContext::fillPath() { drawPath(CGPathDrawingMode::Fill); }

void CGContext::strokePath() { drawPath(CGPathDrawingMode::Stroke); }

void CGContext::drawPath(CGPathDrawingMode mode)
{
    QPainterPath path = userPath();
    // Emptied before the test below, so drawing ends the current path even when nothing is
    // painted.
    m_path = QPainterPath();
    if (path.isEmpty())
        return;
    const bool eo = mode == CGPathDrawingMode::EOFill || mode == CGPathDrawingMode::EOFillStroke;
    path.setFillRule(eo ? Qt::OddEvenFill : Qt::WindingFill);
    // The fill comes first, so that the stroke covers its edge and the inner half of the line
    // stays visible.
    if (mode != CGPathDrawingMode::Stroke)
        m_painter.fillPath(path, m_state.fill);
    if (mode == CGPathDrawingMode::Stroke || mode == CGPathDrawingMode::FillStroke || mode == CGPathDrawingMode::EOFillStroke) {
        QPen pen(m_state.stroke, m_state.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(5); // a miter at most 10 line widths long
        if (!m_state.dash.isEmpty()) {
            // Qt measures dashes in line widths; a hairline counts as 1.
            const qreal unit = m_state.lineWidth > 0 ? m_state.lineWidth : 1;
            // With a line width of 2, dashes of 6 and 4 with a phase of 2 become 3 and 2 with an
            // offset of 1.
            QVector<qreal> pattern;
            for (qreal l : m_state.dash)
                pattern.append(l / unit);
            pen.setDashPattern(pattern);
            pen.setDashOffset(m_state.dashPhase / unit);
        }
        m_painter.strokePath(path, pen);
    }
}

void CGContext::fillEllipseInRect(CGRect rect)
{
    // Like strokeRect, this replaces and then empties the current path.
    beginPath();
    addEllipseInRect(rect);
    fillPath();
}

// Images --------------------------------------------------------------------

void CGContext::drawImageFlipped(CGRect rect, const QImage &image, bool topAtMaxY)
{
    if (image.isNull())
        return;
    const QRectF r = toQRectF(rect);
    if (r.isEmpty())
        return;
    // The flip below is for this image only; m_state.ctm does not know of it, so the painter has
    // to be put back.
    m_painter.save();
    if (topAtMaxY) {
        // Qt draws an image's first row at the least y. With the origin moved to the greatest y
        // and the axis turned over, a rectangle from y = 10 to 30 gets the first row at 30 and the
        // last at 10.
        m_painter.translate(r.left(), r.bottom());
        m_painter.scale(1, -1);
        m_painter.drawImage(QRectF(0, 0, r.width(), r.height()), image);
    } else {
        m_painter.drawImage(r, image);
    }
    m_painter.restore();
}

// The top goes to the greatest user y whatever the ctm is, so in a space flipped to y-down the
// image stands on its head; drawImageInRect looks at the ctm first.
void CGContext::drawImage(CGRect rect, const QImage &image) { drawImageFlipped(rect, image, true); }

void CGContext::drawImageInRect(CGRect rect, const QImage &image)
{
    // A transform that keeps the orientation of y-up space wants the top at
    // the greatest y; one that mirrors it (a flip to y-down) at the least.
    drawImageFlipped(rect, image, m_state.ctm.determinant() >= 0);
}

} // namespace tw
