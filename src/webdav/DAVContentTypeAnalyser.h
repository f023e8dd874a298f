#pragma once
// The icon of a file by its name's extension: the name of an image
// resource ("web_pdf.png"); the screens load it.
#include <QString>

namespace tw {

class DAVContentTypeAnalyser {
public:
    // contentType is not looked at: servers label files too loosely.
    static QString fileImage(const QString &contentType, const QString &fileName);
    static bool isExtensionImage(const QString &lowerCaseExtension);
};

} // namespace tw
