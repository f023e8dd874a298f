#pragma once
// Base64 (RFC 4648 alphabet, "=" padding) in lines of 72 characters, each
// full line followed by CR LF. Used for HMAC-SHA1 signatures.
#include <QByteArray>
#include <cstddef>

namespace tw {

// The output size for an input of inputLength bytes.
size_t dbBase64EncodedLength(size_t inputLength);

// Encodes into output. *outputLength holds the buffer's size on entry and the
// written size on success; a buffer too small fails without writing.
// No terminator is written.
bool dbBase64Encode(const unsigned char *input, size_t inputLength, char *output, size_t *outputLength);

QByteArray dbBase64Encode(const QByteArray &input);

} // namespace tw
