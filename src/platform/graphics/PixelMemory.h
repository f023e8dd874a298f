#pragma once
// Memory for large pixel buffers: decoded pictures and the band bitmaps and
// buffers an encoder keeps. Blocks of a megabyte and more are laid out in
// 2 MB pages on 2 MB boundaries and asked of the kernel as transparent huge
// pages (in its "madvise" mode), so that the first touch costs one fault
// every 2 MB instead of one every 4 KB: on a virtual machine a fault costs
// tens of microseconds, and a fresh 48 MB picture took a third of a second
// in faults alone. Smaller blocks come from malloc.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tw {

struct PixelMemoryDeleter {
    size_t mapped = 0; // bytes mapped straight from the kernel; 0: from malloc
    void operator()(uint8_t *p) const;
};
using PixelMemory = std::unique_ptr<uint8_t[], PixelMemoryDeleter>;

// Uninitialised memory of `bytes` (at least 1); null when it is not there.
PixelMemory allocatePixelMemory(size_t bytes);

// Memory of `bytes` (at least 1) that reads as zeros, mapped straight from
// the kernel, which zeroes each page on its first touch: a caller that knows
// the memory fresh need not clear it. A large block is laid out in huge
// pages, its last part in small pages where it would use less than half of
// one: on a virtual machine a small page's first touch costs more than
// zeroing a huge one, and a huge page mostly unused holds memory for
// nothing. Null when the memory is not there.
PixelMemory allocateZeroedPixelMemory(size_t bytes);
// The same in small pages only: for a buffer sized for the worst case, of
// which a job mostly touches a part (a huge page holds all of itself once
// touched).
PixelMemory allocateZeroedSmallPages(size_t bytes);

// A picture of the format over such memory, freed with the picture; a null
// image when the memory is not there.
QImage allocatePicture(int width, int height, QImage::Format format);

// Whether `times` pictures of the size at 32 bits a pixel stay within Qt's
// image allocation limit (QImageReader::allocationLimit; 0: no limit), the
// bound every decoder here keeps to.
bool withinImageAllocationLimit(QSize size, qint64 times = 1);

} // namespace tw
