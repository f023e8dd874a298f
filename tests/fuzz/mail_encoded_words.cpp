// Header values with RFC 2047 encoded words and RFC 2231 parameter values;
// text that holds no "=?" comes back unchanged.
#include "FuzzSupport.h"
#include "mail/IMAPUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(tw::fuzz::bytes(data, size));
    const QString decoded = tw::IMAPUtils::decodeHeaderString(text);
    if (!text.contains(QStringLiteral("=?")))
        tw::fuzz::check(decoded == text);
    tw::IMAPUtils::decodeRFC2231Value(text);
    return 0;
}
