/*
 * Gives a new object its kind category and reads or writes a few properties through storage keyed
 * by extension class.
 */
#include "gdata/GDataAtomBase.h"

#include "gdata/GDataConfig.h"

namespace tw {

using C = GDataClasses;

void GDataAtomBase::init()
{
    GDataObject::init();
    // An empty standardKind adds no category; otherwise the category is added after the base class
    // has initialised.
    if (!gdataClass().standardKind.isEmpty())
        addCategory(GDataCategory::categoryWithScheme(gdataconfig::kindScheme(), gdataClass().standardKind));
}

void GDataAtomBase::setUpdatedDate(const std::optional<GDataDateTime> &date)
{
    setObjectForExtensionClass(GDataValueConstruct::valueWithDateTime(C::GDataAtomUpdatedDate(), date),
                               C::GDataAtomUpdatedDate());
}

std::shared_ptr<GDataAtomPubControl> GDataAtomBase::atomPubControl() const
{
    return objectForExtensionClass<GDataAtomPubControl>(C::GDataAtomPubControl());
}

void GDataAtomBase::setAtomPubControl(const std::shared_ptr<GDataAtomPubControl> &control)
{
    setObjectForExtensionClass(control, C::GDataAtomPubControl());
}

std::shared_ptr<GDataLink> GDataAtomBase::gdataLink(const char *fragment) const
{
    // The two parts are simply joined, so the fragment must bring its own "#".
    return linkWithRelAttributeValue(gdataconfig::gdataNamespace() + QLatin1String(fragment));
}

} // namespace tw
