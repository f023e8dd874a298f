#pragma once
// The engine of the feed services: builds the request for a feed, hands it
// to a fetcher of its fetcher service, parses the reply on its own thread
// pool, and calls back on the thread that started the fetch, once, with
// (ticket, object, error) where exactly one of object and error is given.
// A feed (or entry) is read only from an Atom "feed" (or "entry") root: any
// other well-formed reply, such as a portal's XHTML page, fails with -100.
// With next-link following on, the pages of a feed are gathered into one;
// after 26 further pages it stops and keeps the last page's "next" link, so
// a caller can tell the list is cut. The fetch keeps its ticket alive until
// it has called back, so a caller may drop the ticket it got; only
// cancelTicket() stops the callback.
//
// A parse job is a snapshot (the bytes, the class, the version) with an
// atomic cancel flag: the pool never touches the ticket or the fetcher; it
// only carries the ticket back to the starting thread.
//
// An object to post (an entry to insert or update, a batch feed) goes as its
// XML document; its ETag, when no other is given, becomes "If-Match" of an
// update or delete. An entry with media goes, with the upload chunk size at
// 0, as one streamed body (multipart/related: the XML, then the media; or
// the media alone); otherwise as a resumable upload in chunks, which goes on
// from what the server holds after a dropped connection.
#include "gdata/GDataFeedBase.h"
#include "gdata/GDataServiceTicket.h"
#include "gdata/GTMHTTPFetcherService.h"

#include <QThreadPool>
#include <functional>
#include <memory>

namespace tw {

class GDataServiceBase : public std::enable_shared_from_this<GDataServiceBase> {
public:
    using Ticket = std::shared_ptr<GDataServiceTicketBase>;
    using CompletionHandler =
        std::function<void(const Ticket &ticket, const std::shared_ptr<GDataObject> &object, const std::optional<Error> &error)>;

    static QString serviceErrorDomain(); // "<prefix>.GDataServiceDomain"
    static constexpr int kNoObject = -100;
    static constexpr int kWaitTimedOut = -101;
    static constexpr unsigned kMaxNextLinksFollowed = 25;
    // Set as the upload chunk size, it stands for the standard size.
    static constexpr quint32 kStandardUploadChunkSizeMarker = 0xFFFFFFFFu;
    static constexpr quint32 kMinimumUploadChunkSize = 50000;
    static constexpr const char *kParsingStartedNotification = "kGDataServiceTicketParsingStartedNotification";
    static constexpr const char *kParsingStoppedNotification = "kGDataServiceTicketParsingStoppedNotification";

    virtual ~GDataServiceBase();

    // The request for one URL: User-Agent, "GData-Version" unless the query
    // names a version, the method, and "If-None-Match" (GET) or "If-Match"
    // (PUT, DELETE, PATCH with a strong ETag).
    URLRequest requestForURL(const QUrl &url, const QString &etag = {}, const QByteArray &httpMethod = {}) const
    {
        return requestForURL(url, etag, httpMethod, nullptr);
    }
    // The same for one ticket (a subclass signs it).
    virtual URLRequest requestForURL(const QUrl &url, const QString &etag, const QByteArray &httpMethod,
                                     const GDataServiceTicketBase *ticket) const;
    // The same with "Accept", "Content-Type" (Atom, or XML for a PATCH of an
    // object) and "Cache-Control: no-cache".
    URLRequest objectRequestForURL(const QUrl &url, bool hasObject, const QString &etag, const QByteArray &httpMethod,
                                   const GDataServiceTicketBase *ticket = nullptr) const;

    // Unauthenticated GETs, parsed as the class given (by the reply's root
    // element when null); null when nothing was started (the handler has
    // then been called if the start failed).
    Ticket fetchPublicFeedWithURL(const QUrl &url, const GDataClass *feedClass, CompletionHandler handler);
    Ticket fetchPublicEntryWithURL(const QUrl &url, const GDataClass *entryClass, CompletionHandler handler);
    // Posts a batch feed (its "gd" and "batch" namespaces added when missing);
    // the reply is a feed of the same class, its unknown elements kept.
    Ticket fetchPublicFeedWithBatchFeed(const std::shared_ptr<GDataFeedBase> &batchFeed, const QUrl &batchURL,
                                        CompletionHandler handler);

    // A name and password offered to an HTTP challenge of the fetch's own
    // host. The password is held masked and wiped when replaced.
    virtual void setUserCredentialsWithUsername(const QString &username, const QString &password);
    QString username() const { return m_username; }
    QString password() const;

    QString serviceVersion() const;
    void setServiceVersion(const QString &version) { m_serviceVersion = version; }
    virtual QString defaultServiceVersion() const { return {}; }
    QString userAgent() const { return m_userAgent; }
    void setUserAgent(const QString &agent) { m_userAgent = GTMHTTPFetcher::cleanedUserAgentToken(agent); }
    void setExactUserAgent(const QString &agent) { m_userAgent = agent; }
    QString requestUserAgent() const;

