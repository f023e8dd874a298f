/*
 * Turns bytes into Base64 text broken into lines, either in a caller's buffer or in a new
 * QByteArray, with one size calculation shared by both forms so that the encoding loop needs no
 * bounds checks.
 */
#include "dropbox/DBBase64.h"

namespace tw {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kGroupsPerLine = 18; // 72 characters
constexpr size_t kLineBytes = 74; // 72 characters, CR, LF

} // namespace

size_t dbBase64EncodedLength(size_t inputLength)
{
    const size_t groups = (inputLength + 2) / 3;
    // 54 bytes make 18 groups, one full line of 74. 55 bytes make 19 groups: 1 * 4 + 1 * 74 = 78.
    // A last line that is not full gets no CR LF.
    return (groups % kGroupsPerLine) * 4 + (groups / kGroupsPerLine) * kLineBytes;
}

bool dbBase64Encode(const unsigned char *input, size_t inputLength, char *output, size_t *outputLength)
{
    const size_t needed = dbBase64EncodedLength(inputLength);
    if (*outputLength < needed)
        return false;
    *outputLength = needed;
    char *out = output;
    size_t groupInLine = 0;
    for (size_t i = 0; i < inputLength; i += 3) {
        const size_t left = inputLength - i;
        const unsigned b0 = input[i];
        // Bytes past the end count as 0, but the padding tests below use left, since a real byte
        // may be 0 too.
        const unsigned b1 = left > 1 ? input[i + 1] : 0;
        const unsigned b2 = left > 2 ? input[i + 2] : 0;
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        *out++ = left > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
        *out++ = left > 2 ? kAlphabet[b2 & 0x3F] : '=';
        if (++groupInLine == kGroupsPerLine) {
            *out++ = '\r';
            *out++ = '\n';
            groupInLine = 0;
        }
    }
    return true;
}

QByteArray dbBase64Encode(const QByteArray &input)
{
    QByteArray out(qsizetype(dbBase64EncodedLength(size_t(input.size()))), Qt::Uninitialized);
    size_t length = size_t(out.size());
    dbBase64Encode(reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size()), out.data(), &length);
    return out;
}

} // namespace tw
