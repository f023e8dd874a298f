// Feeds from outside: the bytes parsed as a document-list feed, then written,
// copied, compared with the copy and parsed again from what was written; the
// server-error reader, the key=value reply reader and the date parser read
// the same bytes.
#include "FuzzSupport.h"
#include "gdata/GDataDocs.h"
#include "gdata/GDataServerError.h"
#include "gdata/GDataUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tw;
    const QByteArray bytes = fuzz::bytes(data, size);
    if (auto feed = GDataFeedBase::feedWithXMLData(bytes, GDataClasses::GDataFeedDocList())) {
        const QByteArray written = feed->XMLDocument().XMLData();
        const auto copy = feed->copyAs<GDataFeedBase>();
        fuzz::check(copy && copy->isEqual(*feed));
        (void)feed->description();
        for (const auto &entry : feed->entries()) {
            if (const auto updated = entry->updatedDate())
                (void)updated->RFC3339String();
            (void)entry->XMLElement().XMLString();
        }
        // What was written may exceed the caps it was read under; reading it must not crash.
        (void)GDataFeedBase::feedWithXMLData(written, GDataClasses::GDataFeedDocList());
    }
    (void)GDataServerErrorGroup::groupWithData(bytes);
    (void)GDataUtilities::dictionaryWithResponseData(bytes);
    (void)GDataDateTime::dateTimeWithRFC3339String(QString::fromUtf8(bytes.left(64))).RFC3339String();
    return 0;
}
