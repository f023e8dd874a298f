// Replies of IPP printers: the HTTP reply read in pieces (the first byte
// sets their size), the IPP attributes of its body and the page sizes of a
// PPD body; the raw bytes also go to both readers directly.
#include "FuzzSupport.h"

#include "engine/encoders/pdf/HttpReply.h"
#include "engine/encoders/pdf/PrinterPDF.h"

#include <algorithm>
#include <cstring>

namespace {

void readBody(const QByteArray &body)
{
    if (const auto attributes = tw::PrinterPDF::parseAttr(body)) {
        for (const QVariant &value : *attributes)
            tw::fuzz::check(!value.toByteArray().isEmpty() && value.toByteArray().size() <= body.size());
    }
    const QVariantList papers = tw::PrinterPDF::paperSizeListOfPpd(body);
    tw::fuzz::check(papers.size() >= 2 && papers.size() <= 13);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0]) * 64 + 1;
    const QByteArray input = tw::fuzz::bytes(data + 1, size - 1);
    qsizetype at = 0;
    tw::HttpReplyReader reader(
        [&](char *buffer, size_t capacity, int) -> long {
            const size_t n = std::min({piece, capacity, size_t(input.size() - at)});
            memcpy(buffer, input.constData() + at, n);
            at += qsizetype(n);
            return long(n);
        },
        std::chrono::seconds(60));
    const tw::HttpReadResult reply = reader.read(tw::PrinterPDF::PpdCapacity);
    tw::fuzz::check(reply.body.size() <= tw::PrinterPDF::PpdCapacity);
    readBody(reply.body);
    readBody(input);
    return 0;
}
