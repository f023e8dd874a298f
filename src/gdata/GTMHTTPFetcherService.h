#pragma once
// Makes fetchers that share one set of settings, one fetch history and one
// authorizer, and runs at most maxRunningFetchersPerHost of them against one
// host at a time: the others wait per host and start, lowest servicePriority
// first (equal priorities in arrival order), on the thread that began them,
// as running ones stop. Admission and release take the service's lock; no
// fetcher is started or stopped while it is held.
#include "gdata/GTMHTTPFetcher.h"

#include <QHash>
#include <QList>
#include <memory>
#include <mutex>

namespace tw {

class GTMHTTPFetcherService : public std::enable_shared_from_this<GTMHTTPFetcherService> {
public:
    static std::shared_ptr<GTMHTTPFetcherService> create();
    ~GTMHTTPFetcherService();
    GTMHTTPFetcherService(const GTMHTTPFetcherService &) = delete;
    GTMHTTPFetcherService &operator=(const GTMHTTPFetcherService &) = delete;

    // A fetcher with the service's history, cookie method, authorizer,
    // user agent (when the request has none) and timeout.
    std::shared_ptr<GTMHTTPFetcher> fetcherWithRequest(const URLRequest &request);
    std::shared_ptr<GTMHTTPFetcher> fetcherWithURL(const QUrl &url);
    // The same for a fetcher the caller made (of a derived class).
    void configureFetcher(GTMHTTPFetcher &fetcher);

    // The fetcher protocol.
    bool fetcherShouldBeginFetching(const std::shared_ptr<GTMHTTPFetcher> &fetcher);
    bool isDelayingFetcher(const GTMHTTPFetcher *fetcher) const;
    void fetcherDidStop(const std::shared_ptr<GTMHTTPFetcher> &fetcher);

    int numberOfRunningFetchers() const;
    int numberOfDelayedFetchers() const;
    int numberOfFetchers() const { return numberOfRunningFetchers() + numberOfDelayedFetchers(); }
    void stopAllFetchers();

    unsigned maxRunningFetchersPerHost() const { return m_maxRunningFetchersPerHost; }
    void setMaxRunningFetchersPerHost(unsigned max) { m_maxRunningFetchersPerHost = max; }
    const QString &userAgent() const { return m_userAgent; }
    void setUserAgent(const QString &agent) { m_userAgent = agent; }
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    int cookieStorageMethod() const { return m_cookieStorageMethod; }
    void setCookieStorageMethod(int method) { m_cookieStorageMethod = method; }
    std::shared_ptr<GTMHTTPFetchHistory> fetchHistory() const { return m_fetchHistory; }
    std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer() const { return m_authorizer; }
    void setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer) { m_authorizer = std::move(authorizer); }

    bool shouldCacheETaggedData() const;
    void setShouldCacheETaggedData(bool cache);
    bool shouldRememberETags() const;
    void setShouldRememberETags(bool remember);
    quint64 ETaggedDataCacheCapacity() const;
    void setETaggedDataCacheCapacity(quint64 capacity);
    void clearETaggedDataCache();
    void clearHistory();

private:
    GTMHTTPFetcherService();
    static void startFetcher(const std::shared_ptr<GTMHTTPFetcher> &fetcher);

    using Fetchers = QList<std::shared_ptr<GTMHTTPFetcher>>;
    mutable std::mutex m_mutex;
    QHash<QString, Fetchers> m_delayedHosts;
    QHash<QString, Fetchers> m_runningHosts;
    unsigned m_maxRunningFetchersPerHost = 10;
    std::shared_ptr<GTMHTTPFetchHistory> m_fetchHistory;
    QString m_userAgent;
    double m_timeout = 0;
    int m_cookieStorageMethod = GTMHTTPFetcher::kCookieStorageMethodFetchHistory;
    std::shared_ptr<GTMFetcherAuthorizationProtocol> m_authorizer;
};

} // namespace tw
