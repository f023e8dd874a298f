// A FETCH response with BODYSTRUCTURE: every part record the structure
// yields names a part and a file name for each attachment.
#include "FuzzSupport.h"
#include "mail/IMAPMessageStructure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto s = tw::IMAPMessageStructure::fromResponse(tw::fuzz::bytes(data, size), 1);
    if (!s)
        return 0;
    tw::fuzz::check(s->attachmentsList().size() <= tw::IMAPMessageStructure::kMaxParts);
    for (const QVariantMap &a : s->attachmentsList())
        tw::fuzz::check(!a.value(tw::IMAPStructureFileNameKey).toString().isEmpty() &&
                        !a.value(tw::IMAPStructurePartSpecifierKey).toString().isEmpty());
    return 0;
}
