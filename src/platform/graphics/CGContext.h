#pragma once
// A 2-D drawing context with the phone platform's conventions: user space
// has its origin at the bottom left of the device and y pointing up; a
// current transform (CTM) maps user space to that y-up device space, one
// unit a device pixel for bitmaps and one point for PDF pages. The graphics
// state (CTM, colours, line width, dashes, clip, anti-aliasing) is saved and
// restored as a stack. Drawing goes through a QPainter, so a context may be
// used on any thread (QImage and QPdfWriter only).
#include "platform/graphics/Geometry.h"
#include "platform/graphics/PixelAccess.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

class QPdfWriter;

namespace tw {

// Bitmaps report 72 dots an inch (2835 dots a metre, which Qt rounds to 72),
// as PDF pages do, so that a font of n points is n device units high on both.
inline constexpr int kDotsPerMeter72 = 2835;

enum class CGPathDrawingMode { Fill, EOFill, Stroke, FillStroke, EOFillStroke };
enum class CGInterpolationQuality { Default, None, Low, Medium, High };

class CGContext {
public:
    // A context over a caller's buffer of height rows of bytesPerRow bytes;
    // memory row 0 is the top row of the device, user y = 0 its bottom edge.
    // The buffer is not cleared. Null when the arguments do not describe a
    // usable bitmap.
    static std::unique_ptr<CGContext> createBitmap(uint8_t *data, int width, int height, int bytesPerRow, PixelFormat format);
    // A context over an RGB32 buffer whose pixels are read as grey once drawn
    // (greyFromRgb32): Qt draws 32-bit RGB much faster than 8-bit grey, and
    // the grey read back is the grey an 8-bit bitmap would hold. For that,
    // the one drawing that Qt turns grey by another formula, a solid colour
    // filling a rectangle without anti-aliasing, is given the grey that Qt
    // would have stored for it.
    static std::unique_ptr<CGContext> createGreyBitmap(uint8_t *rgb32, int width, int height, int bytesPerRow);

    // A PDF file being written, one page at a time; every page has the media
    // box's size in points (its origin is ignored). Drawing happens between
    // beginPage() and endPage(); close() (or destruction) finishes the file.
    // Null when the file cannot be written.
    static std::unique_ptr<CGContext> createPDF(const QString &path, CGRect mediaBox);
    void beginPage();
    void endPage();
    void close();
    bool isPDF() const { return m_pdf != nullptr; }

    ~CGContext();
    CGContext(const CGContext &) = delete;
    CGContext &operator=(const CGContext &) = delete;

    // Device size in device units (pixels, or points for a PDF page).
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The bitmap's pixels (null for a PDF context).
    const uint8_t *data() const { return m_data; }
    int bytesPerRow() const { return m_bytesPerRow; }
    // Whether the pixels drawn are read as grey (an 8-bit grey bitmap, or one
    // made by createGreyBitmap).
    bool drawsGrey() const { return m_format == PixelFormat::Gray8 || m_greyFromRgb; }
    PixelAccess pixels() const { return PixelAccess(m_data, m_width, m_height, m_bytesPerRow, m_format); }

    // Graphics state.
    void saveGState();
    void restoreGState();

    void translateCTM(float tx, float ty);
    void scaleCTM(float sx, float sy);
    void rotateCTM(float angle); // radians, counter-clockwise in y-up space
    void concatCTM(CGAffineTransform t);
    CGAffineTransform getCTM() const { return fromQTransform(m_state.ctm); }

    void setFillColor(float red, float green, float blue, float alpha);
    void setFillColor(float grey, float alpha);
    void setFillColor(const QColor &c);
    void setStrokeColor(float red, float green, float blue, float alpha);
    void setStrokeColor(float grey, float alpha);
    void setStrokeColor(const QColor &c);
    QColor fillColor() const { return m_state.fill; }

