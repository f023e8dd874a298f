#include "platform/pdf/PDFDocument.h"

#include "platform/core/FileRead.h"
#include "platform/core/Logging.h"
#include "platform/core/Plugin.h"
#include "platform/graphics/CGContext.h"
#include "platform/pdf/PdfReader.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// The most pixels a page rendered whole may have (a picture of the page for
// transforms that cannot be rendered band by band).
const double kMaxPagePixels = 64e6;
// The resolution of a page put into a PDF context as a picture.
const double kPictureDpi = 300;

// The reader, its plug-in loaded on the first call; null (and a warning)
// when the plug-in does not load.
const pdf::Reader *reader()
{
    static const pdf::Reader *const loaded = []() -> const pdf::Reader * {
        QString why;
        const auto entry = reinterpret_cast<pdf::ReaderEntry>(
            loadPluginEntry(QStringLiteral(TW_PDF_READER_PLUGIN), pdf::kReaderEntryName, &why));
        if (entry)
            return entry();
        qCWarning(lcPlatform, "Cannot load the PDF reader: %s", qPrintable(why));
        return nullptr;
    }();
    return loaded;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::max(std::fabs(a), std::fabs(b))); }

// How the page's own space (w x h points, y up) lands on the device's pixels
// (y down) when the transform turns it by a multiple of 90 degrees clockwise
// with one scale: the turn, the dots an inch and where the rendered page's
// top left pixel lies on the device.
struct Placement {
    int turn = 0;
    double dpi = 0;
    QPointF origin;
};

bool placementFor(const QTransform &t, double w, double h, Placement *out)
{
    // Terms far below the scale are rounding left by turning (cos 90 degrees in floats).
    const double scale =
        std::max(std::max(std::fabs(t.m11()), std::fabs(t.m12())), std::max(std::fabs(t.m21()), std::fabs(t.m22())));
    const auto clean = [scale](double v) { return std::fabs(v) < 1e-6 * scale ? 0.0 : v; };
    const double a = clean(t.m11()), b = clean(t.m12()), c = clean(t.m21()), d = clean(t.m22());
    if (b == 0 && c == 0 && a > 0 && near(a, -d)) { // upright
        *out = {0, 72 * a, QPointF(t.dx(), t.dy() - a * h)};
    } else if (a == 0 && d == 0 && b > 0 && near(b, c)) { // a quarter turn clockwise
        *out = {90, 72 * b, QPointF(t.dx(), t.dy())};
    } else if (b == 0 && c == 0 && a < 0 && near(a, -d)) { // a half turn
        *out = {180, -72 * a, QPointF(t.dx() + a * w, t.dy())};
    } else if (a == 0 && d == 0 && b < 0 && near(b, c)) { // three quarter turns
        *out = {270, -72 * b, QPointF(t.dx() + c * h, t.dy() + b * w)};
    } else {
        return false;
    }
    return true;
}

// A page placed on the device's pixel grid: its placement, the part of it
// under the clip (in pixels of the page rendered whole) and where that
// part's top left lies on the device.
struct PlacedPart {
    Placement place;
    QRect part;
    QPoint origin;
    QRect onDevice() const { return part.translated(origin); }
};

// Where a page of w x h points lands on a bitmap context whose transform
// turns it by a multiple of 90 degrees with one scale; false for any other
// transform and for PDF contexts. The part is empty when nothing of the
// page lies under the clip.
bool placedPart(const CGContext &ctx, double w, double h, PlacedPart *out)
{
    if (ctx.isPDF() || !placementFor(ctx.userToDevice(), w, h, &out->place))
        return false;
    // The pixels under the clip, on the device's own grid: the page's
    // pixels start at a whole device pixel.
    const Placement &place = out->place;
    out->origin = QPoint(int(std::lround(place.origin.x())), int(std::lround(place.origin.y())));
    const QSizeF full = (place.turn % 180 ? QSizeF(h, w) : QSizeF(w, h)) * (place.dpi / 72);
    const QRect whole(0, 0, int(std::ceil(full.width())), int(std::ceil(full.height())));
    const QRectF wanted = ctx.deviceClipBounds().translated(-QPointF(out->origin)).intersected(QRectF(whole));
    out->part = wanted.isEmpty() ? QRect()
                                 : QRect(QPoint(int(std::floor(wanted.left())), int(std::floor(wanted.top()))),
                                         QPoint(int(std::ceil(wanted.right())) - 1, int(std::ceil(wanted.bottom())) - 1)) &
            whole;
    return true;
}

