#include "render/PaperArea.h"

#include "platform/core/PropertyList.h"
#include "platform/core/Values.h"

namespace tw {

QVariantMap infoResource()
{
    const std::optional<QVariant> root = readPropertyListFile(QStringLiteral(":/Info.xml"));
    return root ? root->toMap() : QVariantMap();
}

PaperArea paperAreaForCode(unsigned paperCode)
{
    const QVariantList list = listForKey(infoResource(), QStringLiteral("PaperAreaList"));
    if (list.isEmpty())
        return {};
    const QVariantMap entry = list.value(paperCode < unsigned(list.size()) ? int(paperCode) : 0).toMap();
    return {intForKey(entry, QStringLiteral("PageRight")), intForKey(entry, QStringLiteral("PageBottom")),
            floatForKey(entry, QStringLiteral("PaperWidth")), floatForKey(entry, QStringLiteral("PaperHeight"))};
}

} // namespace tw
