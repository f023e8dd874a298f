#include "platform/graphics/PixelMemory.h"
#include "platform/core/MemoryShort.h"

#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

namespace tw {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Below this a block would waste too much in rounding up to a whole huge page.
constexpr size_t kHugeFrom = size_t(1) << 20;

} // namespace

void PixelMemoryDeleter::operator()(uint8_t *p) const
{
    if (mapped)
        munmap(p, mapped);
    else
        std::free(p);
}

PixelMemory allocatePixelMemory(size_t bytes)
{
    bytes = std::max<size_t>(bytes, 1);
    if (bytes < kHugeFrom)
        return PixelMemory(static_cast<uint8_t *>(std::malloc(bytes)));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    auto *p = static_cast<uint8_t *>(std::aligned_alloc(kHugePage, rounded));
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE); // a hint: without huge pages it is ordinary memory
    return PixelMemory(p);
}

namespace {

PixelMemory zeroedMemory(size_t bytes, bool huge)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t small = (std::max<size_t>(bytes, 1) + page - 1) / page * page;
    // Whole huge pages, the last one only where at least half of it is
    // used; the rest in small pages.
    const size_t hugeBytes = huge ? (small + kHugePage / 2) / kHugePage * kHugePage : 0;
    const size_t rounded = std::max(small, hugeBytes);
    // A huge page must start on its boundary: map one more and trim the ends.
    const size_t mapped = huge ? rounded + kHugePage : rounded;
    void *p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return PixelMemory();
    auto *start = static_cast<uint8_t *>(p);
    if (huge) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(start);
        auto *aligned = reinterpret_cast<uint8_t *>((at + kHugePage - 1) / kHugePage * kHugePage);
        if (aligned > start)
            munmap(start, size_t(aligned - start));
        const size_t after = size_t(start + mapped - (aligned + rounded));
        if (after)
            munmap(aligned + rounded, after);
        start = aligned;
        madvise(start, hugeBytes, MADV_HUGEPAGE); // a hint: without huge pages it is ordinary memory
    } else {
        madvise(start, rounded, MADV_NOHUGEPAGE); // the process's default may be huge pages ("always")
    }
    return PixelMemory(start, PixelMemoryDeleter{rounded});
}

} // namespace

PixelMemory allocateZeroedPixelMemory(size_t bytes) { return zeroedMemory(bytes, bytes >= kHugeFrom); }

PixelMemory allocateZeroedSmallPages(size_t bytes) { return zeroedMemory(bytes, false); }

QImage allocatePicture(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype bytesPerLine = ((qsizetype(width) * depth + 31) / 32) * 4;
    if (bytesPerLine > std::numeric_limits<int>::max() / 2)
        return QImage();
    PixelMemory memory = allocatePixelMemory(size_t(bytesPerLine) * size_t(height));
    if (!memory) {
        noteMemoryShort(QStringLiteral("for a picture of %1 x %2 pixels (%3)")
                            .arg(width)
                            .arg(height)
                            .arg(megabytes(qint64(bytesPerLine) * height)));
        return QImage();
    }
    uint8_t *bytes = memory.release();
    return QImage(
        bytes, width, height, bytesPerLine, format, [](void *p) { PixelMemoryDeleter()(static_cast<uint8_t *>(p)); }, bytes);
}

bool withinImageAllocationLimit(QSize size, qint64 times)
{
    const int limitMb = QImageReader::allocationLimit();
    return limitMb <= 0 || qint64(size.width()) * size.height() * 4 <= times * (qint64(limitMb) << 20);
}

} // namespace tw
