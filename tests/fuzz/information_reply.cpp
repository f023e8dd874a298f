// The information server's replies: a version body read as an unsigned
// number, and an archive body checked for MHTML before it is kept; the
// manual's body checked for a PDF. A version never exceeds 2^32 - 1 and a
// body that has no header block is never an archive.
#include "FuzzSupport.h"
#include "shell/ManualCache.h"
#include "shell/QPArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = tw::fuzz::bytes(data, size);
    (void)tw::archiveVersionOfBody(body);
    const bool archive = tw::isMHTML(body);
    tw::fuzz::check(!archive || body.contains("\n\n") || body.contains("\r\n\r\n"));
    (void)tw::isPDFBody(body);
    return 0;
}
