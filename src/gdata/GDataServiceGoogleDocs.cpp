/*
 * Builds the document list service's addresses and adapts the base service's fetch and update
 * calls to documents. Every address starts from serviceRootURLString, which reads the host setting
 * at each call, so a changed setting shows in the next URL built. User and resource IDs are
 * percent-encoded before they are joined in, while visibility, projection, feed type and revision
 * go in as given and must already be legal in a URL.
 */
#include "gdata/GDataServiceGoogleDocs.h"

#include "gdata/GDataClasses.h"
#include "gdata/GDataConfig.h"
#include "gdata/GDataDocs.h"
#include "gdata/GDataUtilities.h"
#include "platform/core/UserDefaults.h"

namespace tw {

std::shared_ptr<GDataServiceGoogleDocs> GDataServiceGoogleDocs::create()
{
    return std::shared_ptr<GDataServiceGoogleDocs>(new GDataServiceGoogleDocs);
}

QString GDataServiceGoogleDocs::serviceRootURLString()
{
    QString host = UserDefaults::standard().stringForKey(QString::fromLatin1(kDocsHostKey));
    // An empty setting falls back to the configured default host, so the root is never built from
    // an empty setting.
    if (host.isEmpty())
        host = gdataconfig::docsHost();
    return QStringLiteral("https://%1/feeds/").arg(host);
}

QUrl GDataServiceGoogleDocs::docsURLForUserID(const QString &userID, const QString &visibility, const QString &projection,
                                              const QString &resourceID, const QString &feedType, const QString &revisionID)
{
    // The several-argument form of arg() fills all places in one pass, so the "%3A" of an encoded
    // ID is not taken for place marker 3. With user "default", "private", a null projection,
    // resource "folder:1" and feed type "contents" the path ends in
    // "default/private/full/folder%3A1/contents".
    QString url = QStringLiteral("%1%2/%3/%4")
                      .arg(serviceRootURLString(), GDataUtilities::stringByURLEncodingForURI(userID), visibility,
                           projection.isNull() ? QStringLiteral("full") : projection);
    if (!resourceID.isEmpty())
        url += u'/' + GDataUtilities::stringByURLEncodingForURI(resourceID);
    if (!feedType.isEmpty())
        url += u'/' + feedType;
    if (!revisionID.isEmpty())
        url += u'/' + revisionID;
    // Strict mode gives an invalid QUrl for illegal characters instead of repairing them.
    return QUrl(url, QUrl::StrictMode);
}

QUrl GDataServiceGoogleDocs::docsFeedURL()
{
    return docsURLForUserID(QStringLiteral("default"), QStringLiteral("private"), QStringLiteral("full"), {}, {}, {});
}

QUrl GDataServiceGoogleDocs::folderContentsFeedURLForFolderID(const QString &resourceID)
{
    return docsURLForUserID(QStringLiteral("default"), QStringLiteral("private"), QStringLiteral("full"), resourceID,
                            QStringLiteral("contents"), {});
}

QUrl GDataServiceGoogleDocs::docsUploadURL()
{
    return QUrl(serviceRootURLString() + QStringLiteral("upload/create-session/default/private/full"));
}

QUrl GDataServiceGoogleDocs::metadataEntryURLForUserID(const QString &userID)
{
    return QUrl(serviceRootURLString() + QStringLiteral("metadata/") + GDataUtilities::stringByURLEncodingForURI(userID));
}

QUrl GDataServiceGoogleDocs::changesFeedURLForUserID(const QString &userID)
{
    return QUrl(serviceRootURLString() + GDataUtilities::stringByURLEncodingForURI(userID) + QStringLiteral("/private/changes"));
}

GDataServiceBase::Ticket GDataServiceGoogleDocs::fetchFeedWithQuery(const GDataQuery &query, CompletionHandler handler)
{
    return fetchFeedWithQuery(query, &GDataClasses::GDataFeedDocList(), std::move(handler));
}

QMap<QString, QString> GDataServiceGoogleDocs::standardServiceNamespaces() const
{
    return GDataDocConstants::baseDocumentNamespaces();
}

GDataServiceBase::Ticket GDataServiceGoogleDocs::fetchEntryByUpdatingEntry(const std::shared_ptr<GDataEntryBase> &entry,
                                                                           CompletionHandler handler)
{
    // Media alone is not enough: with a chunk size of 0 the entry goes to its plain edit link. The
    // entry must not be null.
    const bool chunked = entry->hasUploadMedia() && serviceUploadChunkSize() > 0;
    const auto link = chunked ? entry->uploadEditLink() : entry->editLink();
    // A missing link is passed on as an empty QUrl, which leaves the outcome to the base method.
    return GDataServiceGoogle::fetchEntryByUpdatingEntry(entry, link ? QUrl(link->href()) : QUrl(), std::move(handler));
}

} // namespace tw
