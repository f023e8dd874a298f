// IMAP replies as a server sends them: the reader cuts responses and their
// literals (bounded), the parser makes values of each, and the FETCH items
// the engine reads are looked up.
#include "FuzzSupport.h"
#include "mail/IMAPResponse.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = tw::fuzz::bytes(data, size);
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    tw::IMAPReader reader(&buffer, 0);
    QByteArray response;
    while (reader.readResponse(response) == tw::IMAPReader::Status::Ok) {
        const auto values = tw::IMAPParser::parse(response);
        if (!values)
            continue;
        for (const char *item : {"UID", "BODY[HEADER]", "BODYSTRUCTURE", "BODY[1]"})
            if (const tw::IMAPValue *v = tw::IMAPParser::fetchItem(*values, item))
                tw::fuzz::check(v->isText() || v->isList() || v->isNil());
    }
    return 0;
}
