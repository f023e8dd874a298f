// vCard files as the contacts store imports them: cards, properties,
// parameters, folding, quoted-printable and base64 values; and the memo
// markup that a note's text may hold.
#include "FuzzSupport.h"
#include "platform/contacts/VCard.h"
#include "render/MemoLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = tw::fuzz::bytes(data, size);
    const tw::VCardReadResult r = tw::readVCards(bytes);
    for (const tw::VCardCard &card : r.cards)
        tw::fuzz::check(card.text.size() <= bytes.size() * 2 + 2 * 4096);
    const tw::MemoAnalysis memo = tw::CreateAnalysisStringData(QString::fromUtf8(bytes));
    tw::fuzz::check(memo.hasParagraphs || memo.plain == QString::fromUtf8(bytes));
    return 0;
}
