// Reads arbitrary bytes as a JSON reply, as metadata and as a query string;
// what reads must write and read back to the same value.
#include "dropbox/DBJson.h"
#include "dropbox/DBMetadata.h"
#include "dropbox/DropboxCategories.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    tw::DBJsonParser parser;
    const std::optional<tw::JsonValue> value = parser.fragmentWithUtf8(bytes);
    if (value) {
        if (value->isObject())
            (void)tw::DBMetadata(value->toObject());
        tw::DBJsonWriter writer;
        const std::optional<QByteArray> written = writer.utf8WithFragment(*value);
        if (!written)
            std::abort();
        const std::optional<tw::JsonValue> reread = parser.fragmentWithUtf8(*written);
        if (!reread || !(*reread == *value))
            std::abort();
    } else if (parser.errorTrace().empty()) {
        std::abort();
    }
    (void)tw::dictionaryWithQueryString(QString::fromUtf8(bytes));
    return 0;
}
