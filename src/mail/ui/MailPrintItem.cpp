/*
 * Copies four fields of a message header into a newly allocated print record; Cc is not carried
 * over.
 */
#include "mail/ui/MailPrintItem.h"

namespace tw {

MailHeaderPtr printedMailHeader(const IMAPMessageHeaderPtr &header)
{
    if (!header)
        return nullptr;
    auto printed = std::make_shared<MailHeader>();
    printed->from = header->from();
    printed->subject = header->subject();
    printed->date = header->date();
    printed->to = header->to();
    return printed;
}

} // namespace tw
