#pragma once
// A fetch series' memory: GTMURLCache keeps replies by URL within a byte
// budget, and GTMHTTPFetchHistory adds "If-None-Match" to repeated GETs,
// keeps the bodies of ETagged replies when asked to, and owns the cookies of
// the series. The cache and the cookie storage lock on their own; the
// history's flags are atomic, so one history serves fetchers on any thread.
#include "gdata/GTMCookieStorage.h"
#include "platform/net/URLConnection.h"

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>

namespace tw {

struct GTMCachedURLResponse {
    URLResponse response;
    QByteArray data; // null when bodies are not cached
    qint64 useDate = 0; // ms of the clock: creation, then last lookup
    quint64 useOrder = 0; // breaks ties between equal use dates
    qint64 reservationDate = -1; // set while a conditional request relies on the entry
};

class GTMURLCache {
public:
    explicit GTMURLCache(quint64 memoryCapacity = 1048576);

    void storeCachedResponse(const GTMCachedURLResponse &entry, const URLRequest &request);
    // A copy of the entry for the request's URL, its use date refreshed.
    std::optional<GTMCachedURLResponse> cachedResponseForRequest(const URLRequest &request);
    // The entry's "Etag", reserving the entry when there is one.
    QByteArray reserveETagForRequest(const URLRequest &request);
    // The entry's body, clearing its reservation.
    QByteArray takeReservedDataForRequest(const URLRequest &request);
    void removeCachedResponseForRequest(const URLRequest &request);
    void removeAllCachedResponses();

    quint64 memoryCapacity() const;
    void setMemoryCapacity(quint64 capacity); // lowering it prunes at once
    void setReservationInterval(double seconds);
    quint64 totalDataSize() const;
    int count() const;

private:
    void pruneLocked();
    GTMCachedURLResponse *lookupLocked(const URLRequest &request);

    mutable std::mutex m_mutex;
    QHash<QUrl, GTMCachedURLResponse> m_responses;
    quint64 m_memoryCapacity;
    quint64 m_totalDataSize = 0;
    quint64 m_nextUse = 0;
    qint64 m_reservationIntervalMs = 60000;
};

class GTMHTTPFetchHistory {
public:
    explicit GTMHTTPFetchHistory(quint64 memoryCapacity = 1048576, bool shouldCacheETaggedData = false);

    // Before a fetch: "If-None-Match" with the remembered ETag for a GET (a
    // GET that carries its own drops the remembered entry).
    void updateRequest(URLRequest &request, bool isHTTPGet);
    // After a fetch: a 2xx with an "Etag" is remembered (with its body when
    // bodies are cached), a 304 changes nothing, anything else forgets.
    void updateFetchHistory(const URLRequest &request, const URLResponse &response, const QByteArray &downloadedData);
    QByteArray cachedETagForRequest(const URLRequest &request);
    // The body a 304 stands for; null when none is kept.
    QByteArray cachedDataForRequest(const URLRequest &request);
    void removeCachedDataForRequest(const URLRequest &request);
    void clearETaggedDataCache();
    void clearHistory(); // the cache and every cookie
    void removeAllCookies();

    bool shouldRememberETags() const { return m_shouldRememberETags; }
    void setShouldRememberETags(bool remember); // off clears the cache
    bool shouldCacheETaggedData() const { return m_shouldCacheETaggedData; }
    void setShouldCacheETaggedData(bool cache); // on also remembers ETags; off clears
    quint64 memoryCapacity() const { return m_cache.memoryCapacity(); }
    void setMemoryCapacity(quint64 capacity) { m_cache.setMemoryCapacity(capacity); }
    std::shared_ptr<GTMCookieStorage> cookieStorage() const;
    void setCookieStorage(std::shared_ptr<GTMCookieStorage> storage);
    GTMURLCache &cache() { return m_cache; }

private:
    GTMURLCache m_cache;
    std::atomic<bool> m_shouldRememberETags;
    std::atomic<bool> m_shouldCacheETaggedData;
    mutable std::mutex m_cookieMutex;
    std::shared_ptr<GTMCookieStorage> m_cookieStorage = std::make_shared<GTMCookieStorage>();
};

} // namespace tw
