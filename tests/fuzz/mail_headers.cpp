// A message's header bytes as a header page brings them: fields, addresses
// and the date.
#include "FuzzSupport.h"
#include "mail/IMAPMessageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tw::IMAPMessageHeader h = tw::IMAPMessageHeader::fromHeaderBytes(tw::fuzz::bytes(data, size));
    for (const QStringList *list : {&h.from(), &h.to(), &h.cc(), &h.bcc()})
        for (const QString &address : *list)
            tw::fuzz::check(!address.isEmpty());
    tw::fuzz::check(!h.date().isValid() || h.date().timeSpec() == Qt::UTC);
    return 0;
}
