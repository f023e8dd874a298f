#pragma once
// What a URL handed to the application asks for, and what the clipboard
// holds. A URL reaches us from the command line, from the desktop's scheme
// handler ("okarun:", "okaruns:") or from the file manager. The product's
// schemes become web addresses; anything that does not end as an http or
// https address or a local file is refused, so a web page cannot make the
// application open other schemes.
#include <QString>
#include <QUrl>

namespace tw {

struct LaunchTarget {
    enum class Kind {
        None, // nothing to do (no resource specifier)
        Clipboard, // print the clipboard
        Web, // an http or https address
        File, // a local file
        Refused, // a scheme we do not open
    };
    Kind kind = Kind::None;
    QString url; // the address or file URL to open; the text itself when refused
};

// Normalises the text of a URL: "okarun://host/p" → "http://host/p",
// "okaruns://host" → "https://host", "okarun://http//host" → "http://host",
// "okarun:clipboard" and any "<scheme>://clipboard" → Clipboard.
LaunchTarget launchTargetForURL(const QString &urlText);

// The web address built from a resource specifier with the default prefix
// ("http:" or "https:") when it does not carry a scheme of its own.
QString webAddressFromSpecifier(const QString &specifier, const QString &defaultPrefix);

// The extension of the URL's path in lower case ("http://h/a.JPG?x=1" → "jpg").
QString launchExtension(const QString &url);
// Whether the launch URL names a picture the photo picker takes.
bool isLaunchImage(const QString &url);
// The unescaped last component of the URL's path, for a screen title.
QString launchTitle(const QString &url);

// What the Clipboard entry does with the clipboard's content.
enum class ClipboardContent {
    Web, // text starting with http:// or https:// → the browser
    Memo, // other text and no picture → the print dialog in memo mode
    Images, // pictures → the photo picker
    Empty, // neither → "Clipboard is empty!"
};
ClipboardContent classifyClipboard(bool hasImage, const QString &text);
// The clipboard's web address with percent escapes added where needed
// (an address already escaped is kept as it is).
QString escapedClipboardAddress(const QString &text);

} // namespace tw
