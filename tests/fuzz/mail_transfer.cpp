// Quoted-printable, base64 and modified UTF-7: decoding in pieces (the
// attachment path) gives the same bytes as decoding the whole.
#include "FuzzSupport.h"
#include "mail/IMAPUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype piece = data[0] % 17 + 1;
    const QByteArray input = tw::fuzz::bytes(data + 1, size - 1);
    tw::QuotedPrintableStream qp;
    tw::Base64Stream b64;
    QByteArray qpOut, b64Out;
    for (qsizetype i = 0; i < input.size(); i += piece) {
        qpOut += qp.feed(input.mid(i, piece));
        b64Out += b64.feed(input.mid(i, piece));
    }
    tw::fuzz::check(qpOut + qp.finish() == tw::IMAPUtils::decodeQuotedPrintableBytes(input));
    tw::fuzz::check(b64Out + b64.finish() == tw::IMAPUtils::decodeBase64(input));
    tw::IMAPUtils::decodeModifiedUTF7(QString::fromUtf8(input));
    return 0;
}
