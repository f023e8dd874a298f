#include "render/PaperArea.h"

#include "platform/core/PropertyList.h"
#include "platform/core/Values.h"

#include <QFile>

namespace tw {

namespace {

const QString kInfoPath = QStringLiteral(":/Info.xml");

// The "PaperAreaList" of Info.xml, read from its key to the end of the file
// inside a dictionary of its own: a job reads only this list, and parsing
// the formats before it took a third of a photo job's start-up. Should the
// key stand anywhere but in the top dictionary, that text does not read as
// a property list and the whole file is read instead.
QVariantList paperAreaList()
{
    const QString key = QStringLiteral("PaperAreaList");
    QFile file(kInfoPath);
    const QByteArray xml = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const qsizetype at = xml.indexOf("<key>" + key.toLatin1() + "</key>");
    if (at >= 0) {
        const std::optional<QVariant> rest = readPropertyList("<plist version=\"1.0\"><dict>" + xml.mid(at));
        if (rest)
            return listForKey(rest->toMap(), key);
    }
    return listForKey(infoResource(), key);
}

} // namespace

QVariantMap infoResource()
{
    const std::optional<QVariant> root = readPropertyListFile(kInfoPath);
    return root ? root->toMap() : QVariantMap();
}

PaperArea paperAreaForCode(unsigned paperCode)
{
    const QVariantList list = paperAreaList();
    if (list.isEmpty())
        return {};
    const QVariantMap entry = list.value(paperCode < unsigned(list.size()) ? int(paperCode) : 0).toMap();
    return {intForKey(entry, QStringLiteral("PageRight")), intForKey(entry, QStringLiteral("PageBottom")),
            floatForKey(entry, QStringLiteral("PaperWidth")), floatForKey(entry, QStringLiteral("PaperHeight"))};
}

} // namespace tw
