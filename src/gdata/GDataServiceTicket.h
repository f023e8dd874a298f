#pragma once
// The caller's handle on one feed fetch of a service: the per-fetch settings
// copied from the service, the fetcher in use, the pages gathered while
// following "next" links, the outcome, and the cancel. After cancelTicket()
// no callback runs, whatever stage the fetch had reached (a parse running on
// the service's pool is told through an atomic flag and its result dropped).
#include "gdata/GDataFeedBase.h"
#include "gdata/GTMHTTPFetcher.h"

#include <QDateTime>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>

namespace tw {

class GDataServiceBase;

class GDataServiceTicketBase : public std::enable_shared_from_this<GDataServiceTicketBase> {
public:
    static std::shared_ptr<GDataServiceTicketBase> ticketForService(const std::shared_ptr<GDataServiceBase> &service);
    virtual ~GDataServiceTicketBase();

    std::shared_ptr<GDataServiceBase> service() const { return m_service; }
    std::shared_ptr<GTMHTTPFetcher> currentFetcher() const { return m_currentFetcher; }
    void setCurrentFetcher(std::shared_ptr<GTMHTTPFetcher> fetcher) { m_currentFetcher = std::move(fetcher); }
    std::shared_ptr<GTMHTTPFetcher> objectFetcher() const { return m_objectFetcher; }
    void setObjectFetcher(std::shared_ptr<GTMHTTPFetcher> fetcher) { m_objectFetcher = std::move(fetcher); }
    GDataObjectPtr postedObject() const { return m_postedObject; }
    void setPostedObject(GDataObjectPtr object) { m_postedObject = std::move(object); }
    std::shared_ptr<GDataObject> fetchedObject() const { return m_fetchedObject; }
    void setFetchedObject(std::shared_ptr<GDataObject> object) { m_fetchedObject = std::move(object); }
    const std::optional<Error> &fetchError() const { return m_fetchError; }
    void setFetchError(const std::optional<Error> &error) { m_fetchError = error; }
    std::shared_ptr<GDataFeedBase> accumulatedFeed() const { return m_accumulatedFeed; }

    bool shouldFollowNextLinks() const { return m_shouldFollowNextLinks; }
    void setShouldFollowNextLinks(bool follow) { m_shouldFollowNextLinks = follow; }
    // Parsed feeds (only feeds) drop the elements their classes do not declare.
    bool shouldFeedsIgnoreUnknowns() const { return m_shouldFeedsIgnoreUnknowns; }
    void setShouldFeedsIgnoreUnknowns(bool ignore) { m_shouldFeedsIgnoreUnknowns = ignore; }
    bool isRetryEnabled() const { return m_isRetryEnabled; }
    void setIsRetryEnabled(bool enabled) { m_isRetryEnabled = enabled; }
    double maxRetryInterval() const { return m_maxRetryInterval; }
    void setMaxRetryInterval(double seconds) { m_maxRetryInterval = seconds; }
    std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer() const { return m_authorizer; }
    void setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> a) { m_authorizer = std::move(a); }
    bool hasCalledCallback() const { return m_hasCalledCallback; }
    void setHasCalledCallback(bool called) { m_hasCalledCallback = called; }
    unsigned nextLinksFollowedCounter() const { return m_nextLinksFollowedCounter; }
    void setNextLinksFollowedCounter(unsigned count) { m_nextLinksFollowedCounter = count; }
    QVariant userData;
    QVariantMap properties;

    int statusCode() const { return m_objectFetcher ? m_objectFetcher->statusCode() : 0; }

    // Upload progress: (ticket, bytes delivered so far, bytes in all), on the
    // fetch's thread. Set after the fetch began, it still takes effect.
    using UploadProgressHandler =
        std::function<void(const std::shared_ptr<GDataServiceTicketBase> &ticket, quint64 deliveredBytes, quint64 totalBytes)>;
    const UploadProgressHandler &uploadProgressHandler() const { return m_uploadProgressHandler; }
    void setUploadProgressHandler(UploadProgressHandler handler);
    // Routes the object fetcher's sent-data reports to the progress handler.
    void relayUploadProgress();
    // Passed to a resumable upload; nothing happens for other fetches.
    void pauseUpload();
    void resumeUpload();
    bool isUploadPaused() const;

    // The first page becomes the gathered feed; later pages give their entries only.
    void accumulateFeed(const std::shared_ptr<GDataFeedBase> &page);
    virtual void cancelTicket();
    bool isCancelled() const { return m_cancelled; }

    // The flag a parse job of this ticket reads; a new one for each parse.
    std::shared_ptr<std::atomic<bool>> beginParse();
    void endParse() { m_parseCancel.reset(); }
    // The thread that started the fetch: the parse result is queued to its
    // event dispatcher, which lives as long as the thread does.
    QThread *callbackThread() const { return m_callbackThread; }
    void recordCallbackThread()
    {
        m_callbackThread = QThread::currentThread();
        m_callbackReceiver = threadHandOffReceiver();
    }
    // Where work for the callback thread is handed; null once it has ended.
    HandOffReceiver *callbackReceiver() const { return m_callbackReceiver; }

protected:
    explicit GDataServiceTicketBase(std::shared_ptr<GDataServiceBase> service);

private:
    std::shared_ptr<GDataServiceBase> m_service;
    std::shared_ptr<GTMHTTPFetcher> m_currentFetcher;
    std::shared_ptr<GTMHTTPFetcher> m_objectFetcher;
    GDataObjectPtr m_postedObject;
    std::shared_ptr<GDataObject> m_fetchedObject;
    std::shared_ptr<GDataFeedBase> m_accumulatedFeed;
    std::optional<Error> m_fetchError;
    std::shared_ptr<std::atomic<bool>> m_parseCancel;
    std::shared_ptr<GTMFetcherAuthorizationProtocol> m_authorizer;
    UploadProgressHandler m_uploadProgressHandler;
    QThread *m_callbackThread = nullptr;
    QPointer<HandOffReceiver> m_callbackReceiver; // of m_callbackThread
    bool m_shouldFollowNextLinks = false;
    bool m_shouldFeedsIgnoreUnknowns = false;
    bool m_isRetryEnabled = false;
    double m_maxRetryInterval = 0;
    bool m_hasCalledCallback = false;
    bool m_cancelled = false;
    unsigned m_nextLinksFollowedCounter = 0;
};

// The ticket of the Google service: the password sign-in it waits for, and
// the sign-in token and credential date in force when it was made.
class GDataServiceTicket : public GDataServiceTicketBase {
public:
    static std::shared_ptr<GDataServiceTicket> ticketForService(const std::shared_ptr<GDataServiceBase> &service);

    std::shared_ptr<GTMHTTPFetcher> authFetcher() const { return m_authFetcher; }
    void setAuthFetcher(std::shared_ptr<GTMHTTPFetcher> fetcher) { m_authFetcher = std::move(fetcher); }
    const QString &authToken() const { return m_authToken; }
    void setAuthToken(const QString &token) { m_authToken = token; }
    const QDateTime &credentialDate() const { return m_credentialDate; }

    // Stops the sign-in this ticket waits for (when no other waits), then cancels.
    void cancelTicket() override;

private:
    explicit GDataServiceTicket(std::shared_ptr<GDataServiceBase> service);
    std::shared_ptr<GTMHTTPFetcher> m_authFetcher;
    QString m_authToken;
    QDateTime m_credentialDate;
};

} // namespace tw
