#pragma once
// JPEG pictures decoded by libjpeg-turbo straight into the drawing format
// (RGB32), once, at one of its DCT scales (1/8 to 8/8 of the stored size)
// that still covers the size the picture is drawn at. Baseline and
// progressive files in YCbCr, RGB or grey; anything else (CMYK, an
// arithmetic-coded file the library refuses) is left to Qt's reader.
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tw::jpeg {

struct Header {
    QSize stored; // as the file stores the pixels
    int exifOrientation = 1; // the EXIF orientation tag, 1 to 8 (1 without one)
    bool decodable = false; // a colour space decode() takes
};

// Whether the bytes begin as a JPEG file.
bool isJpeg(const uint8_t *data, size_t size);

// The header of JPEG bytes; none when they do not read as JPEG.
std::optional<Header> readHeader(const uint8_t *data, size_t size);

// Which of the scales that cover the size asked for a decode takes.
enum class ScaleChoice {
    // The smallest: the least memory for the picture.
    SmallestPicture,
    // The one decoded with the least work: the whole picture when it is at
    // most 1.7 times the size asked for in each side, else the smallest. For
    // rows decoded into a small buffer that moves down the picture, where
    // the picture's memory does not grow with it.
    FastestDecode,
};

// The stored size a decode would give: by default the smallest scale whose
// sides are both at least atLeast's (the stored size when atLeast is empty
// or larger).
QSize scaledSize(QSize stored, QSize atLeast, ScaleChoice choice = ScaleChoice::SmallestPicture);

// Told how far a decode has got: the picture being decoded (allocated at
// its decoded size before its first row) and how many of its top rows hold
// their pixels. Rows below may be read only once they are told; the picture
// must not be written to.
using RowsDecoded = std::function<void(const QImage &picture, int rows)>;

// The stored pixels at scaledSize(stored, atLeast, choice); a null image when the
// bytes do not decode whole (a file cut short, or one whose data ends before
// its picture does), their colour space is not one it takes, or the
// picture would be larger than Qt's image allocation limit. rowsDecoded,
// when given, is told as the rows come (first with none); a decode that
// fails after that still answers a null image.
QImage decode(const uint8_t *data, size_t size, QSize atLeast, const RowsDecoded &rowsDecoded = {},
              ScaleChoice choice = ScaleChoice::SmallestPicture);

// Where decodeInto writes the picture's RGB32 rows: told the decoded size
// before the first row, then asked for the memory of each batch of rows
// (top first; a batch is written only after it is asked for) and told how
// many top rows hold their pixels after each batch.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual bool begin(QSize size) = 0; // false: the decode stops, failed
    // False: the decode stops, failed, writing nothing more.
    virtual bool rows(int first, int count, uint8_t **memory) = 0;
    virtual void rowsDone(int rows) = 0;
};

// decode()'s pixels into the sink; false when decode() would answer a
// null image.
bool decodeInto(const uint8_t *data, size_t size, QSize atLeast, RowSink &sink,
                ScaleChoice choice = ScaleChoice::SmallestPicture);

} // namespace tw::jpeg
