/*
 * Keeps a local copy of an information page and refreshes it from a server in two fetches.
 * updateState() reads the cache and, when a check is due, asks the delegate; if accepted, the
 * version number is fetched first and the page only when that number calls for it. replyArrived()
 * sends each reply on by m_connectionStage, and m_state carries the result to report(). Errors go
 * through failed(), which falls back to what is on disk.
 */
#include "shell/QPArchive.h"

#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/PropertyList.h"
#include "platform/core/ThreadCheck.h"
#include "stores/StoreFiles.h"

#include <QFile>
#include <QStringDecoder>

namespace tw {

namespace {

const QString kLastUpdateKey = QStringLiteral("last_update_time");

QString cacheFile(const char *extension)
{
    return AppHome::libraryCaches() + QStringLiteral("/qp_info.") + QLatin1String(extension);
}

} // namespace

// Reads the leading number and ignores what follows: " 42\n" gives 42 and "12abc" gives 12. No
// digits or invalid UTF-8 gives 0. Capping at every digit keeps the product within 64 bits, so
// 4294967296 comes out as 4294967295.
quint32 archiveVersionOfBody(const QByteArray &body)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    if (utf8.hasError())
        return 0;
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    quint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        value = std::min<quint64>(value * 10 + (text.at(i).unicode() - u'0'), 0xffffffffu);
    return quint32(value);
}

bool isMHTML(const QByteArray &body)
{
    qsizetype end = body.indexOf("\r\n\r\n");
    if (end < 0)
        end = body.indexOf("\n\n");
    if (end <= 0)
        return false;
    // Only the header block is searched, in lower case, so the same words in the page's text do
    // not count.
    const QByteArray header = body.left(end).toLower();
    return header.contains("content-type: multipart/related") || header.contains("content-type:multipart/related");
}

QPArchive::QPArchive(UserDefaults &defaults) : m_defaults(defaults), m_now([] { return QDateTime::currentDateTimeUtc(); }) {}

QPArchive::~QPArchive() = default;

// The owner stands for the delegate's lifetime: both are tested before the delegate is called.
void QPArchive::setDelegate(QObject *owner, QPArchiveDelegate *delegate)
{
    m_owner = owner;
    m_delegate = delegate;
}

QString QPArchive::archivePath() { return cacheFile("mhtml"); }
QString QPArchive::versionPath() { return cacheFile("version"); }
QString QPArchive::recordPath() { return cacheFile("plist"); }

QUrl QPArchive::archivedFileURL() const { return m_state == NoCache ? QUrl() : QUrl::fromLocalFile(archivePath()); }

void QPArchive::updateState()
{
    TW_ASSERT_MAIN_THREAD();
    finishConnection();
    readCache();
    if (!isDue()) {
        report();
        return;
    }
    if (!m_delegate || !m_owner) {
        report();
        return;
    }
    QPointer<QObject> owner = m_owner;
    m_delegate->archiveConfirmUpdate(*this, [this, owner](bool accepted) {
        if (!owner)
            return;
        if (accepted)
            startConnection(serverURL(QStringLiteral("version.php")), Version);
        else
            report();
    });
}

