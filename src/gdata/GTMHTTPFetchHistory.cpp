/*
 * Remembers replies by URL so that a repeated GET can be made conditional and a 304 answered from
 * memory. updateRequest reserves the entry and sends its ETag, cachedDataForRequest hands out the
 * body and ends the reservation, and updateFetchHistory stores or forgets the entry according to
 * the reply. The cache's running total must equal the sum of the stored body sizes, so each change
 * to the map changes the total under the same lock. Pruning goes by last use and spares entries
 * reserved a short while ago.
 */
#include "gdata/GTMHTTPFetchHistory.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <vector>

namespace tw {

GTMURLCache::GTMURLCache(quint64 memoryCapacity) : m_memoryCapacity(memoryCapacity) {}

void GTMURLCache::storeCachedResponse(const GTMCachedURLResponse &entry, const URLRequest &request)
{
    std::lock_guard lock(m_mutex);
    // The old entry goes first, even if the new one turns out too large to keep: its size must not
    // be counted twice, and its ETag no longer describes the URL.
    if (const auto old = m_responses.constFind(request.url); old != m_responses.cend()) {
        m_totalDataSize -= quint64(old->data.size());
        m_responses.erase(old);
    }
    // A body that would fill the whole budget is not kept: with a capacity of 1048576 bytes,
    // 1048575 fit and 1048576 do not. A capacity of 0 refuses even an empty body.
    if (quint64(entry.data.size()) >= m_memoryCapacity)
        return;
    GTMCachedURLResponse stored = entry;
    stored.useDate = Clock::current().nowMs();
    stored.useOrder = m_nextUse++;
    m_responses.insert(request.url, stored);
    m_totalDataSize += quint64(entry.data.size());
    // The entry just stored normally sorts last, yet it can be evicted at once when reserved
    // entries alone hold the total above the capacity.
    pruneLocked();
}

// Counts as a use of the entry. The pointer leads into m_responses, so it is good only under the
// lock and until the map next changes.
GTMCachedURLResponse *GTMURLCache::lookupLocked(const URLRequest &request)
{
    const auto it = m_responses.find(request.url);
    if (it == m_responses.end())
        return nullptr;
    it->useDate = Clock::current().nowMs();
    it->useOrder = m_nextUse++;
    return &*it;
}

std::optional<GTMCachedURLResponse> GTMURLCache::cachedResponseForRequest(const URLRequest &request)
{
    std::lock_guard lock(m_mutex);
    if (const GTMCachedURLResponse *entry = lookupLocked(request))
        return *entry;
    return std::nullopt;
}

QByteArray GTMURLCache::reserveETagForRequest(const URLRequest &request)
{
    std::lock_guard lock(m_mutex);
    GTMCachedURLResponse *entry = lookupLocked(request);
    if (!entry)
        return {};
    const QByteArray etag = entry->response.header("Etag");
    // The reservation keeps the entry from being pruned between sending the ETag and receiving the
    // 304 that needs its body.
    if (!etag.isEmpty())
        entry->reservationDate = Clock::current().nowMs();
    return etag;
}

QByteArray GTMURLCache::takeReservedDataForRequest(const URLRequest &request)
{
    std::lock_guard lock(m_mutex);
    GTMCachedURLResponse *entry = lookupLocked(request);
    if (!entry)
        return {};
    entry->reservationDate = -1;
    return entry->data;
}

void GTMURLCache::removeCachedResponseForRequest(const URLRequest &request)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_responses.constFind(request.url); it != m_responses.cend()) {
        m_totalDataSize -= quint64(it->data.size());
        m_responses.erase(it);
    }
}

void GTMURLCache::removeAllCachedResponses()
{
    std::lock_guard lock(m_mutex);
    m_responses.clear();
    m_totalDataSize = 0;
}

quint64 GTMURLCache::memoryCapacity() const
{
    std::lock_guard lock(m_mutex);
    return m_memoryCapacity;
}

void GTMURLCache::setMemoryCapacity(quint64 capacity)
{
    std::lock_guard lock(m_mutex);
    m_memoryCapacity = capacity;
    pruneLocked();
}

void GTMURLCache::setReservationInterval(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_reservationIntervalMs = qint64(seconds * 1000);
}

quint64 GTMURLCache::totalDataSize() const
{
    std::lock_guard lock(m_mutex);
    return m_totalDataSize;
}

int GTMURLCache::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_responses.size());
}

