#pragma once
// The calls into Poppler that PDFDocument makes, behind an interface that a
// plug-in of its own implements (PdfReaderPlugin.cpp, the module
// tw_pdf_reader). PDFDocument loads the plug-in when it first opens a
// document, so that a program which may read PDF loads Poppler only when it
// does. The plug-in uses Qt and Poppler alone, none of our libraries.
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSizeF>
#include <QString>

namespace tw::pdf {

// One document, as Poppler holds it; one thread at a time. Pages are
// numbered from 0 here.
class ReaderDocument {
public:
    virtual ~ReaderDocument() = default;

    virtual bool isLocked() const = 0;
    virtual void unlock(const QByteArray &ownerPassword, const QByteArray &userPassword) = 0;
    virtual bool okToPrint() const = 0;
    virtual bool okToCopy() const = 0;
    virtual int numPages() const = 0;
    // Whether the page exists; its size in points as shown (the sides of a
    // turned page exchanged) and its own turn in degrees clockwise.
    virtual bool pageInfo(int index, QSizeF *size, int *turnDegrees) const = 0;

    virtual void setAntialias(bool on) = 0; // shapes and text
    // A white page under the drawing, or no page at all (transparent).
    virtual void setPaperWhite(bool white) = 0;
    // The page rendered at dpi, turned by turnDegrees more than its own
    // turn, the part (x, y, width, height in pixels; -1 for the whole page)
    // only; a null image when the page does not exist.
    virtual QImage render(int index, double dpi, int x, int y, int width, int height, int turnDegrees) = 0;

    enum class Drawn { Failed, FromReading, Read };
    // Draws a part of the page, as it shows rendered at dpi turned by
    // turnDegrees more than its own turn, onto `target` (RGB32 or
    // ARGB32_Premultiplied over the caller's pixels, the part's size, its
    // top left at `at` of the page rendered whole): with white paper under
    // the page, replacing what the pixels held, else over them. The page's
    // content is read once and kept for the parts after (the two pages drawn
    // last): Read when it was read for this part.
    virtual Drawn drawPart(int index, double dpi, int turnDegrees, bool antialias, bool whitePaper, QPoint at,
                           QImage &target) = 0;
    // Lets go of the kept readings of pages that drawPart made.
    virtual void forgetParts() = 0;
};

class Reader {
public:
    // Null when the data is not a readable PDF; a document that needs a
    // password opens locked. The document keeps the data (shared, not
    // copied) and reads nothing else.
    virtual ReaderDocument *openData(const QByteArray &data, const QByteArray &ownerPassword,
                                     const QByteArray &userPassword) const = 0;

protected:
    ~Reader() = default;
};

// The plug-in's one entry point: its reader, which lives as long as the process.
using ReaderEntry = const Reader *(*)();
inline constexpr const char *kReaderEntryName = "twPdfReader";

} // namespace tw::pdf
