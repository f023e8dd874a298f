#pragma once
// A PDF document read with Poppler, through the reader plug-in (PdfReader.h)
// that the first document opened loads. Whether the document is locked is known
// before anything else: a locked document answers every other question with
// nothing (no pages, no permissions) without asking Poppler, until a user or
// owner password unlocks it.
//
// Pages are numbered from 1. A page's own space is its crop box (Poppler
// takes the media box where a page has none) before the page's rotation,
// with its origin at the box's lower left corner, y up, one unit a point.
#include "platform/graphics/Geometry.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace tw {

namespace pdf {
class ReaderDocument;
}

class CGContext;

class PDFDocument {
public:
    // Null when the file or data is not a readable PDF. A document that needs
    // a password opens locked. Passwords given are tried as they are: an
    // owner password that matches grants every permission even where the
    // document opens without one; else the user password opens it with the
    // document's own permissions.
    static std::unique_ptr<PDFDocument> open(const QString &path, const QString &ownerPassword = {},
                                             const QString &userPassword = {});
    static std::unique_ptr<PDFDocument> openData(const QByteArray &data, const QString &ownerPassword = {},
                                                 const QString &userPassword = {});
    ~PDFDocument();

    bool isLocked() const { return m_locked; }
    // Tries the password as the user and as the owner password; answers
    // whether the document is now unlocked. An unlocked document stays so.
    bool unlockWithPassword(const QString &password);

    // Permissions (NO while locked). The owner password grants everything.
    bool allowsPrinting() const;
    bool allowsCopying() const;

    int numberOfPages() const;   // 0 while locked
    // The page's box in its own space: (0, 0, width, height); zero for a
    // page that does not exist.
    CGRect cropBox(int pageNumber) const;
    // The page's rotation in degrees clockwise: 0, 90, 180 or 270.
    int rotationAngle(int pageNumber) const;

    // Draws the page's own space under the context's transform, over what is
    // there (the page has no background of its own). On a bitmap context
    // whose transform turns the page by a multiple of 90 degrees with equal
    // scales, the page is rendered at the context's resolution on the
    // device's own pixel grid and what lies under the clip is copied from
    // that rendering, so a page drawn band by band matches the page drawn
    // whole. The rendering is kept for the next bands: a page is rendered
    // once however many bands ask for it (a page beyond kRenderPixels in
    // parts of that size). Other transforms and PDF contexts get the page as
    // a picture. Like Poppler's documents, one thread at a time.
    void drawPage(CGContext &ctx, int pageNumber) const;

    // The page (rotation applied) rendered at the resolution, on white; a null
    // image when it would exceed the pixel limit of a whole-page picture.
    QImage renderPage(int pageNumber, double dpi) const;

    // How many times Poppler has rendered a page or a part of one, for every
    // document of the process (tests and benchmarks read the difference).
    static int renderCount() { return s_renders; }
    // The most pixels drawPage keeps rendered: A4 and Letter at 600 dpi whole.
    static constexpr double kRenderPixels = 36e6;

private:
    explicit PDFDocument(std::unique_ptr<pdf::ReaderDocument> doc);
    static std::unique_ptr<PDFDocument> made(pdf::ReaderDocument *doc);
    bool pageOk(int pageNumber) const;

    // A part of a page rendered at a placement, kept for the bands after.
    struct Rendering {
        int page = 0;
        double dpi = 0;
        int rotation = 0;   // Poppler's, in degrees
        bool antialias = false;
        QRect part;         // of the whole page's pixels at that placement
        QImage image;
    };
    // A kept rendering that holds the region, rendering it (and what the
    // pixel limit allows beyond it, in the direction bands go) when none does.
    const Rendering &rendering(int pageNumber, double dpi, int rotation, bool antialias, QRect region,
                               QSize whole) const;

    std::unique_ptr<pdf::ReaderDocument> m_doc;
    bool m_locked = true;
    mutable std::vector<Rendering> m_renderings;   // the most recent last
    static std::atomic<int> s_renders;
};

} // namespace tw
