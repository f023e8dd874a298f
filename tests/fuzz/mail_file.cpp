// A whole mail as an .eml file holds it: header, MIME parts, transfer
// encodings, charsets and attachment names.
#include "FuzzSupport.h"
#include "mail/MailFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tw::MailFileLimits limits;
    limits.maxParts = 200;
    QString error;
    const std::optional<tw::MailFile> mail = tw::readMailFile(tw::fuzz::bytes(data, size), &error, limits);
    tw::fuzz::check(mail.has_value() == error.isEmpty());
    if (mail) {
        tw::fuzz::check(mail->attachments.size() <= 200);
        for (const tw::MailAttachment &a : mail->attachments) {
            const QString name = tw::safeAttachmentName(a.fileName);
            tw::fuzz::check(!name.contains(u'/') && name != u"." && name != u"..");
        }
    }
    return 0;
}