void QPArchive::readCache()
{
    m_state = NoCache;
    QFile version(versionPath());
    if (!QFile::exists(archivePath()) || !version.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = version.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8(text);
    if (utf8.hasError())
        return;
    m_cacheVersion = archiveVersionOfBody(text);
    m_state = Cached;
}

// Without a cached page or a valid date the check is due at once; an age of exactly kCheckInterval
// seconds is due too.
bool QPArchive::isDue() const
{
    if (m_state == NoCache)
        return true;
    const QVariantMap record = readPropertyListFile(recordPath()).value_or(QVariant()).toMap();
    const QDateTime last = record.value(kLastUpdateKey).toDateTime();
    if (!last.isValid())
        return true;
    return last.secsTo(m_now()) >= kCheckInterval;
}

// The information server's folder, from the setting; only an HTTPS address is used.
QUrl QPArchive::serverURL(const QString &path) const
{
    QString base = m_defaults.stringForKey(kInformationServerKey);
    if (base.isEmpty())
        base = kDefaultInformationServer;
    const QUrl url(base + u'/' + path);
    // The empty URL is invalid, which startConnection() turns into a failure.
    return url.scheme() == QLatin1String("https") ? url : QUrl();
}

void QPArchive::startConnection(const QUrl &url, Stage stage)
{
    finishConnection();
    if (!url.isValid()) {
        failed(QStringLiteral("The information server's address is not an HTTPS address."));
        return;
    }
    m_connectionStage = stage;
    m_connection = std::make_unique<QObject>();
    fetchURL(
        url, m_connection.get(), [this](const URLFetchResult &reply) { replyArrived(reply); },
        stage == Version ? kMaxVersionBytes : kMaxArchiveBytes, kTimeoutMs);
}

void QPArchive::finishConnection() { m_connection.reset(); }

void QPArchive::replyArrived(const URLFetchResult &reply)
{
    // Must come before the handlers: versionArrived() may start the page fetch, and a later reset
    // would drop that new connection.
    finishConnection();
    if (!reply.ok())
        failed(reply.error);
    else if (m_connectionStage == Version)
        versionArrived(reply.body);
    else if (m_connectionStage == Download)
        archiveArrived(reply.body);
}

void QPArchive::versionArrived(const QByteArray &body)
{
    m_latestVersion = archiveVersionOfBody(body);
    // Equal numbers settle it only if there is a cached page; without one the download still goes
    // ahead.
    if (m_cacheVersion == m_latestVersion && m_state != NoCache) {
        m_state = UpToDate;
        report();
        return;
    }
    if (m_cacheVersion > m_latestVersion) {
        report(); // an older version on the server: the cache stays, no date
        return;
    }
    if (m_cacheVersion < m_latestVersion)
        m_state = Downloading;
    const QString folder = localizedString(QStringLiteral("LocalizedDirectory"), QStringLiteral("QPLocalizable"));
    startConnection(serverURL(folder + QStringLiteral("/info.mhtml")), Download);
}

void QPArchive::archiveArrived(const QByteArray &body)
{
    if (!isMHTML(body)) {
        failed(QStringLiteral("The server sent no information page."));
        return;
    }
    if (!writeCache(body)) {
        failed(QStringLiteral("The information page could not be kept."));
        return;
    }
    m_cacheVersion = m_latestVersion;
    m_state = UpToDate;
    report();
}

bool QPArchive::writeCache(const QByteArray &archive)
{
    // The page goes first. If the number then fails to be written, the old number stays and a
    // later check fetches again. The other way round, a failed page write could leave an old page
    // marked with the new number.
    return writeFileAtomically(archivePath(), archive) && writeFileAtomically(versionPath(), QByteArray::number(m_latestVersion));
}

// The cache as it stands on disk is what the page shows after a failure.
void QPArchive::failed(const QString &why)
{
    readCache();
    if (m_delegate && m_owner) {
        QPointer<QObject> owner = m_owner;
        m_delegate->archiveNetworkError(*this, why);
        // The delegate may destroy the owner during the call above; nothing more is reported then.
        if (!owner)
            return;
    }
    report();
}

void QPArchive::report()
{
    // Only a confirmed or freshly stored page moves the date, so after a failure or a declined
    // update the check stays due. The record is read first to keep its other entries.
    if (m_state == UpToDate) {
        QVariantMap record = readPropertyListFile(recordPath()).value_or(QVariant()).toMap();
        record.insert(kLastUpdateKey, m_now());
        writePropertyListFile(recordPath(), record);
    }
    if (m_delegate && m_owner)
        m_delegate->archiveDidUpdateState(*this, m_state);
}

} // namespace tw
