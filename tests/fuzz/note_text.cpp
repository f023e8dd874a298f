// Memo files from outside (a note imported or handed to printjob): the text
// decoder that reads a byte-order mark (UTF-8, UTF-16 either way, UTF-32),
// UTF-16 without one, UTF-8, else Latin-1. Whatever the bytes, a text comes
// out, and the text written as a note reads back the same (unless it begins
// with NUL).
#include "FuzzSupport.h"
#include "stores/TWFileManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = tw::fuzz::bytes(data, size);
    const QString text = tw::decodeNote(bytes);
    tw::fuzz::check(!text.isNull() || bytes.isEmpty());
    // A text that begins with NUL is written as FF FE 00 00, the mark of
    // UTF-32: the one note the format cannot tell apart.
    if (!text.startsWith(QChar(0)))
        tw::fuzz::check(tw::decodeNote(tw::encodeNote(text)) == text);
    return 0;
}
