#pragma once
// The document list service: its feed URLs under "https://<docs host>/feeds/"
// (the host is the setting "GDataDocsHost"), protocol version "3.0", and the
// folder listing the cloud screens use.
#include "gdata/GDataQuery.h"
#include "gdata/GDataServiceGoogle.h"

namespace tw {

class GDataServiceGoogleDocs : public GDataServiceGoogle {
public:
    static constexpr const char *kDocsHostKey = "GDataDocsHost";

    static std::shared_ptr<GDataServiceGoogleDocs> create();

    static QString serviceRootURLString(); // "https://<host>/feeds/"
    QString defaultServiceID() const override { return QStringLiteral("writely"); }
    QMap<QString, QString> standardServiceNamespaces() const override;
    static QString authorizationScope() { return serviceRootURLString(); }
    QString defaultServiceVersion() const override { return QStringLiteral("3.0"); }
    quint32 defaultServiceUploadChunkSize() const override { return kStandardUploadChunkSizeMarker; }

    static QUrl docsURLForUserID(const QString &userID, const QString &visibility, const QString &projection,
                                 const QString &resourceID, const QString &feedType, const QString &revisionID);
    static QUrl docsFeedURL();
    static QUrl folderContentsFeedURLForFolderID(const QString &resourceID);
    static QUrl docsUploadURL();
    static QUrl metadataEntryURLForUserID(const QString &userID);
    static QUrl changesFeedURLForUserID(const QString &userID);

    // The query's URL, fetched as a document list feed.
    Ticket fetchFeedWithQuery(const GDataQuery &query, CompletionHandler handler);
    using GDataServiceGoogle::fetchFeedWithQuery;
    // To the entry's upload edit link when it carries media to upload in chunks.
    Ticket fetchEntryByUpdatingEntry(const std::shared_ptr<GDataEntryBase> &entry, CompletionHandler handler);
    using GDataServiceGoogle::fetchEntryByUpdatingEntry;

private:
    GDataServiceGoogleDocs() = default;
};

} // namespace tw
