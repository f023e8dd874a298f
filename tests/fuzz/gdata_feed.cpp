// Feeds from outside: the bytes parsed as a document-list feed, then written
// (whole and each entry alone) as well-formed XML, copied, compared with the
// copy and parsed again from what was written; the
// server-error reader, the key=value reply reader and the date parser read
// the same bytes.
#include "FuzzSupport.h"
#include "gdata/GDataConfig.h"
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
        // What is written is well-formed XML, whole or one entry alone (an
        // update), unless it grew past the size cap it was read under.
        const auto readable = [](const QByteArray &xml) {
            return xml.size() > qsizetype(gdataconfig::maxDocumentBytes) || !GDataXMLDocument::fromData(xml).isNull();
        };
        for (const auto &entry : feed->entries()) {
            if (const auto updated = entry->updatedDate())
                (void)updated->RFC3339String();
            fuzz::check(readable(entry->XMLDocument().XMLData()));
        }
        fuzz::check(readable(written));
        (void)GDataFeedBase::feedWithXMLData(written, GDataClasses::GDataFeedDocList());
    }
    (void)GDataServerErrorGroup::groupWithData(bytes);
    (void)GDataUtilities::dictionaryWithResponseData(bytes);
    (void)GDataDateTime::dateTimeWithRFC3339String(QString::fromUtf8(bytes.left(64))).RFC3339String();
    return 0;
}