    std::shared_ptr<GTMHTTPFetcherService> fetcherService() const { return m_fetcherService; }
    std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer() const { return m_fetcherService->authorizer(); }
    virtual void setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer);
    bool shouldCacheResponseData() const { return m_fetcherService->shouldCacheETaggedData(); }
    void setShouldCacheResponseData(bool cache) { m_fetcherService->setShouldCacheETaggedData(cache); }
    void clearResponseDataCache() { m_fetcherService->clearETaggedDataCache(); }
    bool serviceShouldFollowNextLinks() const { return m_serviceShouldFollowNextLinks; }
    void setServiceShouldFollowNextLinks(bool follow) { m_serviceShouldFollowNextLinks = follow; }
    bool isServiceRetryEnabled() const { return m_isServiceRetryEnabled; }
    void setIsServiceRetryEnabled(bool enabled) { m_isServiceRetryEnabled = enabled; }
    double serviceMaxRetryInterval() const { return m_serviceMaxRetryInterval; }
    void setServiceMaxRetryInterval(double seconds) { m_serviceMaxRetryInterval = seconds; }
    bool shouldServiceFeedsIgnoreUnknowns() const { return m_shouldServiceFeedsIgnoreUnknowns; }
    void setShouldServiceFeedsIgnoreUnknowns(bool ignore) { m_shouldServiceFeedsIgnoreUnknowns = ignore; }
    const GDataServiceTicketBase::UploadProgressHandler &serviceUploadProgressHandler() const
    {
        return m_serviceUploadProgressHandler;
    }
    void setServiceUploadProgressHandler(GDataServiceTicketBase::UploadProgressHandler handler)
    {
        m_serviceUploadProgressHandler = std::move(handler);
    }
    // Bytes per chunk of a media upload; 0 sends media in one request. The
    // marker becomes the upload fetcher's standard chunk size.
    quint32 serviceUploadChunkSize() const;
    void setServiceUploadChunkSize(quint32 size);
    virtual quint32 defaultServiceUploadChunkSize() const { return 0; }
    QVariant serviceUserData;
    QVariantMap serviceProperties;

    // Runs the event loop until the ticket has called back or timeoutSeconds
    // passed (never on the GUI thread).
    bool waitForTicket(const Ticket &ticket, double timeoutSeconds, std::shared_ptr<GDataObject> *object,
                       std::optional<Error> *error);

    // The user information of an error reply: "serverErrors" and "error"
    // from a server error document, else the body's text as "error".
    static QVariantMap userInfoForErrorResponseData(const QByteArray &data, const QByteArray &contentType,
                                                    const QVariantMap &previous);

protected:
    GDataServiceBase();
    virtual Ticket makeTicket();

    // One fetch's arguments, kept to follow next links or to run it again.
    struct Fetch {
        QUrl url;
        const GDataClass *objectClass = nullptr; // null: by the reply's root element
        bool expectsObject = true; // false: an empty reply succeeds (DELETE)
        GDataObjectPtr objectToPost;
        QByteArray httpMethod;
        QString etag;
        CompletionHandler handler;
        bool signedWithToken = false; // a refused sign-in token leads to one new sign-in
        bool keepsUnknowns = false; // the reply keeps its unknown elements (a batch)
    };
    static std::shared_ptr<Fetch> makeFetch(const QUrl &url, const GDataClass *objectClass, CompletionHandler handler);
    // A batch feed to post, its "gd" and "batch" namespaces added when missing.
    static std::shared_ptr<Fetch> makeBatchFetch(const std::shared_ptr<GDataFeedBase> &batchFeed, const QUrl &batchURL,
                                                 CompletionHandler handler);
    // Starts the fetch; the ticket, or null when nothing was started.
    Ticket fetchObject(const std::shared_ptr<Fetch> &fetch, const Ticket &givenTicket);
    // YES when a subclass takes over a failed fetch (nothing is reported now).
    virtual bool deferFailedFetch(const std::shared_ptr<Fetch> &, const Ticket &, const Error &) { return false; }
    // Reports (ticket, object, error) once and ends the ticket.
    void finish(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const std::shared_ptr<GDataObject> &object,
                const std::optional<Error> &error);

private:
    std::shared_ptr<GTMHTTPFetcher> fetcherForPostedObject(URLRequest request, const GDataObject &posted,
                                                           const QUrl &uploadLocation);
    void objectFetcherFinished(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const QByteArray &data,
                               const std::optional<Error> &error);
    void handleParsedObject(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const GDataObjectPtr &object,
                            const std::optional<Error> &parseError, bool emptyBody);
    bool fetchNextFeed(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const QUrl &next);

    std::shared_ptr<GTMHTTPFetcherService> m_fetcherService = GTMHTTPFetcherService::create();
    std::shared_ptr<QThreadPool> m_parsePool = std::make_shared<QThreadPool>();
    QString m_serviceVersion;
    QString m_userAgent;
    bool m_serviceShouldFollowNextLinks = false;
    bool m_isServiceRetryEnabled = false;
    double m_serviceMaxRetryInterval = 0;
    bool m_shouldServiceFeedsIgnoreUnknowns = false;
    GDataServiceTicketBase::UploadProgressHandler m_serviceUploadProgressHandler;
    std::optional<quint32> m_uploadChunkSize; // unset: the class's default
    QString m_username;
    QByteArray m_maskedPassword;
};

} // namespace tw
