/*
 * Reads the head and index record once, when constructed, and then answers lookups with pointers
 * into the caller's bytes, which must therefore outlive the object. A lookup checks its indices
 * against the stored counts, reads the sub-table's offset and checks that the whole block fits; a
 * failed check gives null.
 */
#include "engine/encoders/escpages/DtmcTable.h"

namespace tw::escpages {

namespace {

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr size_t kIndexBytes = 16;

} // namespace

DtmcTable::DtmcTable(std::span<const uint8_t> bytes) : m_bytes(bytes)
{
    if (bytes.size() < 20 || le32(bytes.data()) != le32(reinterpret_cast<const uint8_t *>("DTMC")))
        return;
    const uint8_t *index = span(le32(bytes.data() + 16), kIndexBytes);
    if (!index)
        return;
    m_media = index[1];
    m_halftones = index[4];
    m_intents = index[6];
    m_gridOffsets = le32(index + 8);
    m_toneOffsets = le32(index + 12);
    const size_t grids = size_t(m_media) * size_t(m_intents) * size_t(m_halftones);
    const size_t tones = size_t(m_media) * size_t(m_halftones);
    // Both offset arrays are checked whole here, which is what lets offsetAt read an entry without
    // a check of its own.
    if (!span(m_gridOffsets, 4 * grids) || !span(m_toneOffsets, 4 * tones)) {
        m_media = m_halftones = m_intents = 0;
        return;
    }
    m_version = le32(bytes.data() + 8);
    m_valid = true;
}

const uint8_t *DtmcTable::span(uint32_t offset, size_t length) const
{
    // Subtracting after the first test avoids the wrap that offset + length could have.
    if (offset > m_bytes.size() || length > m_bytes.size() - offset)
        return nullptr;
    return m_bytes.data() + offset;
}

uint32_t DtmcTable::offsetAt(size_t tableOffset, size_t entry) const { return le32(m_bytes.data() + tableOffset + 4 * entry); }

const uint8_t *DtmcTable::gridBlock(int m, int i, int h) const
{
    if (!m_valid || m < 0 || m >= m_media || i < 0 || i >= m_intents || h < 0 || h >= m_halftones)
        return nullptr;
    // With 2 halftones and 3 intents, media 1, intent 2 and halftone 1 give 1 + (2 + 3 x 1) x 2 =
    // entry 11.
    const size_t entry = size_t(h) + (size_t(i) + size_t(m_intents) * size_t(m)) * size_t(m_halftones);
    const uint8_t *block = span(offsetAt(m_gridOffsets, entry), kGridBlockBytes);
    if (!block || (block[0] != 9 && block[0] != 17))
        return nullptr;
    return block;
}

const uint8_t *DtmcTable::toneSet(int m, int h) const
{
    if (!m_valid || m < 0 || m >= m_media || h < 0 || h >= m_halftones)
        return nullptr;
    return span(offsetAt(m_toneOffsets, size_t(h) + size_t(m_halftones) * size_t(m)), kToneSetBytes);
}

} // namespace tw::escpages
