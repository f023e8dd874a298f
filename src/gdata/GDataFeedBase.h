#pragma once
// One Atom feed: its entries (each parsed as the class its kind chooses),
// paging values, links and the feed's own metadata. A feed is always a top
// object; entries hold it as a weak parent.
#include "gdata/GDataEntryBase.h"

namespace tw {

class GDataFeedBase : public GDataAtomBase {
public:
    using GDataAtomBase::GDataAtomBase;

    // Parses bytes from outside (hardened, GDataXMLDocument); null when they
    // are not a feed document. The parsed tree lives as long as any object
    // that keeps nodes of it.
    static std::shared_ptr<GDataFeedBase> feedWithXMLData(const QByteArray &data,
                                                          const GDataClass &cls = GDataClasses::GDataFeedBase(),
                                                          const QString &serviceVersion = {}, Error *error = nullptr);
    static std::shared_ptr<GDataFeedBase> feed(const GDataClass &cls = GDataClasses::GDataFeedBase());
    static const GDataClass *feedClassForCategory(const QString &scheme, const QString &term);
    static const GDataClass *feedClassForKindAttributeValue(const QString &value);

    std::shared_ptr<GDataTextConstruct> subtitle() const;
    void setSubtitleWithString(const QString &subtitle);
    std::shared_ptr<GDataTextConstruct> rights() const;
    void setRightsWithString(const QString &rights);
    QString icon() const;
    void setIcon(const QString &icon);
    QString logo() const;
    void setLogo(const QString &logo);
    std::optional<int> totalResults() const;
    void setTotalResults(std::optional<int> value);
    std::optional<int> startIndex() const;
    void setStartIndex(std::optional<int> value);
    std::optional<int> itemsPerPage() const;
    void setItemsPerPage(std::optional<int> value);
    std::shared_ptr<GDataGenerator> generator() const { return m_generator; }
    void setGenerator(const std::shared_ptr<GDataGenerator> &generator);

    std::shared_ptr<GDataLink> uploadLink() const;
    std::shared_ptr<GDataLink> batchLink() const;
    std::shared_ptr<GDataLink> nextLink() const;
    std::shared_ptr<GDataLink> previousLink() const;
    bool canPost() const { return postLink() != nullptr; }

    // Entries: set and add take the objects (an entry that has another
    // feed as parent is refused and logged); the "with entries" forms take copies.
    const GDataEntryBase::List &entries() const { return m_entries; }
    void setEntries(const GDataEntryBase::List &entries);
    void addEntry(const std::shared_ptr<GDataEntryBase> &entry);
    void setEntriesWithEntries(const GDataEntryBase::List &entries);
    void addEntryWithEntry(const std::shared_ptr<GDataEntryBase> &entry);
    std::shared_ptr<GDataEntryBase> firstEntry() const { return entryAtIndex(0); }
    std::shared_ptr<GDataEntryBase> entryAtIndex(qsizetype index) const;
    std::shared_ptr<GDataEntryBase> entryForIdentifier(const QString &identifier) const;
    GDataEntryBase::List entriesWithCategoryKind(const QString &term) const;
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    GDataXMLElement XMLElement() const override;
    bool isEqual(const GDataObject &other) const override;

protected:
    bool initWithXMLElement(const GDataXMLElement &element, const GDataObjectPtr &parent) override;
    void copyFieldsTo(GDataObject &target) const override;
    // Subclass hook during setup, before the entries are read.
    virtual void initFeedWithXMLElement(const GDataXMLElement &) {}

private:
    bool adopt(const std::shared_ptr<GDataEntryBase> &entry, const char *message);
    std::shared_ptr<GDataGenerator> m_generator;
    GDataEntryBase::List m_entries;
};

} // namespace tw
