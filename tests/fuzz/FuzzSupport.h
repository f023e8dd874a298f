#pragma once
// What every fuzz target shares: the input as Qt bytes and the check of a
// property. Targets that read images or fonts add FuzzSupportGui.h.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tw::fuzz {

// The input without a copy; valid during one call of the target.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A property the target checks on every input; a violation is a finding.
inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace tw::fuzz
