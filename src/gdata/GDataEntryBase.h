#pragma once
// One Atom entry: its standard elements and links, its class chosen by its
// kind, and the media that goes with it when it is uploaded.
#include "gdata/GDataAtomBase.h"

#include <QMap>

namespace tw {

class GDataEntryBase : public GDataAtomBase {
public:
    using GDataAtomBase::GDataAtomBase;
    using List = QList<std::shared_ptr<GDataEntryBase>>;

    // A new empty entry carrying the base namespaces.
    static std::shared_ptr<GDataEntryBase> entry(const GDataClass &cls = GDataClasses::GDataEntryBase());
    static QMap<QString, QString> baseGDataNamespaces();
    static QMap<QString, QString> batchNamespaces();
    static const GDataClass *entryClassForCategory(const QString &scheme, const QString &term);
    static const GDataClass *entryClassForKindAttributeValue(const QString &value);

    std::optional<GDataDateTime> publishedDate() const;
    void setPublishedDate(const std::optional<GDataDateTime> &date);
    std::optional<GDataDateTime> editedDate() const;
    void setEditedDate(const std::optional<GDataDateTime> &date);
    std::shared_ptr<GDataTextConstruct> summary() const;
    void setSummary(const std::shared_ptr<GDataTextConstruct> &summary);
    void setSummaryWithString(const QString &summary);
    std::shared_ptr<GDataEntryContent> content() const;
    void setContent(const std::shared_ptr<GDataEntryContent> &content);
    void setContentWithString(const QString &content);
    std::shared_ptr<GDataTextConstruct> rightsString() const;
    void setRightsString(const std::shared_ptr<GDataTextConstruct> &rights);
    void setRightsStringWithString(const QString &rights);
    GDataObjectPtr batchID() const;
    void setBatchID(const GDataObjectPtr &batchID);
    void setBatchIDWithString(const QString &batchID);
    GDataObjectPtr batchStatus() const;
    void setBatchStatus(const GDataObjectPtr &status);
    GDataObjectPtr batchInterrupted() const;
    void setBatchInterrupted(const GDataObjectPtr &interrupted);
    bool isDeleted() const;
    void setIsDeleted(bool deleted);

    GDataCategory::List categoriesWithScheme(const QString &scheme) const;
    std::shared_ptr<GDataCategory> kindCategory() const;

    GDataLink::List linksWithRelAttributeValue(const QString &rel) const;
    std::shared_ptr<GDataLink> uploadEditLink() const;
    std::shared_ptr<GDataLink> editLink() const;
    std::shared_ptr<GDataLink> editMediaLink() const;
    std::shared_ptr<GDataLink> HTMLLink() const;
    std::shared_ptr<GDataLink> ACLLink() const;
    bool canEdit() const { return editLink() != nullptr; }

    // Media to upload; in memory only, never part of the XML. A file is read
    // as the body is sent, never whole.
    QByteArray uploadData() const override { return m_uploadData; }
    void setUploadData(const QByteArray &data) { m_uploadData = data; }
    QString uploadFilePath() const { return m_uploadFilePath; }
    void setUploadFilePath(const QString &path) { m_uploadFilePath = path; }
    QUrl uploadLocationURL() const { return m_uploadLocationURL; }
    void setUploadLocationURL(const QUrl &url) { m_uploadLocationURL = url; }
    QString uploadMIMEType() const override { return m_uploadMIMEType; }
    void setUploadMIMEType(const QString &type) { m_uploadMIMEType = type; }
    // Stored percent-encoded (GDataUtilities' byte-wise strength).
    QString uploadSlug() const { return m_uploadSlug; }
    void setUploadSlug(const QString &slug);
    bool shouldUploadDataOnly() const override { return m_shouldUploadDataOnly; }
    void setShouldUploadDataOnly(bool dataOnly) { m_shouldUploadDataOnly = dataOnly; }
    QMap<QString, QString> contentHeaders() const;
    bool hasUploadMedia() const { return !m_uploadData.isEmpty() || !m_uploadFilePath.isEmpty(); }
    // With media and a MIME type: the media alone (data only), or a
    // multipart/related body of the entry's XML and the media.
    bool generateContentInputStream(GTMInputStreamFactory *stream, quint64 *length,
                                    QMap<QString, QString> *headers) const override;

    GDataXMLElement XMLElement() const override { return XMLElementWithExtensionsAndDefaultName(QStringLiteral("entry")); }
    bool isEqual(const GDataObject &other) const override;

protected:
    void copyFieldsTo(GDataObject &target) const override;

private:
    QByteArray m_uploadData;
    QString m_uploadFilePath;
    QUrl m_uploadLocationURL;
    QString m_uploadMIMEType;
    QString m_uploadSlug;
    bool m_shouldUploadDataOnly = false;
};

} // namespace tw
