/*
 * Hands out fetchers that share one set of settings and one fetch history, and limits how many run
 * at once per host. A fetcher asks fetcherShouldBeginFetching for a place and is entered in the
 * host's running list or, when that is full, its delayed list. fetcherDidStop gives the place back
 * and moves waiting fetchers up, and startFetcher begins them on the thread that first asked. One
 * mutex guards both tables, and fetchers are started or stopped only after it is released.
 */
#include "gdata/GTMHTTPFetcherService.h"

#include "gdata/GTMHTTPFetchHistory.h"

#include <QThread>

namespace tw {

std::shared_ptr<GTMHTTPFetcherService> GTMHTTPFetcherService::create()
{
    // configureFetcher calls shared_from_this, which needs the service to be owned by a shared_ptr
    // from the start.
    return std::shared_ptr<GTMHTTPFetcherService>(new GTMHTTPFetcherService);
}

GTMHTTPFetcherService::GTMHTTPFetcherService() : m_fetchHistory(std::make_shared<GTMHTTPFetchHistory>()) {}

GTMHTTPFetcherService::~GTMHTTPFetcherService() = default;

void GTMHTTPFetcherService::configureFetcher(GTMHTTPFetcher &fetcher)
{
    fetcher.setFetchHistory(m_fetchHistory);
    fetcher.setCookieStorageMethod(m_cookieStorageMethod);
    fetcher.setAuthorizer(m_authorizer);
    fetcher.setService(shared_from_this());
    URLRequest &request = fetcher.mutableRequest();
    // A user agent already in the request wins over the service's.
    if (!m_userAgent.isEmpty() && request.value("User-Agent").isEmpty())
        request.setValue(m_userAgent.toUtf8(), "User-Agent");
    // Seconds become whole milliseconds, so 1.5 gives 1500; zero or less leaves the request's own
    // timeout alone.
    if (m_timeout > 0)
        request.timeoutMs = int(m_timeout * 1000);
}

std::shared_ptr<GTMHTTPFetcher> GTMHTTPFetcherService::fetcherWithRequest(const URLRequest &request)
{
    auto fetcher = GTMHTTPFetcher::fetcherWithRequest(request);
    configureFetcher(*fetcher);
    return fetcher;
}

std::shared_ptr<GTMHTTPFetcher> GTMHTTPFetcherService::fetcherWithURL(const QUrl &url)
{
    URLRequest request;
    request.url = url;
    return fetcherWithRequest(request);
}

bool GTMHTTPFetcherService::fetcherShouldBeginFetching(const std::shared_ptr<GTMHTTPFetcher> &fetcher)
{
    const QString host = fetcher->request().url.host();
    // Without a host there is nothing to count against, so the fetcher may begin and is entered in
    // neither list.
    if (host.isEmpty())
        return true;
    std::lock_guard lock(m_mutex);
    Fetchers &running = m_runningHosts[host];
    // A fetcher that already holds a place is let through without taking a second one.
    if (running.contains(fetcher))
        return true;
    fetcher->setServiceHost(host);
    // Recorded even if the fetcher has to wait, because startFetcher needs to know later where to
    // begin it.
    fetcher->setThread(QThread::currentThread());
    // A limit of 0 means no limit. With a limit of 2, the third fetcher for a host waits until one
    // of the first two stops.
    if (m_maxRunningFetchersPerHost > 0 && unsigned(running.size()) >= m_maxRunningFetchersPerHost) {
        m_delayedHosts[host].append(fetcher);
        return false;
    }
    running.append(fetcher);
    return true;
}

bool GTMHTTPFetcherService::isDelayingFetcher(const GTMHTTPFetcher *fetcher) const
{
    std::lock_guard lock(m_mutex);
    // constFind is used because operator[] would add an empty list for the host.
    const auto it = m_delayedHosts.constFind(fetcher->request().url.host());
    if (it == m_delayedHosts.cend())
        return false;
    return std::any_of(it->cbegin(), it->cend(), [fetcher](const auto &f) { return f.get() == fetcher; });
}

void GTMHTTPFetcherService::fetcherDidStop(const std::shared_ptr<GTMHTTPFetcher> &fetcher)
{
    Fetchers toStart;
    {
        std::lock_guard lock(m_mutex);
        const QString host = fetcher->serviceHost();
        // The host is cleared at the end of this block, so a second call for the same fetcher ends
        // here.
        if (host.isEmpty())
            return;
        Fetchers &running = m_runningHosts[host];
        Fetchers &delayed = m_delayedHosts[host];
        // Removed from both lists, as a fetcher may be stopped while it is still waiting.
        running.removeAll(fetcher);
        delayed.removeAll(fetcher);
        while (!delayed.isEmpty() &&
               (m_maxRunningFetchersPerHost == 0 || unsigned(running.size()) < m_maxRunningFetchersPerHost)) {
            // The lowest number goes first, and min_element returns the first of equals, so ties
            // start in the order they were queued.
            const auto next = std::min_element(delayed.begin(), delayed.end(), [](const auto &a, const auto &b) {
                return a->servicePriority() < b->servicePriority();
            });
            // The place is taken while the lock is held, so no other thread can claim it before
            // the start. Both copies are made before erase makes the iterator invalid.
            running.append(*next);
            toStart.append(*next);
            delayed.erase(next);
        }
        if (running.isEmpty())
            m_runningHosts.remove(host);
        if (delayed.isEmpty())
            m_delayedHosts.remove(host);
        fetcher->setServiceHost({});
        fetcher->setThread(nullptr);
    }
    // Begun with the lock released, so a fetcher that calls back into the service while starting
    // does not block on it.
    for (const auto &next : toStart)
        startFetcher(next);
}

// Begins the fetcher on the thread that asked for its admission.
void GTMHTTPFetcherService::startFetcher(const std::shared_ptr<GTMHTTPFetcher> &fetcher)
{
    QThread *thread = fetcher->thread();
    if (!thread || thread == QThread::currentThread()) {
        fetcher->beginFetchMayDelay(false, true);
        return;
    }
    HandOffReceiver *receiver = fetcher->handOffReceiver();
    if (!receiver) {
        // Its thread has ended: the fetch fails rather than waiting forever.
        fetcher->setThread(nullptr);
        fetcher->beginFetchMayDelay(false, true);
        return;
    }
    // Marked before the hand-off, since the other thread may run the start at once. The lambda
    // holds a shared pointer that keeps the fetcher alive until then.
    fetcher->setStartPending();
    postHandOff(receiver, [fetcher] { fetcher->beginFetchMayDelay(false, true); });
}

int GTMHTTPFetcherService::numberOfRunningFetchers() const
{
    // Fetchers without a host are in no list and so are not counted.
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto &list : m_runningHosts)
        count += int(list.size());
    return count;
}

