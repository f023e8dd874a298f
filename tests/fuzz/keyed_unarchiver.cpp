// Keyed archives: every key read back as each kind of value.
#include "FuzzSupport.h"
#include "platform/core/KeyedArchiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<tw::KeyedUnarchiver> coder = tw::KeyedUnarchiver::fromData(tw::fuzz::bytes(data, size));
    // Input that yields no unarchiver is a normal outcome, not a failure.
    if (!coder)
        return 0;
    // The stored type is never consulted, so a key also meets decoders that don't match its value;
    // no result is checked.
    for (auto it = coder->values().begin(); it != coder->values().end(); ++it) {
        const QString &key = it.key();
        (void)coder->decodeBool(key);
        (void)coder->decodeInt(key);
        (void)coder->decodeInt64(key);
        (void)coder->decodeDouble(key);
        (void)coder->decodeObject(key).toString();
    }
    return 0;
}
