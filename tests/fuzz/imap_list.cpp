// LIST and SELECT replies: one line a response; every mailbox's depth stays
// below the number of its path components.
#include "FuzzSupport.h"
#include "mail/IMAPMailbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<QByteArray> responses;
    for (const QByteArray &line : tw::fuzz::bytes(data, size).split('\n'))
        responses << line + '\n';
    QList<QVariantMap> list = tw::IMAPMailboxUtils::parseListResponse(responses);
    tw::IMAPMailboxUtils::reconstructMailboxList(list);
    for (const QVariantMap &d : list) {
        const tw::IMAPMailbox m(d);
        tw::fuzz::check(m.depth() < qMax(1, int(d.value(tw::IMAPMailboxPathComponentsKey).toStringList().size())));
    }
    tw::IMAPSelectInfo info(responses);
    tw::fuzz::check(info.mailCount() >= 0);
    return 0;
}
