/*
 * Builds the table that describes the feed elements, attributes, entries and feeds the client
 * knows, and hands out its rows. buildTable() fills one descriptor per id and links rows by
 * pointer to their bases, extensions and entry classes; registerKinds() then files the rows that
 * have a kind, entries apart from feeds. registerFeedClasses() runs both once and sets the three
 * globals, and the accessors call it before they read a global.
 */
#include "gdata/GDataClasses.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataDocs.h"

#include <array>
#include <mutex>

namespace tw {

namespace {

enum ClassId {
// The trailing comma lets the list run on into ClassCount, which is thus the table's size and
// also, in def(), the mark for "no base". Ids follow the order of the macro's list, so moving a
// name there moves its row.
#define TW_GDATA_ID(name) Id##name,
    TW_GDATA_CLASSES(TW_GDATA_ID)
#undef TW_GDATA_ID
        ClassCount
};

// Hands the descriptor to the new object, so one C++ type can serve many rows: a title and a
// summary are both a GDataTextConstruct and differ only in the descriptor they hold.
template <class T> GDataObjectPtr makeObject(const GDataClass &cls) { return std::make_shared<T>(cls); }

using Table = std::array<GDataClass, ClassCount>;
// These three are null until registerFeedClasses() has run, so read them only after calling it.
// They are not deleted, which keeps the references given out by the accessors valid for the rest
// of the run.
Table *g_table = nullptr;
GDataClassMap *g_entries = nullptr;
GDataClassMap *g_feeds = nullptr;

using K = GDataValueKind;

// Rows refer to each other by addresses inside t, so t must be the table that is kept: a copy
// would still point into the old one. A std::array does not move its elements, so the addresses
// hold while the rest is filled in.
void buildTable(Table &t)
{
    const QString atom = gdataconfig::atomNamespace(), app = gdataconfig::atomPubNamespace(),
                  os = gdataconfig::openSearchNamespace(), gd = gdataconfig::gdataNamespace(),
                  batch = gdataconfig::batchNamespace(), acl = gdataconfig::aclNamespace(), docs = gdataconfig::docsNamespace();
    // Sets the fields that tell one class from the next and returns the row, so the caller can add
    // a factory, attributes or a kind in the same statement. Whatever is not passed is set to its
    // empty default: GDataAtomID has valueKind None here, while its base
    // GDataValueElementConstruct has ElementValue.
    auto def = [&](ClassId id, const char *name, ClassId base, const QString &uri = {}, const char *prefix = "",
                   const char *local = "", K kind = K::None) -> GDataClass & {
        GDataClass &c = t[id];
        c.name = QString::fromLatin1(name);
        // GDataObject and GDataAttribute are the two rows without a base, so attributes do not
        // descend from GDataObject.
        c.base = base == ClassCount ? nullptr : &t[base];
        // The URI and the prefix are passed separately and not compared, so a new row has to pair
        // them as gdataconfig::namespacePrefixes() does.
        c.uri = uri;
        c.prefix = QString::fromLatin1(prefix);
        c.localName = QString::fromLatin1(local);
        c.valueKind = kind;
        return c;
    };
    // Appends, so a second call for the same id adds to the first. The flag is false for a child
    // element and true for an attribute. Only the address of the child is taken, so a row may be
    // listed before its own def().
    auto ext = [&](ClassId id, std::initializer_list<ClassId> children, std::initializer_list<ClassId> attributes = {}) {
        for (ClassId child : children)
            t[id].extensions.append({&t[child], false});
        for (ClassId child : attributes)
            t[id].extensions.append({&t[child], true});
    };

    // Generic bases
    def(IdGDataObject, "GDataObject", ClassCount).factory = makeObject<GDataObject>;
    def(IdGDataAttribute, "GDataAttribute", ClassCount, {}, "", "", K::Attribute).factory = makeObject<GDataAttribute>;
    // A base without an element name; title, subtitle, summary and rights supply theirs further
    // down. Because "type" is ignored for equality, two texts that differ in nothing else count as
    // equal.
    GDataClass &text = def(IdGDataTextConstruct, "GDataTextConstruct", IdGDataObject, {}, "", "", K::Text);
    text.factory = makeObject<GDataTextConstruct>;
    text.attributes = {QStringLiteral("type"), QStringLiteral("xml:lang")};
    text.content = true;
    text.ignoredForEquality = {QStringLiteral("type")};
    // The value rows differ in where the value sits, and later rows pick their base by that:
    // changestamp builds on GDataValueConstruct, with the value in an attribute, and md5Checksum
    // on GDataValueElementConstruct, with the value as the element's text.
    def(IdGDataValueConstruct, "GDataValueConstruct", IdGDataObject, {}, "", "", K::AttributeValue).factory =
        makeObject<GDataValueConstruct>;
    def(IdGDataNameValueConstruct, "GDataNameValueConstruct", IdGDataValueConstruct, {}, "", "", K::NameValue);
    def(IdGDataValueElementConstruct, "GDataValueElementConstruct", IdGDataValueConstruct, {}, "", "", K::ElementValue);
    def(IdGDataImplicitValueConstruct, "GDataImplicitValueConstruct", IdGDataValueElementConstruct, {}, "", "", K::Implicit);
    def(IdGDataBoolValueConstruct, "GDataBoolValueConstruct", IdGDataValueConstruct, {}, "", "", K::BoolValue);

    // Persons, links, content, generator, categories, access-control values
    GDataClass &person = def(IdGDataPerson, "GDataPerson", IdGDataObject, atom, "atom", "author");
    // Author, contributor and lastModifiedBy all build on this row. The name, e-mail and URI
    // children are therefore listed once, for the base.
    person.factory = makeObject<GDataPerson>;
    person.attributes = {QStringLiteral("xml:lang")};
    def(IdGDataPersonName, "GDataPersonName", IdGDataValueElementConstruct, atom, "atom", "name");
    def(IdGDataPersonEmail, "GDataPersonEmail", IdGDataValueElementConstruct, atom, "atom", "email");
    def(IdGDataPersonURI, "GDataPersonURI", IdGDataValueElementConstruct, atom, "atom", "uri");
    ext(IdGDataPerson, {IdGDataPersonName, IdGDataPersonEmail, IdGDataPersonURI});

    // The entry and feed bases name no element of their own. Entry rows below descend from the
    // first and feed rows from the second, and registerKinds() depends on that to tell them apart.
    GDataClass &entry = def(IdGDataEntryBase, "GDataEntryBase", IdGDataObject);
    entry.factory = makeObject<GDataEntryBase>;
    GDataClass &feed = def(IdGDataFeedBase, "GDataFeedBase", IdGDataObject);
    feed.factory = makeObject<GDataFeedBase>;
    // The pointer goes to the row inside t, which is why entry has to be a reference and not a
    // copy.
    feed.defaultClassForEntries = &entry;

    GDataClass &link = def(IdGDataLink, "GDataLink", IdGDataObject, atom, "atom", "link");
    link.factory = makeObject<GDataLink>;
    link.attributes = {QStringLiteral("rel"),   QStringLiteral("type"),     QStringLiteral("href"),  QStringLiteral("hrefLang"),
                       QStringLiteral("title"), QStringLiteral("xml:lang"), QStringLiteral("length")};
    GDataClass &entryLink = def(IdGDataEntryLink, "GDataEntryLink", IdGDataObject, gd, "gd", "entryLink");
    entryLink.factory = makeObject<GDataEntryLink>;
    entryLink.attributes = {QStringLiteral("href"), QStringLiteral("readOnly"), QStringLiteral("rel")};
    GDataClass &feedLink = def(IdGDataFeedLink, "GDataFeedLink", IdGDataObject, gd, "gd", "feedLink");
    feedLink.factory = makeObject<GDataFeedLink>;
    feedLink.attributes = {QStringLiteral("href"), QStringLiteral("rel"), QStringLiteral("readOnly"),
                           QStringLiteral("countHint")};
    GDataClass &content = def(IdGDataEntryContent, "GDataEntryContent", IdGDataObject, atom, "atom", "content");
    content.factory = makeObject<GDataEntryContent>;
    content.attributes = {QStringLiteral("type"), QStringLiteral("xml:lang"), QStringLiteral("src")};
    content.ignoredForEquality = {QStringLiteral("type")};
    GDataClass &generator = def(IdGDataGenerator, "GDataGenerator", IdGDataObject, atom, "atom", "generator");
    generator.factory = makeObject<GDataGenerator>;
    generator.attributes = {QStringLiteral("version"), QStringLiteral("uri")};
    // In Atom the generator's name is the text of the element, so the row keeps content beside its
    // two attributes.
    generator.content = true;
    GDataClass &category = def(IdGDataCategory, "GDataCategory", IdGDataObject, atom, "atom", "category");
    category.factory = makeObject<GDataCategory>;
    category.attributes = {QStringLiteral("scheme"), QStringLiteral("term"), QStringLiteral("label"), QStringLiteral("xml:lang")};
    // Two categories that differ only in xml:lang count as equal; scheme, term and label decide.
    category.ignoredForEquality = {QStringLiteral("xml:lang")};
    // Names no element and only gives role and additionalRole a common base.
    def(IdGDataACLRoleBase, "GDataACLRoleBase", IdGDataValueConstruct);
    def(IdGDataACLRole, "GDataACLRole", IdGDataACLRoleBase, acl, "gAcl", "role");
    def(IdGDataACLAdditionalRole, "GDataACLAdditionalRole", IdGDataACLRoleBase, acl, "gAcl", "additionalRole");
    GDataClass &scope = def(IdGDataACLScope, "GDataACLScope", IdGDataObject, acl, "gAcl", "scope");
    scope.factory = makeObject<GDataACLScope>;
    scope.attributes = {QStringLiteral("type"), QStringLiteral("value"), QStringLiteral("name")};

    // Atom, publishing, search and batch elements
    def(IdGDataAtomID, "GDataAtomID", IdGDataValueElementConstruct, atom, "atom", "id");
    def(IdGDataAtomPublishedDate, "GDataAtomPublishedDate", IdGDataValueElementConstruct, atom, "atom", "published");
    def(IdGDataAtomUpdatedDate, "GDataAtomUpdatedDate", IdGDataValueElementConstruct, atom, "atom", "updated");
    def(IdGDataAtomTitle, "GDataAtomTitle", IdGDataTextConstruct, atom, "atom", "title");
    def(IdGDataAtomSubtitle, "GDataAtomSubtitle", IdGDataTextConstruct, atom, "atom", "subtitle");
    def(IdGDataAtomSummary, "GDataAtomSummary", IdGDataTextConstruct, atom, "atom", "summary");
    def(IdGDataAtomRights, "GDataAtomRights", IdGDataTextConstruct, atom, "atom", "rights");
    // Has the same element name as its base GDataEntryContent. The extension lists of entries and
    // links name this row and not the base; author stands in the same relation to GDataPerson.
    def(IdGDataAtomContent, "GDataAtomContent", IdGDataEntryContent, atom, "atom", "content");
    def(IdGDataAtomAuthor, "GDataAtomAuthor", IdGDataPerson, atom, "atom", "author");
    def(IdGDataAtomContributor, "GDataAtomContributor", IdGDataPerson, atom, "atom", "contributor");
    def(IdGDataAtomIcon, "GDataAtomIcon", IdGDataValueElementConstruct, atom, "atom", "icon");
    def(IdGDataAtomLogo, "GDataAtomLogo", IdGDataValueElementConstruct, atom, "atom", "logo");
    def(IdGDataAtomPubEditedDate, "GDataAtomPubEditedDate", IdGDataValueElementConstruct, app, "app", "edited");
    def(IdGDataAtomPubDraft, "GDataAtomPubDraft", IdGDataValueElementConstruct, app, "app", "draft");
    GDataClass &control = def(IdGDataAtomPubControl, "GDataAtomPubControl", IdGDataObject, app, "app", "control");
    control.factory = makeObject<GDataAtomPubControl>;
    // Differs from the document rows below, whose default version is 3.0.
    control.defaultServiceVersion = QStringLiteral("2.0");
    ext(IdGDataAtomPubControl, {IdGDataAtomPubDraft});
    def(IdGDataOpenSearchTotalResults, "GDataOpenSearchTotalResults", IdGDataValueElementConstruct, os, "openSearch",
        "totalResults");
    def(IdGDataOpenSearchStartIndex, "GDataOpenSearchStartIndex", IdGDataValueElementConstruct, os, "openSearch", "startIndex");
    def(IdGDataOpenSearchItemsPerPage, "GDataOpenSearchItemsPerPage", IdGDataValueElementConstruct, os, "openSearch",
        "itemsPerPage");
    def(IdGDataResourceID, "GDataResourceID", IdGDataValueElementConstruct, gd, "gd", "resourceId");
    // The presence of the element is itself the value, hence the implicit base; "removed" in the
    // docs namespace is built the same way.
    def(IdGDataDeleted, "GDataDeleted", IdGDataImplicitValueConstruct, gd, "gd", "deleted");
    // The gd attributes have rows of their own, descend from GDataAttribute and go into the second
    // list of ext(). Attributes without a row are plain strings in the attributes field.
    def(IdGDataETagAttribute, "GDataETagAttribute", IdGDataAttribute, gd, "gd", "etag");
    def(IdGDataFieldsAttribute, "GDataFieldsAttribute", IdGDataAttribute, gd, "gd", "fields");
    def(IdGDataKindAttribute, "GDataKindAttribute", IdGDataAttribute, gd, "gd", "kind");
    def(IdGDataBatchOperation, "GDataBatchOperation", IdGDataObject, batch, "batch", "operation").attributes = {
        QStringLiteral("type")};
    // The batch id is the text of the element, so the row sets content, whereas the operation
    // above carries its value in "type".
    def(IdGDataBatchID, "GDataBatchID", IdGDataObject, batch, "batch", "id").content = true;
    GDataClass &status = def(IdGDataBatchStatus, "GDataBatchStatus", IdGDataObject, batch, "batch", "status");
    status.attributes = {QStringLiteral("code"), QStringLiteral("reason"), QStringLiteral("content-type")};
    status.content = true;
    GDataClass &interrupted = def(IdGDataBatchInterrupted, "GDataBatchInterrupted", IdGDataObject, batch, "batch", "interrupted");
    interrupted.attributes = {QStringLiteral("reason"), QStringLiteral("success"), QStringLiteral("failures"),
                              QStringLiteral("parsed"), QStringLiteral("content-type")};
    interrupted.content = true;
    ext(IdGDataLink, {IdGDataAtomContent}, {IdGDataETagAttribute});

    // Entry classes further down list only what they add to this. Put an element here only if it
    // can occur in entries of any kind.
    ext(IdGDataEntryBase,
        {IdGDataResourceID, IdGDataAtomID, IdGDataAtomPublishedDate, IdGDataAtomUpdatedDate, IdGDataAtomTitle, IdGDataAtomSummary,
         IdGDataAtomContent, IdGDataAtomRights, IdGDataLink, IdGDataAtomAuthor, IdGDataAtomContributor, IdGDataCategory,
         IdGDataDeleted, IdGDataAtomPubControl, IdGDataAtomPubEditedDate, IdGDataBatchOperation, IdGDataBatchID,
         IdGDataBatchStatus, IdGDataBatchInterrupted},
        {IdGDataETagAttribute, IdGDataFieldsAttribute, IdGDataKindAttribute});
    // Close to the entry list but not equal to it. Subtitle, icon, logo and the three search
    // counts occur only here, while published, summary, content, edited, deleted and the batch id
    // and status occur only on entries.
    ext(IdGDataFeedBase,
        {IdGDataResourceID, IdGDataAtomID, IdGDataAtomTitle, IdGDataAtomSubtitle, IdGDataAtomRights, IdGDataAtomIcon,
         IdGDataAtomLogo, IdGDataLink, IdGDataAtomAuthor, IdGDataAtomContributor, IdGDataCategory, IdGDataAtomUpdatedDate,
         IdGDataAtomPubControl, IdGDataBatchOperation, IdGDataOpenSearchTotalResults, IdGDataOpenSearchStartIndex,
         IdGDataOpenSearchItemsPerPage},
        {IdGDataETagAttribute, IdGDataFieldsAttribute, IdGDataKindAttribute});

    // Document entries and elements
    auto kind = [&](const char *fragment) { return docs + QLatin1String(fragment); };
    GDataClass &docBase = def(IdGDataEntryDocBase, "GDataEntryDocBase", IdGDataEntryBase);
    docBase.factory = makeObject<GDataEntryDocBase>;
    // The version and the version rule are repeated on the document feeds, revisions and metadata
    // below, because those rows descend from the general entry or feed base and not from this one.
    docBase.defaultServiceVersion = QStringLiteral("3.0");
    docBase.docsVersionRule = true;
    // The document rows differ from one another in name and kind alone. kind("#folder") is the
    // docs namespace with "#folder" appended, and that whole string is the term registered for the
    // class.
    def(IdGDataEntryFolderDoc, "GDataEntryFolderDoc", IdGDataEntryDocBase).standardKind = kind("#folder");
    def(IdGDataEntryPDFDoc, "GDataEntryPDFDoc", IdGDataEntryDocBase).standardKind = kind("#pdf");
    def(IdGDataEntryPresentationDoc, "GDataEntryPresentationDoc", IdGDataEntryDocBase).standardKind = kind("#presentation");
    def(IdGDataEntrySpreadsheetDoc, "GDataEntrySpreadsheetDoc", IdGDataEntryDocBase).standardKind = kind("#spreadsheet");
    def(IdGDataEntryStandardDoc, "GDataEntryStandardDoc", IdGDataEntryDocBase).standardKind = kind("#document");
    GDataClass &docList = def(IdGDataFeedDocList, "GDataFeedDocList", IdGDataFeedBase);
    docList.standardKind = kind("#item");
    // Points at the document entry row, where GDataFeedBase has the general one.
    docList.defaultClassForEntries = &docBase;
    docList.defaultServiceVersion = QStringLiteral("3.0");
    docList.docsVersionRule = true;
    // This one is in the gd namespace and the rows after it are in docs. The quota rows further
    // down are mixed too: total and used are gd, used in trash is docs, so the namespace can't be
    // inferred from a neighbour.
    def(IdGDataLastViewed, "GDataLastViewed", IdGDataValueElementConstruct, gd, "gd", "lastViewed");
    def(IdGDataSharedWithMe, "GDataSharedWithMe", IdGDataValueElementConstruct, docs, "docs", "sharedWithMeDate");
    def(IdGDataLastModifiedByMe, "GDataLastModifiedByMe", IdGDataValueElementConstruct, docs, "docs", "modifiedByMeDate");
    def(IdGDataWritersCanInvite, "GDataWritersCanInvite", IdGDataBoolValueConstruct, docs, "docs", "writersCanInvite");
    def(IdGDataDocDescription, "GDataDocDescription", IdGDataValueElementConstruct, docs, "docs", "description");
    def(IdGDataDocMD5Checksum, "GDataDocMD5Checksum", IdGDataValueElementConstruct, docs, "docs", "md5Checksum");
    def(IdGDataDocChangestamp, "GDataDocChangestamp", IdGDataValueConstruct, docs, "docs", "changestamp");
    def(IdGDataDocRemoved, "GDataDocRemoved", IdGDataImplicitValueConstruct, docs, "docs", "removed");
    def(IdGDataDocFilename, "GDataDocFilename", IdGDataValueElementConstruct, docs, "docs", "filename");
    def(IdGDataDocSuggestedFilename, "GDataDocSuggestedFilename", IdGDataValueElementConstruct, docs, "docs",
        "suggestedFilename");
    def(IdGDataDocLastCommented, "GDataDocLastCommented", IdGDataValueElementConstruct, docs, "docs", "lastCommented");

    // Document schema extensions
    def(IdGDataDocPublish, "GDataDocPublish", IdGDataValueConstruct, docs, "docs", "publish");
    def(IdGDataDocPublishAuto, "GDataDocPublishAuto", IdGDataValueConstruct, docs, "docs", "publishAuto");
    def(IdGDataDocPublishOutsideDomain, "GDataDocPublishOutsideDomain", IdGDataValueConstruct, docs, "docs",
        "publishOutsideDomain");
    def(IdGDataDocFeatureName, "GDataDocFeatureName", IdGDataValueElementConstruct, docs, "docs", "featureName");
    def(IdGDataDocFeatureRate, "GDataDocFeatureRate", IdGDataValueElementConstruct, docs, "docs", "featureRate");
    def(IdGDataDocFeature, "GDataDocFeature", IdGDataObject, docs, "docs", "feature");
    ext(IdGDataDocFeature, {IdGDataDocFeatureName, IdGDataDocFeatureRate});
    // Keeps its size as the element's text, through the base, and adds a "kind" attribute beside
    // it.
    def(IdGDataDocMaxUploadSize, "GDataDocMaxUploadSize", IdGDataValueElementConstruct, docs, "docs", "maxUploadSize")
        .attributes = {QStringLiteral("kind")};
    // Holds the source and target attributes for the import and export rows, which differ only in
    // element name; this row has none.
    def(IdGDataDocTransferFormat, "GDataDocTransferFormat", IdGDataObject).attributes = {QStringLiteral("source"),
                                                                                         QStringLiteral("target")};
    def(IdGDataDocImportFormat, "GDataDocImportFormat", IdGDataDocTransferFormat, docs, "docs", "importFormat");
    def(IdGDataDocExportFormat, "GDataDocExportFormat", IdGDataDocTransferFormat, docs, "docs", "exportFormat");
    def(IdGDataQuotaBytesUsedInTrash, "GDataQuotaBytesUsedInTrash", IdGDataValueElementConstruct, docs, "docs",
        "quotaBytesUsedInTrash");
    def(IdGDataQuotaBytesTotal, "GDataQuotaBytesTotal", IdGDataValueElementConstruct, gd, "gd", "quotaBytesTotal");
    def(IdGDataQuotaBytesUsed, "GDataQuotaBytesUsed", IdGDataValueElementConstruct, gd, "gd", "quotaBytesUsed");
    def(IdGDataDocLargestChangestamp, "GDataDocLargestChangestamp", IdGDataValueConstruct, docs, "docs", "largestChangestamp");
    def(IdGDataLastModifiedBy, "GDataLastModifiedBy", IdGDataPerson, gd, "gd", "lastModifiedBy");
    // The element is called "withKey", unlike the class. It wraps role elements of its own, so the
    // two role rows are listed both here and directly on the access-control entry.
    def(IdGDataACLKeyedRole, "GDataACLKeyedRole", IdGDataObject, acl, "gAcl", "withKey").attributes = {QStringLiteral("key")};
    ext(IdGDataACLKeyedRole, {IdGDataACLRole, IdGDataACLAdditionalRole});
    // Only the additions to the entry list. Rows based on GDataEntryDocBase need no list of their
    // own for these, but revisions and metadata do not descend from it.
    ext(IdGDataEntryDocBase,
        {IdGDataFeedLink, IdGDataLastViewed, IdGDataSharedWithMe, IdGDataLastModifiedByMe, IdGDataWritersCanInvite,
         IdGDataLastModifiedBy, IdGDataQuotaBytesUsed, IdGDataDocDescription, IdGDataDocMD5Checksum, IdGDataDocChangestamp,
         IdGDataDocFilename, IdGDataDocSuggestedFilename, IdGDataDocLastCommented, IdGDataDocRemoved});

    GDataClass &revision = def(IdGDataEntryDocRevision, "GDataEntryDocRevision", IdGDataEntryBase);
    revision.factory = makeObject<GDataEntryDocRevision>;
    revision.standardKind = kind("#revision");
    revision.defaultServiceVersion = QStringLiteral("3.0");
    revision.docsVersionRule = true;
    ext(IdGDataEntryDocRevision, {IdGDataDocPublish, IdGDataDocPublishAuto, IdGDataDocPublishOutsideDomain});
    GDataClass &revisionFeed = def(IdGDataFeedDocRevision, "GDataFeedDocRevision", IdGDataFeedBase);
    revisionFeed.standardKind = kind("#revision");
    // Revision and access-control feeds set classForEntries, whereas the general feed and the
    // document list set defaultClassForEntries. The two are separate fields, so check which one a
    // new feed needs.
    revisionFeed.classForEntries = &revision;
    revisionFeed.defaultServiceVersion = QStringLiteral("3.0");
    revisionFeed.docsVersionRule = true;
    def(IdGDataEntryFileDoc, "GDataEntryFileDoc", IdGDataEntryDocBase).standardKind = kind("#file");
    def(IdGDataEntryDrawingDoc, "GDataEntryDrawingDoc", IdGDataEntryDocBase).standardKind = kind("#drawing");
    def(IdGDataEntrySiteDoc, "GDataEntrySiteDoc", IdGDataEntryDocBase).standardKind = kind("#site");
    // Describes the account and not a document, so it builds on the general entry and lists
    // formats, features, upload sizes and quota instead of the document elements.
    GDataClass &metadata = def(IdGDataEntryDocListMetadata, "GDataEntryDocListMetadata", IdGDataEntryBase);
    metadata.factory = makeObject<GDataEntryDocListMetadata>;
    metadata.standardKind = kind("#metadata");
    metadata.defaultServiceVersion = QStringLiteral("3.0");
    metadata.docsVersionRule = true;
    ext(IdGDataEntryDocListMetadata,
        {IdGDataDocExportFormat, IdGDataDocFeature, IdGDataDocImportFormat, IdGDataDocMaxUploadSize, IdGDataQuotaBytesTotal,
         IdGDataQuotaBytesUsed, IdGDataQuotaBytesUsedInTrash, IdGDataDocLargestChangestamp});
    // A change builds on the document entry, whose list already has the changestamp and "removed"
    // elements, so only the kind is new.
    def(IdGDataEntryDocChange, "GDataEntryDocChange", IdGDataEntryDocBase).standardKind = kind("#change");
    // Has a factory of its own, unlike the other document feeds, and names no entry class; its
    // entries have a registered kind, "#change".
    GDataClass &changeFeed = def(IdGDataFeedDocChange, "GDataFeedDocChange", IdGDataFeedBase);
    changeFeed.factory = makeObject<GDataFeedDocChange>;
    changeFeed.standardKind = kind("#change");
    changeFeed.defaultServiceVersion = QStringLiteral("3.0");
    changeFeed.docsVersionRule = true;
    ext(IdGDataFeedDocChange, {IdGDataDocLargestChangestamp});

    // Access-control rules
    GDataClass &aclEntry = def(IdGDataEntryACL, "GDataEntryACL", IdGDataEntryBase);
    aclEntry.factory = makeObject<GDataEntryACL>;
    // Access rules take their kind from the access-control namespace, so the kind() helper, which
    // starts from the docs namespace, doesn't fit here.
    aclEntry.standardKind = acl + QLatin1String("#accessRule");
    ext(IdGDataEntryACL, {IdGDataACLRole, IdGDataACLScope, IdGDataACLKeyedRole, IdGDataACLAdditionalRole});
    GDataClass &aclFeed = def(IdGDataFeedACL, "GDataFeedACL", IdGDataFeedBase);
    aclFeed.standardKind = acl + QLatin1String("#accessRule");
    aclFeed.classForEntries = &aclEntry;

    // Comes after the last def() and ext(), so finish() sees completed rows. Additions to a
    // descriptor belong above this loop. The reference matters, since a copy would leave the table
    // itself unfinished.
    for (GDataClass &c : t) // bases come before their subclasses in the table
        c.finish();
}

// Entries and feeds need separate maps because they share terms: "#revision", "#change" and
// "#accessRule" each name both an entry class and a feed class. In a single map the two would
// compete for the same key.
void registerKinds(const Table &t, GDataClassMap &entries, GDataClassMap &feeds)
{
    for (const GDataClass &c : t) {
        // Bases, elements and attributes have no kind and are reached through pointers or
        // accessors instead.
        if (c.standardKind.isEmpty())
            continue;
        const bool isFeed = c.isKindOf(t[IdGDataFeedBase]);
        GDataObject::registerClass(c, isFeed ? feeds : entries, gdataconfig::kindScheme(), c.standardKind);
    }
}

} // namespace

void registerFeedClasses()
{
    // Threads that arrive during the first call wait until it ends, and call_once makes what it
    // wrote visible to them, so the globals need no lock or atomic of their own.
    static std::once_flag once;
    std::call_once(once, [] {
        ensureXMLParserInitialised();
        // The work is done on local pointers that are passed along. Calling an accessor from
        // inside this lambda would enter call_once on the same flag again and deadlock.
        auto *table = new Table();
        buildTable(*table);
        auto *entries = new GDataClassMap();
        auto *feeds = new GDataClassMap();
        registerKinds(*table, *entries, *feeds);
        // Set only when table and maps are complete, so an exception on the way leaves the globals
        // null and lets a later call start afresh.
        g_entries = entries;
        g_feeds = feeds;
        g_table = table;
    });
}

const GDataClassMap &entryClassMap()
{
    registerFeedClasses();
    return *g_entries;
}

const GDataClassMap &feedClassMap()
{
    registerFeedClasses();
    return *g_feeds;
}

// Defines one accessor per class. Registration comes first because g_table is null before it, and
// the id made from the same name picks the row.
#define TW_GDATA_DEFINE(name)                                                                                                    \
    const GDataClass &GDataClasses::name()                                                                                       \
    {                                                                                                                            \
        registerFeedClasses();                                                                                                   \
        return (*g_table)[Id##name];                                                                                             \
    }
// A name added to the list in the header gets its id, declaration and accessor from the macros,
// but its row stays blank until buildTable() has a def() for it.
TW_GDATA_CLASSES(TW_GDATA_DEFINE)
#undef TW_GDATA_DEFINE

} // namespace tw
