// Feeds from outside: parse as a document-list feed, then write, copy,
// compare and parse the written form again. Also the server-error reader and
// the date parser on the same bytes.
#include "gdata/GDataDocs.h"
#include "gdata/GDataServerError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tw;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (auto feed = GDataFeedBase::feedWithXMLData(bytes, GDataClasses::GDataFeedDocList())) {
        const QByteArray written = feed->XMLDocument().XMLData();
        auto copy = feed->copyAs<GDataFeedBase>();
        if (!copy || !copy->isEqual(*feed))
            std::abort();
        (void)feed->description();
        for (const auto &entry : feed->entries()) {
            if (entry->updatedDate())
                (void)entry->updatedDate()->RFC3339String();
            (void)entry->XMLElement().XMLString();
        }
        if (!GDataFeedBase::feedWithXMLData(written, GDataClasses::GDataFeedDocList()))
            (void)written;   // a written feed may exceed the caps it was read under; no crash is the test
    }
    (void)GDataServerErrorGroup::groupWithData(bytes);
    (void)GDataDateTime::dateTimeWithRFC3339String(QString::fromUtf8(bytes.left(64))).RFC3339String();
    return 0;
}
