/*
 * Runs the Google Docs and Dropbox transfers, carries their outcome to the delegate, and makes the
 * local file names they are saved under. The templates in the header call begin first, so a start
 * function finds the previous transfer cancelled and the path, delegate and type already set.
 * Client callbacks do not report an ending themselves: they queue it under m_context, and a sender
 * later resets the state and tells the delegate. Replacing m_context is what withdraws a queued
 * ending. Progress skips the queue and is reported at once.
 */
#include "cloud/CloudDownloadController.h"

#include "cloud/DropboxManager.h"
#include "cloud/GoogleDocsManager.h"
#include "gdata/GDataElements.h"
#include "gdata/GDataEntryBase.h"
#include "gdata/GDataQuery.h"
#include "gdata/GTMHTTPFetcher.h"
#include "platform/core/ThreadCheck.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tw {

CloudDownloadController::CloudDownloadController() = default;

CloudDownloadController::~CloudDownloadController()
{
    // Transfers stop before the path is let go below. A virtual call in a destructor runs this
    // class's own version, which is the one wanted here.
    cancel();
    // cancel() drops the client only while a Dropbox load is the current type; after a finished or
    // failed load the type is idle and the client is still held.
    m_restClient.reset();
    setContentPath({});
}

void CloudDownloadController::cancel()
{
    TW_ASSERT_MAIN_THREAD();
    QMDownloadControllerBase::cancel();
    // Only the kind that is running has anything to stop, so m_dlType must stay unchanged until
    // this switch is done.
    switch (m_dlType) {
    case kDownloadEvernote:
        cancelEvernote();
        break;
    case kDownloadDropbox:
        if (m_restClient) {
            m_restClient->cancelFileLoad(m_dlFileInfo);
            m_restClient.reset();
        }
        break;
    case kDownloadGoogleDocs:
        if (m_gDocsFetcher) {
            m_gDocsFetcher->stopFetching();
            m_gDocsFetcher.reset();
        }
        break;
    default:
        break;
    }
    m_context = std::make_unique<QObject>();
    m_dlType = kDownloadIdle;
}

// ---- Google Docs export

bool CloudDownloadController::startGoogleDocs(const std::shared_ptr<GDataEntryBase> &entry, std::optional<int> paperSize,
                                              std::optional<bool> portrait)
{
    const auto content = entry ? entry->content() : nullptr;
    // A missing entry, a missing content and a missing address all end as an invalid QUrl, so one
    // test below covers them.
    const QUrl source = content ? content->sourceURL() : QUrl();
    if (!source.isValid() || source.isRelative() || contentPath().isEmpty()) {
        // begin has already set the type, so a refused start has to put it back, or dlType() would
        // show a transfer that does not exist.
        m_dlType = kDownloadIdle;
        return false;
    }
    GoogleDocsManager &manager = GoogleDocsManager::sharedManager();
    const auto service = manager.docsService();
    const auto query = GDataQuery::queryWithFeedURL(source);
    query->addCustomParameterWithName(QStringLiteral("exportFormat"), QStringLiteral("pdf"));
    if (paperSize) {
        const QString paper = GoogleDocsManager::paperNameFromType(*paperSize);
        // A paper type without a name leaves the size parameter out; the export still goes ahead.
        if (!paper.isNull())
            query->addCustomParameterWithName(QStringLiteral("size"), paper);
    }
    // The orientation is the parameter's name, not its value: false sends landscape=true, never
    // portrait=false. An unset value sends neither.
    if (portrait)
        query->addCustomParameterWithName(*portrait ? QStringLiteral("portrait") : QStringLiteral("landscape"),
                                          QStringLiteral("true"));

    auto fetcher = GTMHTTPFetcher::fetcherWithRequest(service->requestForURL(query->URL()));
    fetcher->setAuthorizer(service->authorizer());
    fetcher->setDownloadPath(contentPath());
    const QString title = entry->title() ? entry->title()->stringValue() : QString();
    fetcher->setComment(QStringLiteral("downloading \"%1\"").arg(title));
    // A raw pointer, because a shared one captured in a block the fetcher itself holds would keep
    // the fetcher alive for good.
    GTMHTTPFetcher *raw = fetcher.get();
    fetcher->setReceivedDataBlock([this, raw](const QByteArray &) { CDC_FetcherReceivedData(*raw); });
    m_gDocsFetcher = fetcher;
    // The handler only queues, since the senders release m_gDocsFetcher and that should not happen
    // while the fetcher is still calling the handler.
    const bool begun = fetcher->beginFetchWithCompletionHandler([this](const QByteArray &, const std::optional<Error> &error) {
        if (error)
            queueFailure(*error);
        else
            queueFinish();
    });
    if (!begun) {
        // The handler has already queued the failure: a start that answers
        // false tells nothing.
        m_gDocsFetcher.reset();
        m_context = std::make_unique<QObject>();
        m_dlType = kDownloadIdle;
    }
    return begun;
}

