#pragma once
// Every class of feed object, as one descriptor each. registerFeedClasses()
// builds the table and fills the entry and feed kind registries once (under
// std::call_once); after it the table and registries are read-only, so
// parses on several threads only read them. Every accessor below, and every
// parse entry point, calls it first; nothing registers from a static
// constructor.
#include "gdata/GDataObject.h"

namespace tw {

// One class a name, in the order of the table; kept as written.
// clang-format off
#define TW_GDATA_CLASSES(X) \
    X(GDataObject) X(GDataAttribute) X(GDataTextConstruct) X(GDataValueConstruct) X(GDataNameValueConstruct) \
    X(GDataValueElementConstruct) X(GDataImplicitValueConstruct) X(GDataBoolValueConstruct) \
    X(GDataPerson) X(GDataPersonName) X(GDataPersonEmail) X(GDataPersonURI) \
    X(GDataEntryBase) X(GDataFeedBase) X(GDataLink) X(GDataEntryLink) X(GDataFeedLink) X(GDataEntryContent) \
    X(GDataGenerator) X(GDataCategory) X(GDataACLRoleBase) X(GDataACLRole) X(GDataACLAdditionalRole) X(GDataACLScope) \
    X(GDataAtomID) X(GDataAtomPublishedDate) X(GDataAtomUpdatedDate) X(GDataAtomTitle) X(GDataAtomSubtitle) \
    X(GDataAtomSummary) X(GDataAtomRights) X(GDataAtomContent) X(GDataAtomAuthor) X(GDataAtomContributor) \
    X(GDataAtomIcon) X(GDataAtomLogo) X(GDataAtomPubEditedDate) X(GDataAtomPubDraft) X(GDataAtomPubControl) \
    X(GDataOpenSearchTotalResults) X(GDataOpenSearchStartIndex) X(GDataOpenSearchItemsPerPage) \
    X(GDataResourceID) X(GDataDeleted) X(GDataETagAttribute) X(GDataFieldsAttribute) X(GDataKindAttribute) \
    X(GDataBatchOperation) X(GDataBatchID) X(GDataBatchStatus) X(GDataBatchInterrupted) \
    X(GDataEntryDocBase) X(GDataEntryFolderDoc) X(GDataEntryPDFDoc) X(GDataEntryPresentationDoc) \
    X(GDataEntrySpreadsheetDoc) X(GDataEntryStandardDoc) X(GDataFeedDocList) X(GDataLastViewed) \
    X(GDataSharedWithMe) X(GDataLastModifiedByMe) X(GDataWritersCanInvite) X(GDataDocDescription) \
    X(GDataDocMD5Checksum) X(GDataDocChangestamp) X(GDataDocRemoved) X(GDataDocFilename) \
    X(GDataDocSuggestedFilename) X(GDataDocLastCommented) \
    X(GDataDocPublish) X(GDataDocPublishAuto) X(GDataDocPublishOutsideDomain) X(GDataDocFeatureName) \
    X(GDataDocFeatureRate) X(GDataDocFeature) X(GDataDocMaxUploadSize) X(GDataDocTransferFormat) \
    X(GDataDocImportFormat) X(GDataDocExportFormat) X(GDataQuotaBytesUsedInTrash) X(GDataQuotaBytesTotal) \
    X(GDataQuotaBytesUsed) X(GDataDocLargestChangestamp) X(GDataLastModifiedBy) X(GDataACLKeyedRole) \
    X(GDataEntryDocRevision) X(GDataFeedDocRevision) X(GDataEntryFileDoc) X(GDataEntryDrawingDoc) \
    X(GDataEntrySiteDoc) X(GDataEntryDocListMetadata) X(GDataEntryDocChange) X(GDataFeedDocChange) \
    X(GDataEntryACL) X(GDataFeedACL)
// clang-format on

struct GDataClasses {
#define TW_GDATA_ACCESSOR(name) static const GDataClass &name();
    TW_GDATA_CLASSES(TW_GDATA_ACCESSOR)
#undef TW_GDATA_ACCESSOR
};

void registerFeedClasses();
// The entry and feed kind registries (term, or {"scheme":"term"}, -> class).
const GDataClassMap &entryClassMap();
const GDataClassMap &feedClassMap();

} // namespace tw
