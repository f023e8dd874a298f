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
#include "platform/core/FileRead.h"
#include "platform/graphics/Geometry.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace tw {

namespace pdf {
class ReaderDocument;
}

class CGContext;

class PDFDocument {
public:
    // The largest document file read.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 30;

    // Null when the file or data is not a readable PDF. A file is read into
    // memory when opened, and only a regular file (platform/core/FileRead.h):
    // another program rewriting it meanwhile changes nothing of the document
    // and cannot end this one. Poppler reads the bytes where they are: the
    // document holds one copy of them. A document that needs a password opens
    // locked. Passwords given are tried as they are (UTF-8): an
    // owner password that matches grants every permission even where the
    // document opens without one; else the user password opens it with the
    // document's own permissions.
    static std::unique_ptr<PDFDocument> open(const QString &path, const QString &ownerPassword = {},
                                             const QString &userPassword = {});
    static std::unique_ptr<PDFDocument> openData(const QByteArray &data, const QString &ownerPassword = {},
                                                 const QString &userPassword = {});
    ~PDFDocument();

    // The file as open read it; none for a document opened from data.
    const std::optional<FileStamp> &fileStamp() const { return m_fileStamp; }

    bool isLocked() const { return m_locked; }
    // Tries the password as the user and as the owner password; answers
    // whether the document is now unlocked. An unlocked document stays so.
    bool unlockWithPassword(const QString &password);

    // Permissions (NO while locked). The owner password grants everything.
    bool allowsPrinting() const;
    bool allowsCopying() const;

    int numberOfPages() const; // 0 while locked
    // The page's box in its own space: (0, 0, width, height); zero for a
    // page that does not exist.
    CGRect cropBox(int pageNumber) const;
    // The page's rotation in degrees clockwise: 0, 90, 180 or 270.
    int rotationAngle(int pageNumber) const;

    // Where a page is drawn: over what is there (the page has no background
    // of its own), or on white paper, its box painted white first, for a
    // caller that knows it lies on white anyway (print sheets), which lets a
    // bitmap take the page's pixels straight, unblended.
    enum class Paper { None, White };
    // Draws the page's own space under the context's transform. On a bitmap
    // context whose transform turns the page by a multiple of 90 degrees
    // with equal scales, the page is drawn at the context's resolution on
    // the device's own pixel grid, only what lies under the clip: the page's
    // content is read once into a recording that the next parts replay (the
    // two pages drawn last are kept), so a page drawn band by band costs one
    // reading of its content, no picture of the whole page, and the same
    // pixels as the page drawn whole. Other transforms and PDF contexts get
    // the page as a picture. Like Poppler's documents, one thread at a time.
    void drawPage(CGContext &ctx, int pageNumber, Paper paper = Paper::None) const;
    // The device pixels that drawPage(ctx, pageNumber, Paper::White) writes
    // whole, whatever they held: the part of the page under the clip where
    // it goes straight into the bitmap's pixels; empty where the page is
    // drawn any other way. A caller that paints the sheet white first may
    // leave them out.
    QRect whitePaperPixels(CGContext &ctx, int pageNumber) const;
    // Lets go of what drawPage keeps of the pages it drew (a printed page's
    // recording, its pictures with it); the next drawing reads the page again.
    void forgetDrawnPages() const;

    // The page (rotation applied) rendered at the resolution, on white; a null
    // image when it would exceed the pixel limit of a whole-page picture.
    QImage renderPage(int pageNumber, double dpi) const;

    // How many times Poppler has read a page's content (to render it or a
    // part of it, or to record it for drawing), for every document of the
    // process (tests and benchmarks read the difference).
    static int renderCount() { return s_renders; }
    // How many times open has read a file, for every document of the process.
    static int fileReadCount() { return s_fileReads; }

private:
    explicit PDFDocument(std::unique_ptr<pdf::ReaderDocument> doc);
    static std::unique_ptr<PDFDocument> made(pdf::ReaderDocument *doc);
    bool pageOk(int pageNumber) const;

    // The part (in pixels of the page rendered whole at dpi, turned by turn
    // beyond its own turn) drawn onto the context's device at `origin`.
    void drawPart(CGContext &ctx, int pageNumber, double dpi, int turn, Paper paper, QRect part, QPoint origin) const;

    std::unique_ptr<pdf::ReaderDocument> m_doc;
    std::optional<FileStamp> m_fileStamp;
    bool m_locked = true;
    static std::atomic<int> s_renders;
    static std::atomic<int> s_fileReads;
};

} // namespace tw