// The context's bitmap when a part drawn at `onDevice` goes straight into
// its pixels: the clip is a whole-pixel rectangle holding the part and the
// bitmap is 32-bit RGB; else null (the part is drawn as a picture).
QImage *straightTarget(CGContext &ctx, QRect onDevice)
{
    auto *device = dynamic_cast<QImage *>(ctx.painter().device());
    const QRectF clip = ctx.deviceClipBounds();
    const bool straight = device && ctx.clipIsRect() && clip == QRectF(clip.toRect()) && clip.toRect().contains(onDevice) &&
        (device->format() == QImage::Format_RGB32 || device->format() == QImage::Format_ARGB32_Premultiplied);
    return straight ? device : nullptr;
}

} // namespace

std::atomic<int> PDFDocument::s_renders{0};
std::atomic<int> PDFDocument::s_fileReads{0};

PDFDocument::PDFDocument(std::unique_ptr<pdf::ReaderDocument> doc) : m_doc(std::move(doc))
{
    m_locked = m_doc->isLocked();
    if (!m_locked)
        m_doc->setAntialias(true);
}

PDFDocument::~PDFDocument() = default;

std::unique_ptr<PDFDocument> PDFDocument::made(pdf::ReaderDocument *doc)
{
    return doc ? std::unique_ptr<PDFDocument>(new PDFDocument(std::unique_ptr<pdf::ReaderDocument>(doc))) : nullptr;
}

std::unique_ptr<PDFDocument> PDFDocument::open(const QString &path, const QString &ownerPassword, const QString &userPassword)
{
    const FileContents file = readRegularFile(path, kMaxFileBytes);
    ++s_fileReads;
    std::unique_ptr<PDFDocument> doc = file.ok() ? openData(file.bytes, ownerPassword, userPassword) : nullptr;
    if (doc)
        doc->m_fileStamp = file.stamp;
    return doc;
}

std::unique_ptr<PDFDocument> PDFDocument::openData(const QByteArray &data, const QString &ownerPassword,
                                                   const QString &userPassword)
{
    const pdf::Reader *r = reader();
    return r ? made(r->openData(data, ownerPassword.toUtf8(), userPassword.toUtf8())) : nullptr;
}

bool PDFDocument::unlockWithPassword(const QString &password)
{
    if (!m_locked)
        return true;
    // The same text offered as both passwords: the owner password opens with
    // every permission, the user password with the document's own.
    const QByteArray pw = password.toUtf8();
    m_doc->unlock(pw, pw);
    m_locked = m_doc->isLocked();
    if (!m_locked)
        m_doc->setAntialias(true);
    return !m_locked;
}

bool PDFDocument::allowsPrinting() const { return !m_locked && m_doc->okToPrint(); }

bool PDFDocument::allowsCopying() const { return !m_locked && m_doc->okToCopy(); }

int PDFDocument::numberOfPages() const { return m_locked ? 0 : m_doc->numPages(); }

bool PDFDocument::pageOk(int pageNumber) const { return !m_locked && pageNumber >= 1 && pageNumber <= m_doc->numPages(); }

CGRect PDFDocument::cropBox(int pageNumber) const
{
    QSizeF s; // as shown: turned pages have their sides exchanged
    int turn = 0;
    if (!pageOk(pageNumber) || !m_doc->pageInfo(pageNumber - 1, &s, &turn))
        return CGRectZero;
    if (turn % 180)
        s.transpose();
    return CGRectMake(0, 0, float(s.width()), float(s.height()));
}

int PDFDocument::rotationAngle(int pageNumber) const
{
    QSizeF s;
    int turn = 0;
    return pageOk(pageNumber) && m_doc->pageInfo(pageNumber - 1, &s, &turn) ? turn : 0;
}

