/*
 * Puts typed getters and setters in front of the generic feed objects. The classes declare no data
 * members, so their state stays in the elements, links, categories and authors of the base
 * classes. An optional result separates a missing value from 0 or false, and setters take the same
 * optional to say that no value is wanted. The document and access-rule factories also set
 * namespaces, a step that the inherited constructors know nothing about here.
 */
#pragma once
// The document-list flavour of the feed model: document entries of their
// registered kinds, the document-list feed, the document schema elements,
// and access-control rule entries and feeds.
#include "gdata/GDataFeedBase.h"

namespace tw {

// Holds no state; it gathers the namespace map and the rel and kind strings in one place so that
// entries and lookups build them alike.
struct GDataDocConstants {
    static QString coreProtocolVersionForServiceVersion(const QString &serviceVersion);
    static QMap<QString, QString> baseDocumentNamespaces();
    static QString kindTerm(const char *fragment); // docs namespace + "#folder" etc.
    static QString parentLinkRel();
};

// A document of any kind. It adds only accessors, so a new property belongs in an element class
// with a getter that reads it, not in a field that the base class would not write out or copy.
class GDataEntryDocBase : public GDataEntryBase {
public:
    using GDataEntryBase::GDataEntryBase;
    // Prefer this to a constructor for an entry that will be written out, since it also sets the
    // namespaces. Pass a more specific class for a particular document kind; the result can be
    // null.
    static std::shared_ptr<GDataEntryDocBase> documentEntry(const GDataClass &cls = GDataClasses::GDataEntryDocBase());

    std::optional<GDataDateTime> lastViewed() const;
    void setLastViewed(const std::optional<GDataDateTime> &date);
    std::optional<GDataDateTime> sharedWithMe() const;
    std::optional<GDataDateTime> lastModifiedByMe() const;
    std::optional<bool> writersCanInvite() const;
    void setWritersCanInvite(std::optional<bool> value);
    QString documentDescription() const;
    QString MD5Checksum() const;
    std::optional<long long> changestamp() const;
    std::optional<long long> quotaBytesUsed() const;
    void setQuotaBytesUsed(std::optional<long long> value);
    QString filename() const;
    QString suggestedFilename() const;
    std::optional<GDataDateTime> lastCommented() const;
    std::shared_ptr<GDataPerson> lastModifiedBy() const;
    bool isRemoved() const;
    void setIsRemoved(bool removed);

    // Starred, hidden and viewed are categories in the labels scheme. They share hasLabel and
    // setLabel, so each string must be the same in its getter and its setter.
    bool isStarred() const { return hasLabel(QStringLiteral("starred")); }
    void setIsStarred(bool on) { setLabel(QStringLiteral("starred"), on); }
    bool isHidden() const { return hasLabel(QStringLiteral("hidden")); }
    void setIsHidden(bool on) { setLabel(QStringLiteral("hidden"), on); }
    bool isViewed() const { return hasLabel(QStringLiteral("viewed")); }
    void setIsViewed(bool on) { setLabel(QStringLiteral("viewed"), on); }

