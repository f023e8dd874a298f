#pragma once
// The plane coder of the host-based page printers: one byte a pixel, coded
// row by row with the shared predictive band coder (its state-4 literal
// prefix 6 bits wide, its state fresh for every plane), each row's coded
// length big-endian in a row table of 2 bytes a row and each row padded with
// zeros to a multiple of 8 bytes. The fallback for the last plane packs bit 0
// of every byte, one bit a pixel.
//
// The reversed twins read the plane from its bottom row up and each row
// from right to left (a back side printed turned).
#include <cstddef>
#include <cstdint>

namespace tw::escpages {

// The state-4 literal prefix of the planes.
constexpr int kPlaneLiteralPrefixBits = 6;

// Refusals and giving up, both negative.
constexpr long kPlaneRefused =
    -2; // odd width, capacity below width x rows, bits outside 1..8, limit above 1,000, table too small
constexpr long kPlaneGaveUp = -1; // the output would pass capacity - (14 width + 14) / 8

// Codes `rows` rows of `width` bytes into `dest` (capacity bytes) and their
// lengths into `table` (tableSize bytes, 2 a row). `bits` and `limit` are
// range-checked only. Answers the bytes written or a negative value.
long compressPlane(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table, size_t tableSize,
                   int bits, int limit);
long compressPlaneReversed(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table,
                           size_t tableSize, int bits, int limit);

// Packs bit 0 of each byte, most significant bit first, each row padded to
// a multiple of 8 bytes, its length width / 8 big-endian in `table`. Width
// must be a multiple of 8 and the capacity at least rows x (width / 8
// rounded up to 8). Answers the bytes written or -1.
long packPlane(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table, size_t tableSize);
long packPlaneReversed(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table, size_t tableSize);

} // namespace tw::escpages