int GTMHTTPFetcherService::numberOfDelayedFetchers() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto &list : m_delayedHosts)
        count += int(list.size());
    return count;
}

void GTMHTTPFetcherService::stopAllFetchers()
{
    // Both tables are emptied under the lock before any fetcher is stopped, so one that reports
    // back through fetcherDidStop finds none of these waiting to be started in its place. The
    // local lists keep the fetchers alive meanwhile.
    QHash<QString, Fetchers> delayed, running;
    {
        std::lock_guard lock(m_mutex);
        delayed.swap(m_delayedHosts);
        running.swap(m_runningHosts);
    }
    for (const auto &list : std::as_const(delayed))
        for (const auto &fetcher : list)
            fetcher->stopFetching();
    for (const auto &list : std::as_const(running))
        for (const auto &fetcher : list)
            fetcher->stopFetching();
}

// These forward to the history that configured fetchers also hold, so a change reaches fetchers
// already handed out.
bool GTMHTTPFetcherService::shouldCacheETaggedData() const { return m_fetchHistory->shouldCacheETaggedData(); }
void GTMHTTPFetcherService::setShouldCacheETaggedData(bool cache) { m_fetchHistory->setShouldCacheETaggedData(cache); }
bool GTMHTTPFetcherService::shouldRememberETags() const { return m_fetchHistory->shouldRememberETags(); }
void GTMHTTPFetcherService::setShouldRememberETags(bool remember) { m_fetchHistory->setShouldRememberETags(remember); }
quint64 GTMHTTPFetcherService::ETaggedDataCacheCapacity() const { return m_fetchHistory->memoryCapacity(); }
void GTMHTTPFetcherService::setETaggedDataCacheCapacity(quint64 capacity) { m_fetchHistory->setMemoryCapacity(capacity); }
void GTMHTTPFetcherService::clearETaggedDataCache() { m_fetchHistory->clearETaggedDataCache(); }
void GTMHTTPFetcherService::clearHistory() { m_fetchHistory->clearHistory(); }

} // namespace tw
