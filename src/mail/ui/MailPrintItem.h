#pragma once
// The header block the print dialog prints for a message, from the
// message's header record (null for none).
#include "mail/IMAPMessageHeader.h"
#include "render/MailHeader.h"

namespace tw {

MailHeaderPtr printedMailHeader(const IMAPMessageHeaderPtr &header);

} // namespace tw