    // nil without links; empty when there are links but none to a parent folder.
    std::optional<GDataLink::List> parentLinks() const;
    std::shared_ptr<GDataLink> thumbnailLink() const;
    // Null when no feed link has this rel. The access-control and revision lookups both go through
    // here.
    std::shared_ptr<GDataFeedLink> feedLinkForRel(const QString &rel) const;
    std::shared_ptr<GDataFeedLink> ACLFeedLink() const;
    std::shared_ptr<GDataFeedLink> revisionFeedLink() const;
    // Spreadsheet entries
    std::shared_ptr<GDataLink> worksheetsLink() const;
    std::shared_ptr<GDataLink> tablesLink() const;

private:
    // The label is the bare word, such as "hidden"; scheme and term are supplied by the category
    // code.
    bool hasLabel(const QString &label) const;
    void setLabel(const QString &label, bool on);
};

// Account-wide figures: storage quota, upload limits, supported formats and features. Most are
// read only here; the used quota is the one value with a setter.
class GDataEntryDocListMetadata : public GDataEntryBase {
public:
    using GDataEntryBase::GDataEntryBase;
    std::optional<long long> quotaBytesTotal() const;
    std::optional<long long> quotaBytesUsed() const;
    void setQuotaBytesUsed(std::optional<long long> value);
    std::optional<long long> quotaBytesUsedInTrash() const;
    std::optional<long long> largestChangestamp() const;
    // Formats and features come back as generic objects, so callers read their parts by attribute
    // name or child element.
    GDataObjectList exportFormats() const { return objectsForExtensionClass(GDataClasses::GDataDocExportFormat()); }
    GDataObjectList importFormats() const { return objectsForExtensionClass(GDataClasses::GDataDocImportFormat()); }
    GDataObjectList features() const { return objectsForExtensionClass(GDataClasses::GDataDocFeature()); }
    // All size elements as stored; use maxUploadSizeForKind to pick one by its "kind" attribute.
    QList<std::shared_ptr<GDataValueConstruct>> maxUploadSizes() const
    {
        return objectsForExtensionClass<GDataValueConstruct>(GDataClasses::GDataDocMaxUploadSize());
    }
    // The size for an upload kind ("document", "pdf", ...).
    std::optional<long long> maxUploadSizeForKind(const QString &kind) const;
    GDataObjectPtr featureForName(const QString &name) const;
};

// One revision of a document. Its three publishing flags are separate elements, and setting one
// does not change the others.
class GDataEntryDocRevision : public GDataEntryBase {
public:
    using GDataEntryBase::GDataEntryBase;
    std::optional<bool> publish() const;
    void setPublish(std::optional<bool> value);
    std::optional<bool> publishAuto() const;
    void setPublishAuto(std::optional<bool> value);
    std::optional<bool> publishOutsideDomain() const;
    void setPublishOutsideDomain(std::optional<bool> value);
    // Backed by the entry's author list, so authors() and this accessor show the same person and
    // setting either affects the other.
    std::shared_ptr<GDataPerson> modifyingUser() const;
    void setModifyingUser(const std::shared_ptr<GDataPerson> &user);
    std::shared_ptr<GDataLink> publishedLink() const;
};

// A feed of changes. The feed's own largest changestamp and that of its last entry come from
// different elements and need not agree.
class GDataFeedDocChange : public GDataFeedBase {
public:
    using GDataFeedBase::GDataFeedBase;
    std::optional<long long> largestChangestamp() const;
    void setLargestChangestamp(std::optional<long long> value);
    // The changestamp of the last entry; nil for an empty feed.
    std::optional<long long> lastEntryChangestamp() const;
};

// One access rule: a scope says whom it covers and a role says what they may do. Scope and role
// are single elements; additional roles form a list.
class GDataEntryACL : public GDataEntryBase {
public:
    using GDataEntryBase::GDataEntryBase;
    static QMap<QString, QString> ACLNamespaces();
    static std::shared_ptr<GDataEntryACL> ACLEntryWithScope(const std::shared_ptr<GDataACLScope> &scope,
                                                            const std::shared_ptr<GDataValueConstruct> &role);
    std::shared_ptr<GDataValueConstruct> role() const;
    void setRole(const std::shared_ptr<GDataValueConstruct> &role);
    std::shared_ptr<GDataACLScope> scope() const;
    void setScope(const std::shared_ptr<GDataACLScope> &scope);
    GDataObjectPtr keyedRole() const;
    void setKeyedRole(const GDataObjectPtr &keyedRole);
    QList<std::shared_ptr<GDataValueConstruct>> additionalRoles() const;
    void addAdditionalRole(const std::shared_ptr<GDataValueConstruct> &role);
    std::shared_ptr<GDataLink> controlledObjectLink() const;
};

} // namespace tw