void CloudDownloadController::CDC_FetcherReceivedData(const GTMHTTPFetcher &fetcher)
{
    // Zero is treated like an unknown length, which also keeps it out of the division below. With
    // a length, 3 MB of 12 MB reports 0.25.
    const qint64 expected = fetcher.expectedContentLength();
    if (expected <= 0) {
        showBusy();
        return;
    }
    CDC_SendDownloadProgressDelegate(float(double(fetcher.downloadedLength()) / double(expected)));
}

// ---- Dropbox file

bool CloudDownloadController::startDropbox(const QString &dropboxPath)
{
    if (!DropboxManager::sharedManager().isLinked() || contentPath().isEmpty() || dropboxPath.isEmpty()) {
        m_dlType = kDownloadIdle;
        return false;
    }
    m_restClient = DBRestClient::create(DBSession::sharedSession());
    if (!m_restClient) {
        m_dlType = kDownloadIdle;
        return false;
    }
    m_restClient->setDelegate(this);
    // Kept because cancel() names the load to stop by this path.
    m_dlFileInfo = dropboxPath;
    m_restClient->loadFile(dropboxPath, contentPath());
    return true;
}

void CloudDownloadController::restClientLoadedFile(DBRestClient *, const QString &) { queueFinish(); }

void CloudDownloadController::restClientLoadProgress(DBRestClient *, float progress, const QString &)
{
    CDC_SendDownloadProgressDelegate(progress);
}

void CloudDownloadController::restClientLoadFileFailedWithError(DBRestClient *, const Error &error) { queueFailure(error); }

// ---- the delegate senders

void CloudDownloadController::queueFinish()
{
    // The bare this holds because m_context belongs to the controller: the queued call goes when
    // either is destroyed.
    dispatchToMain(m_context.get(), [this] { CDC_SendDidFinishDelegate(); });
}

void CloudDownloadController::queueFailure(const Error &error)
{
    // error is captured by copy; the reference may be gone by the time the call runs.
    dispatchToMain(m_context.get(), [this, error] { CDC_SendDidFaildDelegate(error); });
}

void CloudDownloadController::CDC_SendDidFinishDelegate()
{
    m_dlType = kDownloadIdle;
    m_gDocsFetcher.reset();
    // Must stay last: the delegate may start a new download in here, and a reset after it would
    // drop the new fetcher.
    reportFinish();
}

void CloudDownloadController::CDC_SendDidFaildDelegate(const Error &error)
{
    m_dlType = kDownloadIdle;
    m_gDocsFetcher.reset();
    // Cleared before the report, so that a path set by a new start inside the delegate's call
    // survives.
    setContentPath({});
    reportFailure(error);
}

void CloudDownloadController::CDC_SendDownloadProgressDelegate(float progress)
{
    // NaN needs its own test, as std::clamp would pass it through.
    progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    showProgress(progress);
    reportProgress(progress);
}

// ---- the local path

namespace {

// The extension a name keeps when it is cut: 1 to 10 letters and digits.
bool isOwnExtension(const QString &extension)
{
    constexpr qsizetype kMaxExtension = 10;
    if (extension.isEmpty() || extension.size() > kMaxExtension)
        return false;
    return std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

QString CloudDownloadController::sanitizedFileName(const QString &title, const QString &extension)
{
    // Separators are replaced before leading dots are cut, so "../a" becomes ".._a" and then "_a".
    const auto clean = [](QString name) {
        for (QChar &c : name) {
            if (c == u'/' || c == u'\\' || c.isNull())
                c = u'_';
        }
        qsizetype dots = 0;
        while (dots < name.size() && name.at(dots) == u'.')
            ++dots;
        return name.mid(dots);
    };
    QString stem = clean(title);
    if (stem.isEmpty())
        stem = QStringLiteral("download");
    // The given extension is cleaned too, so ".pdf" and "pdf" both end as ".pdf" with a single
    // dot.
    QString suffix = clean(extension);
    // Without a given extension the title's own is split off, so that cutting shortens only the
    // stem: "report.pdf" becomes "report" and ".pdf".
    if (!suffix.isEmpty())
        suffix.prepend(u'.');
    else if (const qsizetype dot = stem.lastIndexOf(u'.'); dot > 0 && isOwnExtension(stem.mid(dot + 1))) {
        suffix = stem.mid(dot);
        stem.truncate(dot);
    }
    // The limit counts UTF-8 bytes while chop removes UTF-16 units, so the size is measured again
    // each round: 150 "é" with ".pdf" are cut to 98, as 196 + 4 = 200.
    while (!stem.isEmpty() && (stem + suffix).toUtf8().size() > kMaxNameBytes) {
        stem.chop(1);
        // Chopping the second half of a surrogate pair leaves the first half alone, which is no
        // valid character, so it goes too.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    // Reached when the suffix alone uses up the limit. It is then cut to 40 units, at most 120
    // bytes, which fits with "download" before it.
    if (stem.isEmpty())
        return QStringLiteral("download") + suffix.left(kMaxNameBytes / 5);
    return stem + suffix;
}

QString CloudDownloadController::downloadPathFor(const QString &title, const QString &extension)
{
    return freshDownloadPath(sanitizedFileName(title, extension));
}

} // namespace tw
