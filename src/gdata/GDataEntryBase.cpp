/*
 * Gives an Atom entry typed accessors for its standard elements and builds the request body that
 * uploads the entry with its media. The element setters store their values as extension objects
 * keyed by class descriptor, so what they set is written out by the inherited XML code. The upload
 * fields are plain members instead: contentHeaders and generateContentInputStream read them, and
 * they never enter the XML. Media and a MIME type must both be set before
 * generateContentInputStream is called, or it returns false.
 */
#include "gdata/GDataEntryBase.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataUtilities.h"

namespace tw {

using C = GDataClasses;

std::shared_ptr<GDataEntryBase> GDataEntryBase::entry(const GDataClass &cls)
{
    // Only an entry made here gets the base namespaces. One parsed from XML takes the namespaces
    // declared on its own element in initWithXMLElement.
    auto entry = make<GDataEntryBase>(cls);
    if (entry)
        entry->setNamespaces(baseGDataNamespaces());
    return entry;
}

QMap<QString, QString> GDataEntryBase::baseGDataNamespaces()
{
    // The empty key is the default namespace, so unprefixed names such as "entry" belong to Atom.
    return {{QString(""), gdataconfig::atomNamespace()},
            {QStringLiteral("gd"), gdataconfig::gdataNamespace()},
            {QStringLiteral("app"), gdataconfig::atomPubNamespace()}};
}

QMap<QString, QString> GDataEntryBase::batchNamespaces() { return {{QStringLiteral("batch"), gdataconfig::batchNamespace()}}; }

const GDataClass *GDataEntryBase::entryClassForCategory(const QString &scheme, const QString &term)
{
    return classForCategory(scheme, term, entryClassMap());
}

const GDataClass *GDataEntryBase::entryClassForKindAttributeValue(const QString &value)
{
    // The null scheme makes classForCategory stop after the bare term, so a class registered under
    // a scheme other than the kind scheme is not found this way.
    return classForCategory(QString(), value, entryClassMap());
}

std::optional<GDataDateTime> GDataEntryBase::publishedDate() const { return dateTimeValueOf(*this, C::GDataAtomPublishedDate()); }
void GDataEntryBase::setPublishedDate(const std::optional<GDataDateTime> &d)
{
    setDateTimeValueOf(*this, C::GDataAtomPublishedDate(), d);
}
std::optional<GDataDateTime> GDataEntryBase::editedDate() const { return dateTimeValueOf(*this, C::GDataAtomPubEditedDate()); }
void GDataEntryBase::setEditedDate(const std::optional<GDataDateTime> &d)
{
    setDateTimeValueOf(*this, C::GDataAtomPubEditedDate(), d);
}
std::shared_ptr<GDataTextConstruct> GDataEntryBase::summary() const { return textOf(C::GDataAtomSummary()); }
void GDataEntryBase::setSummary(const std::shared_ptr<GDataTextConstruct> &t)
{
    // A null construct removes the summary, because setObjectForExtensionClass drops the slot when
    // it is given null.
    setObjectForExtensionClass(t, C::GDataAtomSummary());
}
void GDataEntryBase::setSummaryWithString(const QString &s) { setTextOf(C::GDataAtomSummary(), s); }
std::shared_ptr<GDataEntryContent> GDataEntryBase::content() const
{
    return objectForExtensionClass<GDataEntryContent>(C::GDataAtomContent());
}
void GDataEntryBase::setContent(const std::shared_ptr<GDataEntryContent> &c)
{
    setObjectForExtensionClass(c, C::GDataAtomContent());
}
void GDataEntryBase::setContentWithString(const QString &s) { setContent(GDataEntryContent::contentWithString(s)); }
std::shared_ptr<GDataTextConstruct> GDataEntryBase::rightsString() const { return textOf(C::GDataAtomRights()); }
void GDataEntryBase::setRightsString(const std::shared_ptr<GDataTextConstruct> &t)
{
    setObjectForExtensionClass(t, C::GDataAtomRights());
}
void GDataEntryBase::setRightsStringWithString(const QString &s) { setTextOf(C::GDataAtomRights(), s); }
GDataObjectPtr GDataEntryBase::batchID() const { return objectForExtensionClass(C::GDataBatchID()); }
void GDataEntryBase::setBatchID(const GDataObjectPtr &o) { setObjectForExtensionClass(o, C::GDataBatchID()); }
void GDataEntryBase::setBatchIDWithString(const QString &s)
{
    // Null removes the batch ID, while an empty string that is not null is still passed on to
    // batchIDWithString.
    setBatchID(s.isNull() ? nullptr : GDataBatch::batchIDWithString(s));
}
GDataObjectPtr GDataEntryBase::batchStatus() const { return objectForExtensionClass(C::GDataBatchStatus()); }
void GDataEntryBase::setBatchStatus(const GDataObjectPtr &o) { setObjectForExtensionClass(o, C::GDataBatchStatus()); }
GDataObjectPtr GDataEntryBase::batchInterrupted() const { return objectForExtensionClass(C::GDataBatchInterrupted()); }
void GDataEntryBase::setBatchInterrupted(const GDataObjectPtr &o) { setObjectForExtensionClass(o, C::GDataBatchInterrupted()); }
// The presence of the element is the whole flag; its content is not looked at.
bool GDataEntryBase::isDeleted() const { return objectForExtensionClass(C::GDataDeleted()) != nullptr; }
void GDataEntryBase::setIsDeleted(bool deleted)
{
    // False passes null, which removes the marker element, so a restored entry is written without
    // it.
    setObjectForExtensionClass(deleted ? GDataValueConstruct::implicitValue(C::GDataDeleted()) : nullptr, C::GDataDeleted());
}

GDataCategory::List GDataEntryBase::categoriesWithScheme(const QString &scheme) const
{
    return GDataCategory::categoriesWithScheme(scheme, categories());
}

std::shared_ptr<GDataCategory> GDataEntryBase::kindCategory() const
{
    // An entry may have no category with the kind scheme, so callers must expect null, as
    // GDataFeedBase::entriesWithCategoryKind does.
    return GDataUtilities::firstObjectFromArray(categories(), gdataconfig::kindScheme(),
                                                [](const auto &c) { return c->scheme(); });
}

GDataLink::List GDataEntryBase::linksWithRelAttributeValue(const QString &rel) const
{
    return GDataUtilities::objectsFromArray(links(), rel, [](const auto &l) { return l->rel(); });
}

std::shared_ptr<GDataLink> GDataEntryBase::uploadEditLink() const { return gdataLink("#resumable-edit-media"); }
std::shared_ptr<GDataLink> GDataEntryBase::editLink() const { return linkWithRelAttributeValue(QStringLiteral("edit")); }
std::shared_ptr<GDataLink> GDataEntryBase::editMediaLink() const
{
    return linkWithRelAttributeValue(QStringLiteral("edit-media"));
}
std::shared_ptr<GDataLink> GDataEntryBase::HTMLLink() const
{
    return linkWithRelAttributeValue(QStringLiteral("alternate"), QStringLiteral("text/html"));
}
std::shared_ptr<GDataLink> GDataEntryBase::ACLLink() const
{
    return linkWithRelAttributeValue(gdataconfig::aclNamespace() + QLatin1String("#accessControlList"));
}

void GDataEntryBase::setUploadSlug(const QString &slug)
{
    // Encoding happens once, here, and contentHeaders sends the stored text as it is. Handing the
    // value of uploadSlug() back to this setter would encode it a second time.
    m_uploadSlug = GDataUtilities::stringByPercentEncodingUTF8ForString(slug);
}

QMap<QString, QString> GDataEntryBase::contentHeaders() const
{
    // Without a MIME type there are no headers at all, not even a slug that has been set.
    if (m_uploadMIMEType.isNull())
        return {};
    QMap<QString, QString> headers{{QStringLiteral("Content-Type"), m_uploadMIMEType},
                                   {QStringLiteral("MIME-Version"), QStringLiteral("1.0")}};
    if (!m_uploadSlug.isNull())
        headers.insert(QStringLiteral("Slug"), m_uploadSlug);
    return headers;
}

// Chooses between two bodies, builds the stream factory, length and headers for it in locals, and
// hands them out only at the end. Each output pointer may be null if the caller doesn't want that
// value.
bool GDataEntryBase::generateContentInputStream(GTMInputStreamFactory *stream, quint64 *length,
                                                QMap<QString, QString> *headers) const
{
    // Data in memory wins: the file path is used only when the byte array is empty, so setting
    // both uploads the data.
    const GTMStreamPiece media{m_uploadData, m_uploadData.isEmpty() ? m_uploadFilePath : QString()};
    // Returning here leaves the three outputs untouched, so a caller must test the result before
    // it reads them.
    if (media.length() <= 0 || m_uploadMIMEType.isEmpty())
        return false;
    GTMInputStreamFactory factory;
    quint64 size = 0;
    QMap<QString, QString> fields;
    // With data only, the request describes the media itself, so its Content-Type is the media's
    // MIME type. Otherwise that type moves to the media's part and the request is
    // multipart/related.
    if (m_shouldUploadDataOnly) {
        factory = GTMGatherInputStream::factoryWithArray({media});
        size = quint64(media.length());
        fields = contentHeaders();
    } else {
        GTMMIMEDocument document;
        // The entry's XML goes in first, because multipart/related takes the first part as the
        // root unless told otherwise. Only the root element is written, and toUtf8() matches the
        // charset named in the header.
        document.addPartWithHeaders({{QStringLiteral("Content-Type"), QStringLiteral("application/atom+xml; charset=UTF-8")}},
                                    XMLDocument().rootElement().XMLString().toUtf8());
        const GTMMIMEPart::Headers mediaHeaders{{QStringLiteral("Content-Type"), m_uploadMIMEType},
                                                {QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("binary")}};
        // The path is empty exactly when the data was chosen above, so this picks the same source
        // that was measured.
        if (media.filePath.isEmpty())
            document.addPartWithHeaders(mediaHeaders, media.data);
        else
            document.addPartWithHeadersFile(mediaHeaders, media.filePath);
        // The boundary comes with the generated body, so the request's Content-Type can only be
        // put together after this call.
        const GTMMIMEDocument::Body body = document.generateInputStream();
        factory = body.factory;
        size = body.length;
        fields = {{QStringLiteral("Content-Type"), QStringLiteral("multipart/related; boundary=\"%1\"").arg(body.boundary)},
                  {QStringLiteral("MIME-Version"), QStringLiteral("1.0")}};
        if (!m_uploadSlug.isNull())
            fields.insert(QStringLiteral("Slug"), m_uploadSlug);
    }
    if (stream)
        *stream = factory;
    if (length)
        *length = size;
    if (headers)
        *headers = fields;
    return true;
}

bool GDataEntryBase::isEqual(const GDataObject &other) const
{
    if (this == &other)
        return true;
    const auto *entry = dynamic_cast<const GDataEntryBase *>(&other);
    if (!entry || !GDataObject::isEqual(other))
        return false;
    // QByteArray's == treats null and empty as equal, so the isNull comparison is what tells data
    // never set from data set to nothing.
    return m_uploadData == entry->m_uploadData && m_uploadData.isNull() == entry->m_uploadData.isNull() &&
        GDataUtilities::equalOrBothNil(m_uploadMIMEType, entry->m_uploadMIMEType) &&
        GDataUtilities::equalOrBothNil(m_uploadSlug, entry->m_uploadSlug) &&
        m_shouldUploadDataOnly == entry->m_shouldUploadDataOnly;
}

void GDataEntryBase::copyFieldsTo(GDataObject &target) const
{
    GDataObject::copyFieldsTo(target);
    // The cast relies on copy(), which makes the target with the factory of this object's own
    // class descriptor.
    auto &entry = static_cast<GDataEntryBase &>(target);
    entry.m_uploadData = m_uploadData;
    entry.m_uploadFilePath = m_uploadFilePath;
    entry.m_uploadLocationURL = m_uploadLocationURL;
    entry.m_uploadMIMEType = m_uploadMIMEType;
    entry.m_uploadSlug = m_uploadSlug; // already encoded: assigned, not encoded again
    entry.m_shouldUploadDataOnly = m_shouldUploadDataOnly;
}

} // namespace tw
