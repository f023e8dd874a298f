#pragma once
// What the browser makes of an address typed in its field. The scheme is
// read at the start of the text only: "http://" stays as it is, "http:/"
// and "http:" lose what they have and get "http://", any other
// "scheme://" stays, and text with no scheme gets "http://" in front.
// Characters a URL may not hold (blanks too) are percent-escaped as UTF-8.
// Text that makes no URL with a host (or a file path) answers an empty URL,
// as blank text does.
#include <QString>
#include <QUrl>

namespace tw {

// The URL for the typed text; an empty URL when there is none.
QUrl urlFromTypedAddress(const QString &typed);

// The address as a person reads it: percent escapes replaced (UTF-8).
QString readableAddress(const QString &address);

} // namespace tw