QImage PDFDocument::renderPage(int pageNumber, double dpi) const
{
    QSizeF points;
    int turn = 0;
    if (!pageOk(pageNumber) || dpi <= 0 || !m_doc->pageInfo(pageNumber - 1, &points, &turn))
        return {};
    // The page size comes from the file: refuse a picture beyond the limit
    // rather than allocate whatever it asks for.
    if (points.width() * points.height() * (dpi / 72) * (dpi / 72) > kMaxPagePixels)
        return {};
    m_doc->setPaperWhite(true);
    ++s_renders;
    return m_doc->render(pageNumber - 1, dpi, -1, -1, -1, -1, 0);
}

void PDFDocument::drawPart(CGContext &ctx, int pageNumber, double dpi, int turn, Paper paper, QRect part, QPoint origin) const
{
    const bool white = paper == Paper::White;
    QPainter &p = ctx.painter();
    const QRect onDevice = part.translated(origin);
    // Straight into the device's pixels where it can; else into a picture
    // of the part, drawn through the clip.
    QImage *device = straightTarget(ctx, onDevice);
    const bool direct = device != nullptr;
    QImage target;
    if (direct) {
        target = QImage(device->bits() + onDevice.y() * device->bytesPerLine() + onDevice.x() * 4, onDevice.width(),
                        onDevice.height(), device->bytesPerLine(), device->format());
    } else {
        target = QImage(part.size(), white ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
    }
    const auto drawn = m_doc->drawPart(pageNumber - 1, dpi, turn, ctx.shouldAntialias(), white, part.topLeft(), target);
    if (drawn == pdf::ReaderDocument::Drawn::Read)
        ++s_renders;
    if (drawn == pdf::ReaderDocument::Drawn::Failed) {
        // Poppler's own rendering of the part, on white paper: the caller
        // may have left the part's pixels as they were (whitePaperPixels).
        if (direct && white)
            target.fill(Qt::white);
        ++s_renders;
        m_doc->setPaperWhite(white);
        target = m_doc->render(pageNumber - 1, dpi, part.x(), part.y(), part.width(), part.height(), turn);
    } else if (direct) {
        return;
    }
    p.save();
    p.setWorldTransform(QTransform());
    p.drawImage(onDevice.topLeft(), target);
    p.restore();
}

void PDFDocument::forgetDrawnPages() const { m_doc->forgetParts(); }

QRect PDFDocument::whitePaperPixels(CGContext &ctx, int pageNumber) const
{
    const CGRect box = cropBox(pageNumber);
    PlacedPart placed;
    if (box.size.width <= 0 || box.size.height <= 0 || !placedPart(ctx, box.size.width, box.size.height, &placed) ||
        placed.part.isEmpty() || !straightTarget(ctx, placed.onDevice()))
        return QRect();
    return placed.onDevice();
}

void PDFDocument::drawPage(CGContext &ctx, int pageNumber, Paper paper) const
{
    QSizeF shown;
    int own = 0;
    if (!pageOk(pageNumber) || !m_doc->pageInfo(pageNumber - 1, &shown, &own))
        return;
    const CGRect box = cropBox(pageNumber);
    const double w = box.size.width, h = box.size.height;
    if (w <= 0 || h <= 0)
        return;
    m_doc->setAntialias(ctx.shouldAntialias());

    PlacedPart placed;
    if (placedPart(ctx, w, h, &placed)) {
        // Poppler adds the page's own rotation to the one asked for.
        if (!placed.part.isEmpty())
            drawPart(ctx, pageNumber, placed.place.dpi, placed.place.turn - own, paper, placed.part, placed.origin);
        return;
    }
    // Any other transform: the page as a picture, drawn through the transform.
    m_doc->setPaperWhite(paper == Paper::White);
    double dpi = ctx.isPDF() ? kPictureDpi : 72 * std::sqrt(std::fabs(ctx.userToDevice().determinant()));
    dpi = std::min(dpi, 72 * std::sqrt(kMaxPagePixels / (w * h)));
    ++s_renders;
    const QImage img = m_doc->render(pageNumber - 1, dpi, -1, -1, -1, -1, -own);
    ctx.drawImage(CGRectMake(0, 0, float(w), float(h)), img);
}

} // namespace tw
