// Memory mapped fresh for pixel buffers: it reads as zeros over every byte
// asked for, takes writes there, and a large block in huge pages starts on
// a huge page's boundary.
#include "platform/graphics/PixelMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace tw;

namespace {

TEST(PixelMemory, ZeroedMemoryReadsAsZerosAndTakesWritesOverItsWholeSize)
{
    constexpr size_t kHuge = size_t(2) << 20;
    for (size_t bytes : {size_t(1), size_t(4095), size_t(4097), (size_t(1) << 20) - 1, size_t(1) << 20, kHuge + kHuge / 4,
                         kHuge + 3 * kHuge / 4, 3 * kHuge + 5}) {
        {
            SCOPED_TRACE(testing::Message() << bytes << " bytes");
            // Several at once, so that a block trimmed wrong would overlap
            // the next; the last in small pages only.
            PixelMemory blocks[3] = {allocateZeroedPixelMemory(bytes), allocateZeroedPixelMemory(bytes),
                                     allocateZeroedSmallPages(bytes)};
            for (int i = 0; i < 3; ++i) {
                uint8_t *p = blocks[i].get();
                ASSERT_NE(p, nullptr);
                EXPECT_TRUE(std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; }));
                std::memset(p, 0xA0 + i, bytes);
                if (bytes >= (size_t(1) << 20) && i < 2) {
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHuge, 0u);
                }
            }
            for (int i = 0; i < 3; ++i) {
                const uint8_t *p = blocks[i].get();
                EXPECT_TRUE(std::all_of(p, p + bytes, [i](uint8_t b) { return b == 0xA0 + i; }));
            }
        }
    }
}

} // namespace
