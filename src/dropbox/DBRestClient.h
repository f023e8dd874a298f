#pragma once
// The client side of the service's REST interface, version 1, for one linked
// user of a session. Every operation sends one signed HTTPS request at once
// and reports through the delegate, on the calling thread. Destroying the
// client cancels every running request; no callback follows.
//
// The client holds its session. When its user has been unlinked, an
// operation sends nothing and fails through its failure callback with HTTP
// status 401 in the service error domain, on the next turn of the event loop.
#include "dropbox/DBMetadata.h"
#include "dropbox/DBRequest.h"
#include "dropbox/DBSession.h"

#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <memory>
#include <set>

namespace tw {

class DBRestClient;

// Every callback is optional. Of the alternative forms of one outcome (the
// loadedFile… family, loadedThumbnail…, uploadedFile…) only the first one a
// delegate implements is called: the base versions mark themselves as not
// implemented.
class DBRestClientDelegate {
public:
    virtual ~DBRestClientDelegate() = default;
    virtual void restClientLoadedMetadata(DBRestClient *, const DBMetadata &) {}
    virtual void restClientMetadataUnchangedAtPath(DBRestClient *, const QString &) {}
    virtual void restClientLoadMetadataFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientLoadedFile(DBRestClient *, const QString &) { notImplemented(); }
    virtual void restClientLoadedFileContentTypeMetadata(DBRestClient *, const QString &, const QString &, const DBMetadata &)
    {
        notImplemented();
    }
    virtual void restClientLoadedFileContentType(DBRestClient *, const QString &, const QString &) { notImplemented(); }
    virtual void restClientLoadedFileContentTypeETag(DBRestClient *, const QString &, const QString &, const QString &)
    {
        notImplemented();
    }
    virtual void restClientLoadProgress(DBRestClient *, float, const QString &) {}
    virtual void restClientLoadFileFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientLoadedThumbnailMetadata(DBRestClient *, const QString &, const DBMetadata &) { notImplemented(); }
    virtual void restClientLoadedThumbnail(DBRestClient *, const QString &) { notImplemented(); }
    virtual void restClientLoadThumbnailFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientUploadedFileFromMetadata(DBRestClient *, const QString &, const QString &, const DBMetadata &)
    {
        notImplemented();
    }
    virtual void restClientUploadedFileFrom(DBRestClient *, const QString &, const QString &) { notImplemented(); }
    virtual void restClientUploadProgress(DBRestClient *, float, const QString &, const QString &) {}
    virtual void restClientUploadFileFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientLoadedRevisions(DBRestClient *, const std::vector<DBMetadata> &, const QString &) {}
    virtual void restClientLoadRevisionsFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientRestoredFile(DBRestClient *, const DBMetadata &) {}
    virtual void restClientRestoreFileFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientMovedPath(DBRestClient *, const QString &, const QString &) {}
    virtual void restClientMovePathFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientCopiedPath(DBRestClient *, const QString &, const QString &) {}
    virtual void restClientCopyPathFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientDeletedPath(DBRestClient *, const QString &) {}
    virtual void restClientDeletePathFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientCreatedFolder(DBRestClient *, const DBMetadata &) {}
    virtual void restClientCreateFolderFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientLoadedAccountInfo(DBRestClient *, const DBAccountInfo &) {}
    virtual void restClientLoadAccountInfoFailedWithError(DBRestClient *, const Error &) {}
    // The results are absent when the reply was not a list.
    virtual void restClientLoadedSearchResults(DBRestClient *, const std::optional<std::vector<DBMetadata>> &, const QString &,
                                               const QString &)
    {
    }
    virtual void restClientSearchFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientLoadedSharableLink(DBRestClient *, const QString &, const QString &) {}
    virtual void restClientLoadSharableLinkFailedWithError(DBRestClient *, const Error &) {}
    virtual void restClientLoadedStreamableURL(DBRestClient *, const QUrl &, const QString &) {}
    virtual void restClientLoadStreamableURLFailedWithError(DBRestClient *, const Error &) {}

protected:
    static void notImplemented();
};

class DBRestClient {
public:
    // None without a session. The user id defaults to the session's first user.
    static std::unique_ptr<DBRestClient> create(std::shared_ptr<DBSession> session);
    static std::unique_ptr<DBRestClient> create(std::shared_ptr<DBSession> session, const QString &userId);
    ~DBRestClient();

    DBRestClientDelegate *delegate() const { return m_delegate; }
    void setDelegate(DBRestClientDelegate *delegate) { m_delegate = delegate; }
    int requestCount() const;