// Least recently used first; an entry reserved within the reservation
// interval survives even when the total stays above the capacity.
void GTMURLCache::pruneLocked()
{
    if (m_totalDataSize <= m_memoryCapacity)
        return;
    // The keys are copied, so erasing from the map inside the loop below leaves this list intact.
    std::vector<QUrl> byUse(m_responses.keyBegin(), m_responses.keyEnd());
    std::sort(byUse.begin(), byUse.end(), [this](const QUrl &a, const QUrl &b) {
        const auto &x = m_responses[a];
        const auto &y = m_responses[b];
        return std::tie(x.useDate, x.useOrder) < std::tie(y.useDate, y.useOrder);
    });
    const qint64 now = Clock::current().nowMs();
    for (const QUrl &url : byUse) {
        if (m_totalDataSize <= m_memoryCapacity)
            break;
        const auto it = m_responses.find(url);
        // With the interval at 60000 ms, an entry reserved at 1000 is spared up to 61000 and can
        // go from 61001 on. The loop moves on to more recently used entries instead.
        if (it->reservationDate >= 0 && now - it->reservationDate <= m_reservationIntervalMs)
            continue;
        m_totalDataSize -= quint64(it->data.size());
        m_responses.erase(it);
    }
}

GTMHTTPFetchHistory::GTMHTTPFetchHistory(quint64 memoryCapacity, bool shouldCacheETaggedData)
    : m_cache(memoryCapacity), m_shouldRememberETags(shouldCacheETaggedData), m_shouldCacheETaggedData(shouldCacheETaggedData)
{
}

void GTMHTTPFetchHistory::updateRequest(URLRequest &request, bool isHTTPGet)
{
    if (!m_shouldRememberETags || !isHTTPGet)
        return;
    // With the caller's own tag a 304 would speak of the caller's copy, not ours, so the entry
    // must not answer it.
    if (!request.value("If-None-Match").isEmpty()) {
        m_cache.removeCachedResponseForRequest(request);
        return;
    }
    const QByteArray etag = cachedETagForRequest(request);
    if (!etag.isEmpty())
        request.setValue(etag, "If-None-Match");
}

void GTMHTTPFetchHistory::updateFetchHistory(const URLRequest &request, const URLResponse &response,
                                             const QByteArray &downloadedData)
{
    // Status 0 means there was no HTTP reply to learn from, and a 304 confirms what is stored.
    if (!m_shouldRememberETags || response.statusCode == 0 || response.statusCode == 304)
        return;
    if (response.statusCode < 300 && response.hasHeader("Etag")) {
        GTMCachedURLResponse entry;
        entry.response = response;
        // An empty body is stored as empty but not null, because a null result from
        // cachedDataForRequest means that no body was kept.
        if (m_shouldCacheETaggedData)
            entry.data = downloadedData.isNull() ? QByteArray("") : downloadedData;
        m_cache.storeCachedResponse(entry, request);
    } else {
        m_cache.removeCachedResponseForRequest(request);
    }
}

QByteArray GTMHTTPFetchHistory::cachedETagForRequest(const URLRequest &request) { return m_cache.reserveETagForRequest(request); }

QByteArray GTMHTTPFetchHistory::cachedDataForRequest(const URLRequest &request)
{
    if (!m_shouldCacheETaggedData)
        return {};
    return m_cache.takeReservedDataForRequest(request);
}

void GTMHTTPFetchHistory::removeCachedDataForRequest(const URLRequest &request)
{
    m_cache.removeCachedResponseForRequest(request);
}

void GTMHTTPFetchHistory::clearETaggedDataCache() { m_cache.removeAllCachedResponses(); }

void GTMHTTPFetchHistory::clearHistory()
{
    clearETaggedDataCache();
    removeAllCookies();
}

void GTMHTTPFetchHistory::removeAllCookies() { cookieStorage()->removeAllCookies(); }

void GTMHTTPFetchHistory::setShouldRememberETags(bool remember)
{
    // exchange tells the old value in one step, so the cache is cleared on the change from on to
    // off and not on a repeated off.
    const bool was = m_shouldRememberETags.exchange(remember);
    if (was && !remember)
        clearETaggedDataCache();
}

void GTMHTTPFetchHistory::setShouldCacheETaggedData(bool cache)
{
    const bool was = m_shouldCacheETaggedData.exchange(cache);
    if (cache)
        m_shouldRememberETags = true;
    // Turning bodies off drops the entries but leaves ETag remembering on; later replies are
    // stored without a body.
    if (was && !cache)
        clearETaggedDataCache();
}

// Hands out a shared reference, so a fetcher that took the storage keeps it when another one is
// set here.
std::shared_ptr<GTMCookieStorage> GTMHTTPFetchHistory::cookieStorage() const
{
    std::lock_guard lock(m_cookieMutex);
    return m_cookieStorage;
}

void GTMHTTPFetchHistory::setCookieStorage(std::shared_ptr<GTMCookieStorage> storage)
{
    std::lock_guard lock(m_cookieMutex);
    m_cookieStorage = std::move(storage);
}

} // namespace tw
