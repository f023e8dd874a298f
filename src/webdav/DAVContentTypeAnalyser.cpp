/*
 * Picks an icon resource name from the text after a file name's last dot, lower-cased: image
 * extensions share one icon, the others go through a table, and what matches neither gets
 * "web_none.png".
 */
#include "webdav/DAVContentTypeAnalyser.h"

#include <QStringList>

namespace tw {

bool DAVContentTypeAnalyser::isExtensionImage(const QString &extension)
{
    static const QStringList images{"jpg", "jpeg", "png", "gif", "bmp", "tif"};
    return images.contains(extension);
}

QString DAVContentTypeAnalyser::fileImage(const QString &, const QString &fileName)
{
    static const QList<QPair<QStringList, QString>> table{
        {{"doc"}, "web_doc.png"},          {{"key"}, "web_key.png"},     {{"numbers"}, "web_numbers.png"},
        {{"html", "htm"}, "web_page.png"}, {{"pages"}, "web_pages.png"}, {{"pdf"}, "web_pdf.png"},
        {{"ppt"}, "web_ppt.png"},          {{"rtf"}, "web_rtf.png"},     {{"txt", "text"}, "web_txt.png"},
        {{"xls", "xlsx"}, "web_xls.png"},  {{"zip"}, "web_zip.png"},
    };
    const int dot = fileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    // A name ending in a dot has an empty extension. A slash means the dot sat in an earlier path
    // part: "v1.0/readme" would otherwise have the extension "0/readme".
    if (extension.isEmpty() || extension.contains(u'/'))
        return QStringLiteral("web_none.png");
    if (isExtensionImage(extension))
        return QStringLiteral("web_image.png");
    for (const auto &[extensions, image] : table)
        if (extensions.contains(extension))
            return image;
    return QStringLiteral("web_none.png");
}

} // namespace tw
