/*
 * Parses an Atom feed into entry objects, holds them in order and writes them back.
 * feedWithXMLData reads the bytes into a document and the inherited parser then calls
 * initWithXMLElement, which reads the feed's own elements first and the entries last. Each entry
 * held here has passed adopt(), which makes this feed its parent and refuses an entry that belongs
 * to another feed. The "with entries" methods copy first, so they can take entries from other
 * feeds.
 */
#include "gdata/GDataFeedBase.h"
#include "gdata/GDataLogging.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataUtilities.h"

#include <QDebug>

namespace tw {

using C = GDataClasses;

std::shared_ptr<GDataFeedBase> GDataFeedBase::feedWithXMLData(const QByteArray &data, const GDataClass &cls,
                                                              const QString &serviceVersion, Error *error)
{
    const GDataXMLDocument document = GDataXMLDocument::fromData(data, error);
    if (document.isNull())
        return nullptr;
    // A feed is parsed with no parent. The cast gives null when cls describes something other than
    // a feed, and error then stays as fromData left it.
    auto feed =
        std::dynamic_pointer_cast<GDataFeedBase>(objectWithXMLElement(cls, document.rootElement(), nullptr, serviceVersion));
    if (!feed)
        return nullptr;
    // This must wait until parsing has ended. Entries drop their borrowed caches as they finish,
    // but the feed, having no parent, still holds the set they shared.
    feed->clearExtensionDeclarationsCache();
    // Keeps the document reachable from the feed. A copy of the feed does not carry it, since
    // copyFieldsTo leaves properties out.
    feed->setProperty(QVariant::fromValue(document), QStringLiteral("_XMLDocument"));
    return feed;
}

std::shared_ptr<GDataFeedBase> GDataFeedBase::feed(const GDataClass &cls) { return make<GDataFeedBase>(cls); }

const GDataClass *GDataFeedBase::feedClassForCategory(const QString &scheme, const QString &term)
{
    return classForCategory(scheme, term, feedClassMap());
}

const GDataClass *GDataFeedBase::feedClassForKindAttributeValue(const QString &value)
{
    return classForCategory(QString(), value, feedClassMap());
}

// The parent argument is ignored and null is passed on, so the feed keeps its own declaration
// caches and the entries find them through it.
bool GDataFeedBase::initWithXMLElement(const GDataXMLElement &element, const GDataObjectPtr &)
{
    // The base step has to come first: it fills the lists of unknown nodes and sets up the caches.
    // The calls below then strike what they read off those lists.
    if (!GDataObject::initWithXMLElement(element, nullptr))
        return false;
    // Two generator elements count as ambiguous, and childWithQualifiedName then returns a null
    // element, so the feed ends up with no generator.
    m_generator = std::dynamic_pointer_cast<GDataGenerator>(
        objectForChildOfElement(element, QStringLiteral("generator"), gdataconfig::atomNamespace(), &C::GDataGenerator()));
    initFeedWithXMLElement(element);
    // A non-null classForEntries forces that class on all entries. With null,
    // objectClassForXMLElement chooses for each entry from its kind attribute or categories.
    const GDataObjectList parsed = objectOrArrayForChildrenOfElement(element, QStringLiteral("entry"),
                                                                     gdataconfig::atomNamespace(), gdataClass().classForEntries);
    GDataEntryBase::List entries;
    for (const GDataObjectPtr &o : parsed)
        if (auto entry = std::dynamic_pointer_cast<GDataEntryBase>(o))
            entries.append(entry);
    // The parsed entries already have this feed as parent, so adopt() accepts them.
    if (!entries.isEmpty())
        setEntries(entries);
    return true;
}

std::shared_ptr<GDataTextConstruct> GDataFeedBase::subtitle() const { return textOf(C::GDataAtomSubtitle()); }
void GDataFeedBase::setSubtitleWithString(const QString &s) { setTextOf(C::GDataAtomSubtitle(), s); }
std::shared_ptr<GDataTextConstruct> GDataFeedBase::rights() const { return textOf(C::GDataAtomRights()); }
void GDataFeedBase::setRightsWithString(const QString &s) { setTextOf(C::GDataAtomRights(), s); }
QString GDataFeedBase::icon() const { return valueStringOf(*this, C::GDataAtomIcon()); }
void GDataFeedBase::setIcon(const QString &v) { setValueStringOf(*this, C::GDataAtomIcon(), v); }
QString GDataFeedBase::logo() const { return valueStringOf(*this, C::GDataAtomLogo()); }
void GDataFeedBase::setLogo(const QString &v) { setValueStringOf(*this, C::GDataAtomLogo(), v); }
std::optional<int> GDataFeedBase::totalResults() const { return intNumberValueOf(*this, C::GDataOpenSearchTotalResults()); }
void GDataFeedBase::setTotalResults(std::optional<int> v) { setNumberValueOf(*this, C::GDataOpenSearchTotalResults(), v); }
std::optional<int> GDataFeedBase::startIndex() const { return intNumberValueOf(*this, C::GDataOpenSearchStartIndex()); }
void GDataFeedBase::setStartIndex(std::optional<int> v) { setNumberValueOf(*this, C::GDataOpenSearchStartIndex(), v); }
std::optional<int> GDataFeedBase::itemsPerPage() const { return intNumberValueOf(*this, C::GDataOpenSearchItemsPerPage()); }
void GDataFeedBase::setItemsPerPage(std::optional<int> v) { setNumberValueOf(*this, C::GDataOpenSearchItemsPerPage(), v); }
void GDataFeedBase::setGenerator(const std::shared_ptr<GDataGenerator> &g)
{
    // The feed keeps its own copy, so later changes to the caller's generator don't show up here.
    // copyFieldsTo relies on this as well.
    m_generator = g ? g->copyAs<GDataGenerator>() : nullptr;
}

std::shared_ptr<GDataLink> GDataFeedBase::uploadLink() const { return gdataLink("#resumable-create-media"); }
std::shared_ptr<GDataLink> GDataFeedBase::batchLink() const { return gdataLink("#batch"); }
std::shared_ptr<GDataLink> GDataFeedBase::nextLink() const { return linkWithRelAttributeValue(QStringLiteral("next")); }
std::shared_ptr<GDataLink> GDataFeedBase::previousLink() const { return linkWithRelAttributeValue(QStringLiteral("previous")); }

bool GDataFeedBase::adopt(const std::shared_ptr<GDataEntryBase> &entry, const char *message)
{
    if (!entry)
        return false;
    const GDataObjectPtr parent = entry->parent();
    // Adding an entry again to the feed it already belongs to is allowed. The parent link is weak,
    // so an entry whose former feed is gone has a null parent and can be adopted.
    if (parent && parent.get() != this) {
        qCWarning(lcGData).noquote() << "GDataFeedBase:" << message;
        return false;
    }
    // The feed must already be owned by a shared_ptr here, so entries can't be added from a
    // constructor.
    entry->setParent(shared_from_this());
    return true;
}

void GDataFeedBase::setEntries(const GDataEntryBase::List &entries)
{
    // Refused and null entries are left out, and the order of the others is kept.
    GDataEntryBase::List kept;
    for (const auto &entry : entries)
        if (adopt(entry, "Trying to replace existing feed parent; use setEntriesWithEntries: instead"))
            kept.append(entry);
    m_entries = kept;
}

void GDataFeedBase::addEntry(const std::shared_ptr<GDataEntryBase> &entry)
{
    if (adopt(entry, "Trying to replace existing feed parent; use addEntryWithEntry: instead"))
        m_entries.append(entry);
}

void GDataFeedBase::setEntriesWithEntries(const GDataEntryBase::List &entries)
{
    m_entries.clear();
    m_entries.reserve(entries.size());
    for (const auto &entry : entries)
        addEntryWithEntry(entry);
}

void GDataFeedBase::addEntryWithEntry(const std::shared_ptr<GDataEntryBase> &entry)
{
    // A copy starts without a parent, because copyFieldsTo doesn't carry the link over, so adopt()
    // accepts it even if the original sits in another feed.
    if (entry)
        addEntry(entry->copyAs<GDataEntryBase>());
}

std::shared_ptr<GDataEntryBase> GDataFeedBase::entryAtIndex(qsizetype index) const
{
    // An index out of range gives null rather than an assertion, so firstEntry() on an empty feed
    // is null.
    return index >= 0 && index < m_entries.size() ? m_entries[index] : nullptr;
}

std::shared_ptr<GDataEntryBase> GDataFeedBase::entryForIdentifier(const QString &identifier) const
{
    return GDataUtilities::firstObjectFromArray(m_entries, identifier, [](const auto &e) { return e->identifier(); });
}

GDataEntryBase::List GDataFeedBase::entriesWithCategoryKind(const QString &term) const
{
    GDataEntryBase::List result;
    for (const auto &entry : m_entries) {
        const auto kind = entry->kindCategory();
        // An entry without a kind category is left out, even when the term asked for is null.
        if (kind && GDataUtilities::equalOrBothNil(kind->term(), term))
            result.append(entry);
    }
    return result;
}

GDataXMLElement GDataFeedBase::XMLElement() const
{
    GDataXMLElement element = XMLElementWithExtensionsAndDefaultName(QStringLiteral("feed"));
    if (m_generator)
        element.addChild(m_generator->XMLElement());
    // The entries come last, after the feed's extensions, its unknown nodes and the generator.
    addToElementXMLElementsForArray(element, m_entries);
    return element;
}

bool GDataFeedBase::isEqual(const GDataObject &other) const
{
    if (this == &other)
        return true;
    const auto *feed = dynamic_cast<const GDataFeedBase *>(&other);
    // Comparing the sizes first keeps the index of the loop below in range for both lists. Order
    // counts: the same entries in another order are not equal.
    if (!feed || !GDataObject::isEqual(other) || m_entries.size() != feed->m_entries.size())
        return false;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i]->isEqual(*feed->m_entries[i]))
            return false;
    return true;
}

void GDataFeedBase::copyFieldsTo(GDataObject &target) const
{
    GDataObject::copyFieldsTo(target);
    auto &feed = static_cast<GDataFeedBase &>(target);
    feed.setGenerator(m_generator);
    // Copies each entry and adopts the copy into the target. That needs shared_from_this() on the
    // target, which works because copy() already holds it in a shared_ptr.
    feed.setEntriesWithEntries(m_entries);
}

} // namespace tw