    void loadMetadata(const QString &path);
    void loadMetadataWithHash(const QString &path, const QString &hash);
    void loadMetadataAtRev(const QString &path, const QString &rev);
    void loadMetadataWithParams(const QString &path, const StringPairs &params);
    void loadFile(const QString &path, const QString &destinationPath);
    void loadFileAtRev(const QString &path, const QString &rev, const QString &destinationPath);
    void cancelFileLoad(const QString &path);
    void loadThumbnail(const QString &path, const QString &size, const QString &destinationPath);
    void cancelThumbnailLoad(const QString &path, const QString &size);
    void uploadFile(const QString &filename, const QString &toPath, const QString &sourcePath);
    void uploadFileWithParentRev(const QString &filename, const QString &toPath, const QString &parentRev,
                                 const QString &sourcePath);
    void uploadFileParams(const QString &filename, const QString &toPath, const QString &sourcePath, const StringPairs &params);
    void cancelFileUpload(const QString &destinationPath);
    void loadRevisionsForFile(const QString &path, int limit = 10);
    void restoreFile(const QString &path, const QString &rev);
    void moveFrom(const QString &fromPath, const QString &toPath);
    void copyFrom(const QString &fromPath, const QString &toPath);
    void deletePath(const QString &path);
    void createFolder(const QString &path);
    void loadAccountInfo();
    void searchPath(const QString &path, const QString &keyword);
    void loadSharableLinkForFile(const QString &path);
    void loadStreamableURLForFile(const QString &path);

    // "PNG" for paths ending in .png or .gif (any case), else "JPEG".
    static QString thumbnailFormat(const QString &path);
    // "<display name without blanks>/<version> OfficialDropboxIosSdk/1.1", computed once.
    static QString userAgent();

private:
    DBRestClient(std::shared_ptr<DBSession> session, const QString &userId);

    // The signed request; none when the user is no longer linked.
    std::optional<URLRequest> requestWithHost(const QString &host, const QString &path, const StringPairs &params,
                                              const QString &method = QStringLiteral("GET")) const;
    std::optional<URLRequest> uploadRequest(const QString &destination, const QFileInfo &source, const StringPairs &params) const;
    // Sends the request, or, without one, fails the operation without sending.
    std::shared_ptr<DBRequest> start(const std::optional<URLRequest> &request, void (DBRestClient::*handler)(DBRequest &),
                                     const QVariantMap &userInfo);
    void keep(const std::shared_ptr<DBRequest> &request) { m_requests.insert(request); }
    // Takes the request out of whichever collection holds it.
    std::shared_ptr<DBRequest> detach(DBRequest &request);
    bool checkForAuthenticationFailure(const DBRequest &request);
    QString pathInRoot(const QString &path) const { return QStringLiteral("/%1%2").arg(m_root, path); }

    void requestDidLoadMetadata(DBRequest &request);
    void didParseMetadata(const DBMetadata &metadata);
    void parseMetadataFailed(const QVariantMap &userInfo);
    void requestDidLoadFile(DBRequest &request);
    void requestLoadProgress(DBRequest &request);
    void requestDidLoadThumbnail(DBRequest &request);
    void requestDidUploadFile(DBRequest &request);
    void requestUploadProgress(DBRequest &request);
    void requestDidLoadRevisions(DBRequest &request);
    void requestDidRestoreFile(DBRequest &request);
    void requestDidMovePath(DBRequest &request);
    void requestDidCopyPath(DBRequest &request);
    void requestDidDeletePath(DBRequest &request);
    void requestDidCreateDirectory(DBRequest &request);
    void requestDidLoadAccountInfo(DBRequest &request);
    void requestDidSearchPath(DBRequest &request);
    void requestDidLoadSharableLink(DBRequest &request);
    void requestDidLoadStreamableURL(DBRequest &request);

    std::shared_ptr<DBSession> m_session;
    QString m_userId;
    QString m_root;
    std::set<std::shared_ptr<DBRequest>> m_requests;
    QHash<QString, std::shared_ptr<DBRequest>> m_loadRequests;
    QHash<QString, std::shared_ptr<DBRequest>> m_imageLoadRequests;
    QHash<QString, std::shared_ptr<DBRequest>> m_uploadRequests;
    DBRestClientDelegate *m_delegate = nullptr;
    // Goes with the client: background parses hand their result back to the
    // main thread only while it lives, and a delegate call that destroyed the
    // client leaves a null QPointer to it behind.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace tw
