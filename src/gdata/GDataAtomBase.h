/*
 * Puts typed accessors over the generic storage inherited from GDataObject. Each property is
 * reached through a class descriptor from GDataClasses, which acts as its key: single children,
 * repeated children and attributes go through separate families of inherited calls. The link
 * shortcuts build on links(), searching the current list for a relation. Getter and setter of a
 * property must use the same descriptor, or a value written by one is not found by the other.
 */
#pragma once
// What Atom entries and feeds share: identity, title, dates, the three GData
// attributes, links, persons and categories, and the kind category that a
// new object of a registered kind carries.
#include "gdata/GDataElements.h"

namespace tw {

// Declares no fields of its own, so a new property needs only a descriptor and accessors here, not
// extra state to keep in step.
class GDataAtomBase : public GDataObject {
public:
    using GDataObject::GDataObject;
    using PersonList = QList<std::shared_ptr<GDataPerson>>;

    QString identifier() const { return valueStringOf(*this, GDataClasses::GDataAtomID()); }
    void setIdentifier(const QString &identifier) { setValueStringOf(*this, GDataClasses::GDataAtomID(), identifier); }
    QString resourceID() const { return valueStringOf(*this, GDataClasses::GDataResourceID()); }
    void setResourceID(const QString &id) { setValueStringOf(*this, GDataClasses::GDataResourceID(), id); }
    std::optional<GDataDateTime> updatedDate() const { return dateTimeValueOf(*this, GDataClasses::GDataAtomUpdatedDate()); }
    void setUpdatedDate(const std::optional<GDataDateTime> &date);
    std::shared_ptr<GDataTextConstruct> title() const { return textOf(GDataClasses::GDataAtomTitle()); }
    void setTitle(const std::shared_ptr<GDataTextConstruct> &title)
    {
        setObjectForExtensionClass(title, GDataClasses::GDataAtomTitle());
    }
    // Builds the text construct from a plain string, where setTitle() takes one already made; both
    // store under the same descriptor, so title() reads either.
    void setTitleWithString(const QString &title) { setTextOf(GDataClasses::GDataAtomTitle(), title); }
    std::shared_ptr<GDataAtomPubControl> atomPubControl() const;
    void setAtomPubControl(const std::shared_ptr<GDataAtomPubControl> &control);
    // Handed out as a plain GDataObjectPtr, unlike the typed getters around it; a caller that
    // needs a more specific type has to cast.
    GDataObjectPtr batchOperation() const { return objectForExtensionClass(GDataClasses::GDataBatchOperation()); }
    void setBatchOperation(const GDataObjectPtr &op) { setObjectForExtensionClass(op, GDataClasses::GDataBatchOperation()); }

    // This and the two pairs below are attributes, held as strings through the attribute calls,
    // not as child objects.
    QString ETag() const { return attributeValueForExtensionClass(GDataClasses::GDataETagAttribute()); }
    void setETag(const QString &tag) { setAttributeValueForExtensionClass(tag, GDataClasses::GDataETagAttribute()); }
    QString fieldSelection() const { return attributeValueForExtensionClass(GDataClasses::GDataFieldsAttribute()); }
    void setFieldSelection(const QString &f) { setAttributeValueForExtensionClass(f, GDataClasses::GDataFieldsAttribute()); }
    QString kind() const { return attributeValueForExtensionClass(GDataClasses::GDataKindAttribute()); }
    void setKind(const QString &kind) { setAttributeValueForExtensionClass(kind, GDataClasses::GDataKindAttribute()); }

