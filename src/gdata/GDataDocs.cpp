/*
 * Gives documents, account metadata, revisions, change feeds and access rules typed accessors over
 * the generic element store that the base classes keep. A getter names a registered element class,
 * and the helpers from the elements code find the child of that class and convert its text; the
 * setter wraps its value in a new element and puts it back under the same class. Labels such as
 * "starred" live in the entry's categories, a revision's user lives in its authors, and related
 * resources are found by a link's rel, built from a namespace plus a fragment. The two entry
 * factories also attach the XML namespaces that their elements use.
 */
#include "gdata/GDataDocs.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataUtilities.h"

namespace tw {

using C = GDataClasses;

QString GDataDocConstants::coreProtocolVersionForServiceVersion(const QString &serviceVersion)
{
    // Asks with the base document entry class whatever entry the caller holds, so the answer
    // depends on the service version alone.
    return GDataObject::coreProtocolVersionForServiceVersion(C::GDataEntryDocBase(), serviceVersion);
}

QMap<QString, QString> GDataDocConstants::baseDocumentNamespaces()
{
    // Works on its own copy of the base map. QMap::insert replaces an existing key, so the
    // document namespace wins if "docs" is already bound.
    QMap<QString, QString> namespaces = GDataEntryBase::baseGDataNamespaces();
    namespaces.insert(QStringLiteral("docs"), gdataconfig::docsNamespace());
    return namespaces;
}

// Plain concatenation with no separator added: the fragment must bring its own, as "#parent" and
// "/thumbnail" do. Both forms occur, so the separator can't be moved in here.
QString GDataDocConstants::kindTerm(const char *fragment) { return gdataconfig::docsNamespace() + QLatin1String(fragment); }

QString GDataDocConstants::parentLinkRel() { return kindTerm("#parent"); }

std::shared_ptr<GDataEntryDocBase> GDataEntryDocBase::documentEntry(const GDataClass &cls)
{
    // The class is the caller's choice, so the result is tested before use and a null goes back to
    // the caller unchanged.
    auto entry = make<GDataEntryDocBase>(cls);
    if (entry)
        entry->setNamespaces(GDataDocConstants::baseDocumentNamespaces());
    return entry;
}

// Empty when the element is missing and also when its text is empty, since dateTimeValue treats
// both alike.
std::optional<GDataDateTime> GDataEntryDocBase::lastViewed() const { return dateTimeValueOf(*this, C::GDataLastViewed()); }
void GDataEntryDocBase::setLastViewed(const std::optional<GDataDateTime> &d)
{
    // An empty optional reaches the store as a null object, not as an element with empty text.
    setDateTimeValueOf(*this, C::GDataLastViewed(), d);
}
std::optional<GDataDateTime> GDataEntryDocBase::sharedWithMe() const { return dateTimeValueOf(*this, C::GDataSharedWithMe()); }
std::optional<GDataDateTime> GDataEntryDocBase::lastModifiedByMe() const
{
    return dateTimeValueOf(*this, C::GDataLastModifiedByMe());
}
// Three outcomes: empty when the element or its value is missing, true for "true" in either case
// of letters, false for other text.
std::optional<bool> GDataEntryDocBase::writersCanInvite() const { return boolNumberValueOf(*this, C::GDataWritersCanInvite()); }
void GDataEntryDocBase::setWritersCanInvite(std::optional<bool> value)
{
    // False and empty differ here: false is stored as an element reading "false", while an empty
    // optional passes null for the slot.
    setBoolValueOf(*this, C::GDataWritersCanInvite(), value);
}
// A null string stands for a missing element as well as for an element without a value.
QString GDataEntryDocBase::documentDescription() const { return valueStringOf(*this, C::GDataDocDescription()); }
QString GDataEntryDocBase::MD5Checksum() const { return valueStringOf(*this, C::GDataDocMD5Checksum()); }
std::optional<long long> GDataEntryDocBase::changestamp() const { return longLongNumberValueOf(*this, C::GDataDocChangestamp()); }
std::optional<long long> GDataEntryDocBase::quotaBytesUsed() const
{
    // Metadata entries read the same element class, so a change to how it is registered affects
    // both entry types.
    return longLongNumberValueOf(*this, C::GDataQuotaBytesUsed());
}
void GDataEntryDocBase::setQuotaBytesUsed(std::optional<long long> v) { setNumberValueOf(*this, C::GDataQuotaBytesUsed(), v); }
QString GDataEntryDocBase::filename() const { return valueStringOf(*this, C::GDataDocFilename()); }
QString GDataEntryDocBase::suggestedFilename() const { return valueStringOf(*this, C::GDataDocSuggestedFilename()); }
std::optional<GDataDateTime> GDataEntryDocBase::lastCommented() const
{
    return dateTimeValueOf(*this, C::GDataDocLastCommented());
}
std::shared_ptr<GDataPerson> GDataEntryDocBase::lastModifiedBy() const
{
    return objectForExtensionClass<GDataPerson>(C::GDataLastModifiedBy());
}
// The element's presence is the whole flag; any text or attribute on it is ignored.
bool GDataEntryDocBase::isRemoved() const { return objectForExtensionClass(C::GDataDocRemoved()) != nullptr; }
void GDataEntryDocBase::setIsRemoved(bool removed)
{
    // True stores a bare element without a value, which is all that isRemoved looks for; false
    // passes null for that slot.
    setObjectForExtensionClass(removed ? GDataValueConstruct::implicitValue(C::GDataDocRemoved()) : nullptr,
                               C::GDataDocRemoved());
}

bool GDataEntryDocBase::hasLabel(const QString &label) const
{
    // Only the labels scheme and the label have to match. The category's term is not compared, so
    // a category from elsewhere with another term still counts.
    return GDataCategory::containsCategoryWithLabel(categories(), label);
}

void GDataEntryDocBase::setLabel(const QString &label, bool on)
{
    // Builds the complete category (scheme, term and label) for either direction. For "starred"
    // the term is the labels scheme followed by "#starred". hasLabel later looks at the scheme and
    // label of what was added.
    const auto category = GDataCategory::categoryWithLabel(label);
    if (on)
        addCategory(category);
    else
        removeCategory(*category);
}

std::optional<GDataLink::List> GDataEntryDocBase::parentLinks() const
{
    const GDataLink::List all = links();
    if (all.isEmpty())
        return std::nullopt;
    // A link without a rel attribute reads as "alternate" and so is never taken for a parent link.
    return GDataUtilities::objectsFromArray(all, GDataDocConstants::parentLinkRel(), [](const auto &l) { return l->rel(); });
}

std::shared_ptr<GDataLink> GDataEntryDocBase::thumbnailLink() const
{
    return linkWithRelAttributeValue(GDataDocConstants::kindTerm("/thumbnail"));
}

std::shared_ptr<GDataFeedLink> GDataEntryDocBase::feedLinkForRel(const QString &rel) const
{
    // Searches the feed link elements stored as extensions, not the entry's ordinary links; the
    // two are kept apart, so a rel found by one lookup need not be found by the other.
    return GDataUtilities::firstObjectFromArray(objectsForExtensionClass<GDataFeedLink>(C::GDataFeedLink()), rel,
                                                [](const auto &l) { return l->rel(); });
}

std::shared_ptr<GDataFeedLink> GDataEntryDocBase::ACLFeedLink() const
{
    // This rel belongs to the access-control namespace, so kindTerm, which puts the document
    // namespace in front, can't build it.
    return feedLinkForRel(gdataconfig::aclNamespace() + QLatin1String("#accessControlList"));
}

std::shared_ptr<GDataFeedLink> GDataEntryDocBase::revisionFeedLink() const
{
    // The fragment starts with a slash here, not with "#"; the rel is compared as text, so the
    // separator matters.
    return feedLinkForRel(GDataDocConstants::kindTerm("/revisions"));
}

std::shared_ptr<GDataLink> GDataEntryDocBase::worksheetsLink() const
{
    // Worksheet and table rels are built on the spreadsheets namespace. These are ordinary links,
    // unlike the access-control and revision feed links.
    return linkWithRelAttributeValue(gdataconfig::spreadsheetsNamespace() + QLatin1String("#worksheetsfeed"));
}

std::shared_ptr<GDataLink> GDataEntryDocBase::tablesLink() const
{
    return linkWithRelAttributeValue(gdataconfig::spreadsheetsNamespace() + QLatin1String("#tablesfeed"));
}

// Metadata, revisions

std::optional<long long> GDataEntryDocListMetadata::quotaBytesTotal() const
{
    // Byte counts need the 64-bit reader: 15 GiB is 16106127360, well above the 2147483647 that a
    // 32-bit int can hold.
    return longLongNumberValueOf(*this, C::GDataQuotaBytesTotal());
}
std::optional<long long> GDataEntryDocListMetadata::quotaBytesUsed() const
{
    return longLongNumberValueOf(*this, C::GDataQuotaBytesUsed());
}
void GDataEntryDocListMetadata::setQuotaBytesUsed(std::optional<long long> v)
{
    setNumberValueOf(*this, C::GDataQuotaBytesUsed(), v);
}
std::optional<long long> GDataEntryDocListMetadata::quotaBytesUsedInTrash() const
{
    return longLongNumberValueOf(*this, C::GDataQuotaBytesUsedInTrash());
}
std::optional<long long> GDataEntryDocListMetadata::largestChangestamp() const
{
    return longLongNumberValueOf(*this, C::GDataDocLargestChangestamp());
}

std::optional<long long> GDataEntryDocListMetadata::maxUploadSizeForKind(const QString &kind) const
{
    // Several size elements can stand side by side, told apart by their "kind" attribute; the size
    // itself is the element's value. The first one for the kind is used.
    const auto size =
        GDataUtilities::firstObjectFromArray(objectsForExtensionClass<GDataValueConstruct>(C::GDataDocMaxUploadSize()), kind,
                                             [](const auto &s) { return s->stringValueForAttribute(QStringLiteral("kind")); });
    // Empty in two cases: no element for this kind, or an element that carries no value. Callers
    // can't tell these apart, but neither is confused with a size of 0.
    return size ? size->longLongNumberValue() : std::nullopt;
}

GDataObjectPtr GDataEntryDocListMetadata::featureForName(const QString &name) const
{
    // The name is not an attribute of the feature but a child element inside it, so the key for
    // each feature comes from a nested lookup.
    return GDataUtilities::firstObjectFromArray(
        objectsForExtensionClass(C::GDataDocFeature()), name,
        [](const GDataObjectPtr &f) { return valueStringOf(*f, C::GDataDocFeatureName()); });
}

// Empty means that nothing is stated about publishing, which callers should keep apart from a
// stated false.
std::optional<bool> GDataEntryDocRevision::publish() const { return boolNumberValueOf(*this, C::GDataDocPublish()); }

void GDataEntryDocRevision::setPublish(std::optional<bool> value) { setBoolValueOf(*this, C::GDataDocPublish(), value); }

std::optional<bool> GDataEntryDocRevision::publishAuto() const { return boolNumberValueOf(*this, C::GDataDocPublishAuto()); }
void GDataEntryDocRevision::setPublishAuto(std::optional<bool> v) { setBoolValueOf(*this, C::GDataDocPublishAuto(), v); }
std::optional<bool> GDataEntryDocRevision::publishOutsideDomain() const
{
    return boolNumberValueOf(*this, C::GDataDocPublishOutsideDomain());
}
void GDataEntryDocRevision::setPublishOutsideDomain(std::optional<bool> v)
{
    setBoolValueOf(*this, C::GDataDocPublishOutsideDomain(), v);
}

std::shared_ptr<GDataPerson> GDataEntryDocRevision::modifyingUser() const
{
    // The user of a revision is kept as the entry's first author; further authors are ignored.
    // QList::first requires a non-empty list, hence the test.
    const auto all = authors();
    return all.isEmpty() ? nullptr : all.first();
}

void GDataEntryDocRevision::setModifyingUser(const std::shared_ptr<GDataPerson> &user)
{
    // Hands over a complete new author list of one person, or an empty one for null, so other
    // authors are not carried along.
    setAuthors(user ? PersonList{user} : PersonList());
}

std::shared_ptr<GDataLink> GDataEntryDocRevision::publishedLink() const
{
    return linkWithRelAttributeValue(GDataDocConstants::kindTerm("#publish"));
}

std::optional<long long> GDataFeedDocChange::largestChangestamp() const
{
    return longLongNumberValueOf(*this, C::GDataDocLargestChangestamp());
}

void GDataFeedDocChange::setLargestChangestamp(std::optional<long long> v)
{
    setNumberValueOf(*this, C::GDataDocLargestChangestamp(), v);
}

std::optional<long long> GDataFeedDocChange::lastEntryChangestamp() const
{
    // The entry found last in the feed's order is used, not the one with the highest number. If it
    // is not a document entry the cast gives null and the result is empty, as it is when the entry
    // has no changestamp.
    const auto last = entries().isEmpty() ? nullptr : std::dynamic_pointer_cast<GDataEntryDocBase>(entries().last());
    return last ? last->changestamp() : std::nullopt;
}

// Access-control rules

QMap<QString, QString> GDataEntryACL::ACLNamespaces()
{
    // Adds the access-control prefix to the base set only; the "docs" prefix is not part of it.
    QMap<QString, QString> namespaces = baseGDataNamespaces();
    namespaces.insert(QStringLiteral("gAcl"), gdataconfig::aclNamespace());
    return namespaces;
}

std::shared_ptr<GDataEntryACL> GDataEntryACL::ACLEntryWithScope(const std::shared_ptr<GDataACLScope> &scope,
                                                                const std::shared_ptr<GDataValueConstruct> &role)
{
    // Sets namespaces, scope and role only. A keyed role or additional roles have to be added by
    // the caller afterwards.
    auto entry = make<GDataEntryACL>(C::GDataEntryACL());
    entry->setNamespaces(ACLNamespaces());
    entry->setScope(scope);
    entry->setRole(role);
    return entry;
}

std::shared_ptr<GDataValueConstruct> GDataEntryACL::role() const
{
    return objectForExtensionClass<GDataValueConstruct>(C::GDataACLRole());
}
std::shared_ptr<GDataACLScope> GDataEntryACL::scope() const { return objectForExtensionClass<GDataACLScope>(C::GDataACLScope()); }
void GDataEntryACL::setRole(const std::shared_ptr<GDataValueConstruct> &role)
{
    setObjectForExtensionClass(role, C::GDataACLRole());
}
void GDataEntryACL::setScope(const std::shared_ptr<GDataACLScope> &scope)
{
    setObjectForExtensionClass(scope, C::GDataACLScope());
}
// The keyed role has its own element class, so setting it leaves the plain role in place and
// role() does not report it.
GDataObjectPtr GDataEntryACL::keyedRole() const { return objectForExtensionClass(C::GDataACLKeyedRole()); }
void GDataEntryACL::setKeyedRole(const GDataObjectPtr &role) { setObjectForExtensionClass(role, C::GDataACLKeyedRole()); }
void GDataEntryACL::addAdditionalRole(const std::shared_ptr<GDataValueConstruct> &role)
{
    // Adds to a list, where setRole sets a single element. Additional roles have a separate class
    // and are not returned by role().
    addObjectForExtensionClass(role, C::GDataACLAdditionalRole());
}
QList<std::shared_ptr<GDataValueConstruct>> GDataEntryACL::additionalRoles() const
{
    return objectsForExtensionClass<GDataValueConstruct>(C::GDataACLAdditionalRole());
}
std::shared_ptr<GDataLink> GDataEntryACL::controlledObjectLink() const
{
    // Leads from the rule back to the object it governs, the opposite direction to ACLFeedLink,
    // and uses the same namespace.
    return linkWithRelAttributeValue(gdataconfig::aclNamespace() + QLatin1String("#controlledObject"));
}

} // namespace tw
