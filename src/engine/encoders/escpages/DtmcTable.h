#pragma once
// The colour-matching table (DTMC) of a host-based page printer, read with
// every offset and count checked against the table's size before use.
//
// Layout (little-endian; offsets from the table's first byte): "DTMC" at 0,
// the version at 8, the index record's offset at 16. Index record: byte 1
// media, byte 4 halftones, byte 6 intents, bytes 8-11 the offset of the
// grid-block offsets, 12-15 of the tone-set offsets. Grid-block offset
// entry h + (i + intents x m) x halftones; tone-set entry h + halftones x m.
// A grid block is 19,672 bytes: N (9 or 17) in its first byte, then the C,
// M, Y, K arrays of N^3 bytes from byte 20 (red slowest, blue fastest). A
// tone set is four 256-byte curves, C, M, Y, K.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tw::escpages {

constexpr size_t kGridBlockBytes = 19672;
constexpr size_t kGridHeadBytes = 20;
constexpr size_t kToneSetBytes = 4 * 256;

class DtmcTable {
public:
    // An empty table reads as version 0 with no sub-tables.
    explicit DtmcTable(std::span<const uint8_t> bytes);

    // Whether the head, the index record and both offset tables lie inside
    // the table and the magic is "DTMC".
    bool valid() const { return m_valid; }
    uint32_t version() const { return m_version; }
    int media() const { return m_media; }
    int halftones() const { return m_halftones; }
    int intents() const { return m_intents; }

    // The grid block of media m, intent i and halftone h, null when an index
    // or the block lies outside the table or its N is neither 9 nor 17.
    const uint8_t *gridBlock(int m, int i, int h) const;
    // The tone set of media m and halftone h, null when outside the table.
    const uint8_t *toneSet(int m, int h) const;

private:
    uint32_t offsetAt(size_t tableOffset, size_t entry) const;
    const uint8_t *span(uint32_t offset, size_t length) const;

    std::span<const uint8_t> m_bytes;
    bool m_valid = false;
    uint32_t m_version = 0;
    int m_media = 0, m_halftones = 0, m_intents = 0;
    uint32_t m_gridOffsets = 0, m_toneOffsets = 0;
};

// The table our generator wrote at build time from its formula (gen_dtmc.py).
std::span<const uint8_t> generatedDtmcTable();

} // namespace tw::escpages