    void setLineWidth(float width);
    // Dash lengths in user units, starting phase into the pattern; no
    // lengths makes lines solid again.
    void setLineDash(float phase, const std::vector<float> &lengths);
    void setShouldAntialias(bool on);
    bool shouldAntialias() const { return m_state.antialias; }
    void setInterpolationQuality(CGInterpolationQuality q);

    // Narrows the clip to the rectangle (in user space).
    void clipToRect(CGRect rect);
    // Narrows the clip to the current path (non-zero winding) and consumes the path.
    void clip();
    // The clip's bounds in user space.
    CGRect getClipBoundingBox() const;
    // The clip's bounds in device pixels of the QPainter's y-down space
    // (origin top left), already cut to the device.
    QRectF deviceClipBounds() const { return m_state.deviceClip; }
    // Whether the clip is no more than a device rectangle (its bounds).
    bool clipIsRect() const { return m_state.rectClip; }

    // Rectangles.
    void fillRect(CGRect rect);
    void strokeRect(CGRect rect);

    // Paths: points are taken through the CTM when they are added, as the
    // phone platform does. Filling or stroking consumes the path.
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void addCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void addRect(CGRect rect);
    void addEllipseInRect(CGRect rect);
    // An arc about (x, y) from startAngle to endAngle (radians, from +x
    // toward +y of user space), with increasing angles unless clockwise;
    // joined to the current point by a line.
    void addArc(float x, float y, float radius, float startAngle, float endAngle, bool clockwise);
    void closePath();
    bool isPathEmpty() const { return m_path.isEmpty(); }
    void fillPath();
    void strokePath();
    void drawPath(CGPathDrawingMode mode);
    void fillEllipseInRect(CGRect rect);

    // The picture stretched over the rectangle with its top row at the
    // rectangle's greatest y: upright in y-up user space, upside down after
    // a flip to y-down (the phone platform's image drawing).
    void drawImage(CGRect rect, const QImage &image);
    // The picture upright whatever the transform's y direction: never
    // mirrored, its top row toward the rectangle's top on the device
    // (greatest y in y-up space, least y after a flip to y-down).
    void drawImageInRect(CGRect rect, const QImage &image);

    // Does nothing; bitmaps are written as drawing happens.
    void flush() {}

    // For the text and PDF layers: the painter with the current transform,
    // colours and anti-aliasing applied (user space), and the transform from
    // user space to the painter's device space.
    QPainter &painter() { return m_painter; }
    QTransform userToDevice() const { return m_state.ctm * m_base; }
    // Drawing that needs the pixels' own device space temporarily runs with
    // this transform; call applyTransform() to go back to user space.
    void applyTransform();

private:
    CGContext();
    void applyHints();
    QPainterPath userPath() const;
    void drawImageFlipped(CGRect rect, const QImage &image, bool topAtMaxY);
    QColor rectFillColor() const;
    void writeExactMediaBox();

    struct GState {
        QTransform ctm;
        QColor fill = Qt::black;
        QColor stroke = Qt::black;
        qreal lineWidth = 1;
        QVector<qreal> dash;
        qreal dashPhase = 0;
        bool antialias = true;
        CGInterpolationQuality interpolation = CGInterpolationQuality::Default;
        QRectF deviceClip;
        bool rectClip = true; // no clip, or one device rectangle
    };

    std::unique_ptr<QPdfWriter> m_pdf;
    CGSize m_mediaBox = CGSizeZero; // a PDF page's exact size in points
    QString m_pdfPath;
    bool m_pageOpen = false;
    bool m_pagesBegun = false;
    QImage m_image;
    uint8_t *m_data = nullptr;
    int m_width = 0, m_height = 0, m_bytesPerRow = 0;
    PixelFormat m_format = PixelFormat::RGB32;
    bool m_greyFromRgb = false;
    QPainter m_painter;
    QTransform m_base; // y-up device space -> painter device space
    GState m_state;
    std::vector<GState> m_stack;
    QPainterPath m_path; // in y-up device space
};

} // namespace tw
