// Dropbox replies: bytes read as JSON (the body and the X-Dropbox-Metadata
// header), as metadata records and as a query string. What reads must write
// and read back to the same value; a failure always leaves an error trace.
#include "FuzzSupport.h"
#include "platform/json/DBJson.h"
#include "dropbox/DBMetadata.h"
#include "dropbox/DropboxCategories.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = tw::fuzz::bytes(data, size);
    tw::DBJsonParser parser;
    const std::optional<tw::JsonValue> value = parser.fragmentWithUtf8(bytes);
    if (value) {
        if (value->isObject())
            (void)tw::DBMetadata(value->toObject());
        tw::DBJsonWriter writer;
        const std::optional<QByteArray> written = writer.utf8WithFragment(*value);
        tw::fuzz::check(written.has_value());
        const std::optional<tw::JsonValue> reread = parser.fragmentWithUtf8(*written);
        tw::fuzz::check(reread && *reread == *value);
    } else {
        tw::fuzz::check(!parser.errorTrace().empty());
    }
    (void)tw::dictionaryWithQueryString(QString::fromUtf8(bytes));
    return 0;
}