    // The list comes back by value: appending to it does not add a link to this object, which
    // takes addLink() or setLinks().
    GDataLink::List links() const { return objectsForExtensionClass<GDataLink>(GDataClasses::GDataLink()); }
    void setLinks(const GDataLink::List &links) { setListOf(GDataClasses::GDataLink(), links); }
    void addLink(const std::shared_ptr<GDataLink> &link) { addObjectForExtensionClass(link, GDataClasses::GDataLink()); }
    void removeLink(const GDataLink &link) { removeObjectForExtensionClass(link, GDataClasses::GDataLink()); }
    // Authors and contributors share the C++ type GDataPerson, so only the descriptor tells them
    // apart; a mixed-up descriptor would still compile.
    PersonList authors() const { return objectsForExtensionClass<GDataPerson>(GDataClasses::GDataAtomAuthor()); }
    void setAuthors(const PersonList &authors) { setListOf(GDataClasses::GDataAtomAuthor(), authors); }
    void addAuthor(const std::shared_ptr<GDataPerson> &a) { addObjectForExtensionClass(a, GDataClasses::GDataAtomAuthor()); }
    PersonList contributors() const { return objectsForExtensionClass<GDataPerson>(GDataClasses::GDataAtomContributor()); }
    void setContributors(const PersonList &people) { setListOf(GDataClasses::GDataAtomContributor(), people); }
    void addContributor(const std::shared_ptr<GDataPerson> &c)
    {
        addObjectForExtensionClass(c, GDataClasses::GDataAtomContributor());
    }
    // The kind category added by init() sits in this same list, beside those added by callers.
    GDataCategory::List categories() const { return objectsForExtensionClass<GDataCategory>(GDataClasses::GDataCategory()); }
    void setCategories(const GDataCategory::List &categories) { setListOf(GDataClasses::GDataCategory(), categories); }
    void addCategory(const std::shared_ptr<GDataCategory> &c) { addObjectForExtensionClass(c, GDataClasses::GDataCategory()); }
    void removeCategory(const GDataCategory &c) { removeObjectForExtensionClass(c, GDataClasses::GDataCategory()); }

    // The first link of the relation (and type; null: any).
    std::shared_ptr<GDataLink> linkWithRelAttributeValue(const QString &rel, const QString &type = QString()) const
    {
        // Reads links() afresh on each call and caches nothing, so a lookup follows earlier
        // additions and removals.
        return GDataLink::linkWithRel(rel, type, links());
    }
    // GData relations are the GData namespace URI and a fragment ("#post").
    std::shared_ptr<GDataLink> gdataLink(const char *fragment) const;
    std::shared_ptr<GDataLink> feedLink() const { return gdataLink("#feed"); }
    std::shared_ptr<GDataLink> postLink() const { return gdataLink("#post"); }
    // Unlike "#feed" and "#post", these three relations are bare words and are matched without the
    // GData namespace in front.
    std::shared_ptr<GDataLink> alternateLink() const { return linkWithRelAttributeValue(QStringLiteral("alternate")); }
    std::shared_ptr<GDataLink> relatedLink() const { return linkWithRelAttributeValue(QStringLiteral("related")); }
    std::shared_ptr<GDataLink> selfLink() const { return linkWithRelAttributeValue(QStringLiteral("self")); }

protected:
    // A subclass that overrides this must call it, or its objects start without the kind category.
    void init() override; // adds the kind category of a registered kind
    std::shared_ptr<GDataTextConstruct> textOf(const GDataClass &cls) const
    {
        return objectForExtensionClass<GDataTextConstruct>(cls);
    }
    // The descriptor serves twice, as the class of the new construct and as its storage key. For
    // example, setTitleWithString("Notes") makes a GDataAtomTitle construct holding "Notes" and
    // files it where textOf() looks for the title.
    void setTextOf(const GDataClass &cls, const QString &text)
    {
        setObjectForExtensionClass(GDataTextConstruct::textConstructWithString(cls, text), cls);
    }
    template <class T> void setListOf(const GDataClass &cls, const QList<std::shared_ptr<T>> &list)
    {
        // A QList of derived pointers does not convert to a list of base pointers, so a new list
        // is built element by element. The pointers are copied, not the objects, which stay shared
        // with the caller's list. T is deduced from the argument and is not checked against cls.
        setObjectsForExtensionClass(GDataObjectList(list.begin(), list.end()), cls);
    }
};

} // namespace tw
