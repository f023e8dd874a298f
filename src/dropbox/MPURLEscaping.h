#pragma once
// Percent-escaping of the Dropbox client, in UTF-8 with upper-case hex.
// Two sets: OAuth parameter escaping keeps only RFC 3986's unreserved
// characters (letters, digits, "-", ".", "_", "~"); service paths keep
// letters, digits, "-", "_", "." and the "/" separators.
#include <QString>

namespace tw {

QString stringByAddingURIPercentEscapes(const QString &text);
QString escapeDropboxPath(const QString &path);

// Decodes %XX sequences as UTF-8 ("+" stays "+"). A broken escape or bytes
// that are not UTF-8 give a null string.
QString percentUnescape(const QString &text);

// Four dot-separated components of digits only, each at most 254.
bool isIPAddress(const QString &text);

} // namespace tw
