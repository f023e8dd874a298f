// JSON replies of the document feed provider (token and user-information
// replies) read by SBJSON: a value read is written and read back equal; a
// failure always yields one error.
#include "FuzzSupport.h"
#include "gdata/SBJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(tw::fuzz::bytes(data, size));
    tw::SBJSON json;
    tw::Error error;
    const std::optional<tw::JsonValue> value = json.fragmentWithString(text, &error);
    if (!value) {
        tw::fuzz::check(error.code != 0);
        return 0;
    }
    json.setHumanReadable(size % 2 == 0);
    const std::optional<QString> written = json.stringWithFragment(*value);
    tw::fuzz::check(written.has_value());
    const std::optional<tw::JsonValue> reread = json.fragmentWithString(*written);
    tw::fuzz::check(reread && *reread == *value);
    return 0;
}
