/*
 * Looks up a paper code's measures in the bundled property list. Each lookup reads the resource
 * again, first by the short way through paperAreaListFrom and, if that gives none, by parsing the
 * whole file.
 */
#include "render/PaperArea.h"

#include "platform/core/PropertyList.h"
#include "platform/core/Values.h"

#include <QFile>

namespace tw {

namespace {

const QString kInfoPath = QStringLiteral(":/Info.xml");

const QString kPaperAreaKey = QStringLiteral("PaperAreaList");

// The paper areas of Info.xml: its list alone when that reads, else the whole file's.
QVariantList paperAreaList()
{
    QFile file(kInfoPath);
    // A file that does not open yields no bytes, hence no key, and so leads to the full read. A
    // list that reads but is empty does not.
    const std::optional<QVariantList> list = paperAreaListFrom(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    return list ? *list : listForKey(infoResource(), kPaperAreaKey);
}

} // namespace

std::optional<QVariantList> paperAreaListFrom(const QByteArray &infoXml)
{
    const qsizetype at = infoXml.indexOf("<key>" + kPaperAreaKey.toLatin1() + "</key>");
    if (at < 0)
        return std::nullopt;
    // The text from the key on still has the file's own closing tags, so only the opening ones are
    // put in front.
    const std::optional<QVariant> rest = readPropertyList("<plist version=\"1.0\"><dict>" + infoXml.mid(at));
    if (!rest)
        return std::nullopt;
    return listForKey(rest->toMap(), kPaperAreaKey);
}

QVariantMap infoResource()
{
    const std::optional<QVariant> root = readPropertyListFile(kInfoPath);
    return root ? root->toMap() : QVariantMap();
}

PaperArea paperAreaForCode(unsigned paperCode)
{
    // Without a list all four measures are zero.
    const QVariantList list = paperAreaList();
    if (list.isEmpty())
        return {};
    const QVariantMap entry = list.value(paperCode < unsigned(list.size()) ? int(paperCode) : 0).toMap();
    return {intForKey(entry, QStringLiteral("PageRight")), intForKey(entry, QStringLiteral("PageBottom")),
            floatForKey(entry, QStringLiteral("PaperWidth")), floatForKey(entry, QStringLiteral("PaperHeight"))};
}

} // namespace tw
