#pragma once
// The maker's information page as a cached web archive (MHTML): which
// version the cache holds, whether a check is due, the version check and
// the download, each over HTTPS with certificates checked. Main thread only.
//
// Cache files, directly in Library/Caches: "qp_info.mhtml" (the page as
// received), "qp_info.version" (its version, "%u") and "qp_info.plist"
// (the date of the last check that ended up to date, "last_update_time").
//
// One check (updateState): the state is 1 when the archive and its version
// file are there, else 0. A check is due without a cache, without a date,
// or when the date lies 1,209,600 s (14 days) or more back; a date in the
// future is not due. A due check asks the delegate first; then the version
// request: an equal version with a cache ends up to date (3, date
// recorded); a greater one, or none cached, downloads the archive (state 2
// while it loads). Only a 2xx reply is read, up to a size limit and while
// it keeps coming (a reply that stalls for the time-out fails); only a
// non-empty MHTML body is kept, written atomically archive first, and the
// date is recorded only when both files were written. A failed request, a
// refused reply or a smaller version leaves the cache as it was and reports
// it (1 or 0, no date); failures also tell the delegate.
#include "platform/core/UserDefaults.h"
#include "platform/net/URLFetch.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

namespace tw {

class QPArchive;

class QPArchiveDelegate {
public:
    virtual ~QPArchiveDelegate() = default;
    virtual void archiveDidUpdateState(QPArchive &, int /*state*/) {}
    // A check is due: answer(true) goes on to the server, answer(false) reports the cache as it is.
    virtual void archiveConfirmUpdate(QPArchive &, std::function<void(bool)> answer) { answer(true); }
    // A request failed or its reply was refused; why, in a few words.
    virtual void archiveNetworkError(QPArchive &, const QString &) {}
};

// The setting holding the HTTPS address of the information server's folder.
inline const QString kInformationServerKey = QStringLiteral("Information Server URL");
inline const QString kDefaultInformationServer = QStringLiteral("https://tidewren.org/info");

// The unsigned version a reply body gives: leading blanks skipped, the
// leading decimal digits, saturated at 2^32 - 1; 0 for text that is not
// UTF-8 or starts with no digit.
quint32 archiveVersionOfBody(const QByteArray &body);
// Whether body is an MHTML document: its header block declares multipart/related.
bool isMHTML(const QByteArray &body);

class QPArchive {
public:
    enum State { NoCache = 0, Cached = 1, Downloading = 2, UpToDate = 3 };
    static constexpr qint64 kCheckInterval = 1209600; // seconds
    // The largest replies read: a version number, and the archive.
    static constexpr qint64 kMaxVersionBytes = 64 << 10;
    static constexpr qint64 kMaxArchiveBytes = 32LL << 20;
    // A reply that stalls this long fails.
    static constexpr int kTimeoutMs = 60000;

    explicit QPArchive(UserDefaults &defaults);
    ~QPArchive();

    // delegate is not owned; owner is the object whose life it shares
    // (nothing is told once owner is gone).
    void setDelegate(QObject *owner, QPArchiveDelegate *delegate);
    // The wall clock of the 14-day rule (the system's by default).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    void updateState();
    // The cached archive's file URL when the state is not 0; else empty.
    QUrl archivedFileURL() const;

    int archiveState() const { return m_state; }
    quint32 cacheVersion() const { return m_cacheVersion; }
    quint32 latestVersion() const { return m_latestVersion; }
    bool isConnecting() const { return m_connection != nullptr; }

    static QString archivePath();
    static QString versionPath();
    static QString recordPath();

private:
    enum Stage { Idle = 0, Version = 1, Download = 2 };

    void readCache();
    bool isDue() const;
    void startConnection(const QUrl &url, Stage stage);
    void finishConnection();
    void replyArrived(const URLFetchResult &reply);
    void versionArrived(const QByteArray &body);
    void archiveArrived(const QByteArray &body);
    bool writeCache(const QByteArray &archive);
    void failed(const QString &why);
    void report();
    QUrl serverURL(const QString &path) const;

    UserDefaults &m_defaults;
    QPointer<QObject> m_owner;
    QPArchiveDelegate *m_delegate = nullptr;
    std::function<QDateTime()> m_now;
    int m_state = NoCache;
    quint32 m_cacheVersion = 0;
    quint32 m_latestVersion = 0;
    Stage m_connectionStage = Idle;
    // The context of the request in flight: replacing or dropping it stops
    // the request, and its answer is not delivered.
    std::unique_ptr<QObject> m_connection;
};

} // namespace tw
