/*
 * Runs an upload as a chain of callbacks: the base class sends the initial request, its reply
 * gives the location, and each later request is a separate chunk fetcher whose 308 reply leads to
 * the next. A known location, a resume after a pause and a retried chunk enter that chain with a
 * status query. Success and failure end in invokeFinalCallbacks, while stopFetching drops the
 * handler uncalled. Callbacks hold weak pointers, so m_selfWhileUploading keeps the object alive
 * in between, and both ways of ending must reset it.
 */
#include "gdata/GTMHTTPUploadFetcher.h"
#include "gdata/GDataLogging.h"

#include "gdata/GTMHTTPFetcherService.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tw {
namespace {

Error statusError(long long code)
{
    Error error;
    error.domain = GTMHTTPFetcherErrors::statusDomain();
    error.code = code;
    return error;
}

} // namespace

std::optional<QUrl> GTMHTTPUploadFetcher::locationFromReply(const QUrl &base, QByteArrayView location)
{
    if (location.trimmed().isEmpty())
        return std::nullopt;
    // A relative value takes its scheme and host from base, so the checks below look at the
    // resolved URL: "up?id=7" against the path /feeds/create becomes /feeds/up?id=7.
    const QUrl url = base.resolved(QUrl::fromEncoded(location.trimmed().toByteArray()));
    const QString scheme = url.scheme().toLower();
    // The chunks carry the body and the authorizer, so an upload begun over https may not go on
    // over http; the step from http to https is accepted.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http") ||
        (base.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme != u"https"))
        return std::nullopt;
    return url;
}

GTMHTTPUploadFetcher::Resume GTMHTTPUploadFetcher::resumeFromReply(const URLResponse &reply, const QUrl &location,
                                                                   quint64 fullLength)
{
    Resume resume{0, locationFromReply(location, reply.header("Location")).value_or(location)};
    // Nineteen digits at most keep both numbers within 64 bits, and last + 1 cannot wrap.
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d{1,19})-(\\d{1,19})$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(reply.header("Range").trimmed()));
    bool ok = false;
    const quint64 last = match.hasMatch() ? match.captured(2).toULongLong(&ok) : 0;
    // "bytes=0-524287" gives offset 524288. For a body of exactly 524288 bytes that equals the
    // full length, a case chunkFinished turns into a status query.
    if (ok && last < fullLength)
        resume.offset = last + 1;
    return resume;
}

std::shared_ptr<GTMHTTPUploadFetcher> GTMHTTPUploadFetcher::make(const URLRequest &request,
                                                                 const std::shared_ptr<GTMHTTPFetcherService> &service)
{
    // The constructor is protected, so std::make_shared could not call it.
    auto fetcher = std::shared_ptr<GTMHTTPUploadFetcher>(new GTMHTTPUploadFetcher(request));
    if (service)
        service->configureFetcher(*fetcher);
    // Kept so that the chunk fetchers come from the same service; without one they are made
    // directly.
    fetcher->m_uploadService = service;
    return fetcher;
}

std::shared_ptr<GTMHTTPUploadFetcher>
GTMHTTPUploadFetcher::uploadFetcherWithRequest(const URLRequest &request, const QByteArray &uploadData, const QString &mimeType,
                                               quint64 chunkSize, const std::shared_ptr<GTMHTTPFetcherService> &service)
{
    auto fetcher = make(request, service);
    fetcher->setUploadValues({}, uploadData, {}, mimeType, chunkSize);
    return fetcher;
}

std::shared_ptr<GTMHTTPUploadFetcher>
GTMHTTPUploadFetcher::uploadFetcherWithRequestFile(const URLRequest &request, const QString &filePath, const QString &mimeType,
                                                   quint64 chunkSize, const std::shared_ptr<GTMHTTPFetcherService> &service)
{
    auto fetcher = make(request, service);
    fetcher->setUploadValues({}, {}, filePath, mimeType, chunkSize);
    return fetcher;
}

std::shared_ptr<GTMHTTPUploadFetcher>
GTMHTTPUploadFetcher::uploadFetcherWithLocation(const QUrl &location, const QString &filePath, const QString &mimeType,
                                                quint64 chunkSize, const std::shared_ptr<GTMHTTPFetcherService> &service)
{
    // This request is not sent, since a restarted upload begins with a chunk fetcher. It still
    // holds the user agent that the chunks copy.
    URLRequest request;
    request.url = location;
    auto fetcher = make(request, service);
    fetcher->setUploadValues(location, {}, filePath, mimeType, chunkSize);
    return fetcher;
}

void GTMHTTPUploadFetcher::setUploadValues(const QUrl &location, const QByteArray &data, const QString &filePath,
                                           const QString &mimeType, quint64 chunkSize)
{
    m_locationURL = location;
    m_uploadData = data;
    m_uploadFilePath = filePath;
    m_uploadMIMEType = mimeType;
    // A size of zero would make chunkLengthAt return 0 for bodies of 2500 bytes or more, and the
    // upload would not advance.
    m_chunkSize = chunkSize > 0 ? chunkSize : kStandardChunkSize;
    // Decides in beginFetchWithCompletionHandler whether the initial request is skipped.
    m_isRestartedUpload = !location.isEmpty();
    mutableRequest().setValue(QByteArray::number(fullUploadLength()), "X-Upload-Content-Length");
    mutableRequest().setValue(mimeType.toUtf8(), "X-Upload-Content-Type");
}

// A file's size is asked anew on each call, so the file must not change while the upload runs:
// offsets and the total in "Content-Range" would no longer agree.
quint64 GTMHTTPUploadFetcher::fullUploadLength() const
{
    return m_uploadFilePath.isEmpty() ? quint64(m_uploadData.size()) : quint64(QFileInfo(m_uploadFilePath).size());
}

QByteArray GTMHTTPUploadFetcher::uploadSubdata(quint64 offset, quint64 length) const
{
    if (m_uploadFilePath.isEmpty())
        return m_uploadData.mid(qsizetype(offset), qsizetype(length));
    QFile file(m_uploadFilePath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(offset))) {
        qCWarning(lcGData, "uploadFileHandle exception: %s", qPrintable(file.errorString()));
        return {};
    }
    QByteArray bytes = file.read(qint64(length));
    // A short read counts as a failure, because the chunk's "Content-Range" would name more bytes
    // than its body holds.
    if (quint64(bytes.size()) != length) {
        qCWarning(lcGData, "uploadFileHandle exception: short read of %s", qPrintable(m_uploadFilePath));
        return {};
    }
    return bytes;
}

quint64 GTMHTTPUploadFetcher::chunkLengthAt(quint64 offset, quint64 chunkSize, quint64 fullLength)
{
    // The comparison keeps the unsigned subtraction from wrapping when offset lies past the end.
    const quint64 remaining = fullLength > offset ? fullLength - offset : 0;
    // With chunks of 1048576 bytes, 1051075 remaining bytes go out at once, while 1051076 are
    // split into 1048576 and a last chunk of 2500.
    return remaining < chunkSize + 2500 ? remaining : chunkSize;
}

// Tells the block about real changes only, after the new value is stored. An empty URL is passed
// on too, and means that the location is no longer usable.
void GTMHTTPUploadFetcher::setLocationURL(const QUrl &url)
{
    if (url == m_locationURL)
        return;
    m_locationURL = url;
    if (m_locationChangeBlock)
        m_locationChangeBlock(url);
}

bool GTMHTTPUploadFetcher::beginFetchWithCompletionHandler(CompletionHandler handler)
{
    // Needs an object already owned by a shared_ptr, as the factory methods return it.
    m_selfWhileUploading = std::static_pointer_cast<GTMHTTPUploadFetcher>(shared_from_this());
    m_finalHandler = std::move(handler);
    m_initialBodyLength = quint64(postData().size());
    // There is no initial request here, so true is returned at once and later errors reach the
    // handler. When paused, the first query waits for resumeFetching.
    if (m_isRestartedUpload) {
        if (!m_isPaused)
            uploadNextChunkWithOffset(0, true);
        return true;
    }
    std::weak_ptr<GTMHTTPUploadFetcher> weak = m_selfWhileUploading;
    return GTMHTTPFetcher::beginFetchWithCompletionHandler([weak](const QByteArray &data, const std::optional<Error> &error) {
        if (const auto self = weak.lock())
            self->initialRequestFinished(data, error);
    });
}

void GTMHTTPUploadFetcher::initialRequestFinished(const QByteArray &data, const std::optional<Error> &error)
{
    // The qualified call reads the base request's own status; the override would return a stored
    // m_lastStatusCode instead.
    m_lastStatusCode = GTMHTTPFetcher::statusCode();
    if (error) {
        invokeFinalCallbacks(data, error, true);
        return;
    }
    const auto location = locationFromReply(request().url, response() ? response()->header("Location") : QByteArray());
    if (!location) {
        // Replaces the status of the otherwise successful reply, so that statusCode() agrees with
        // the error handed to the handler.
        m_lastStatusCode = 501;
        invokeFinalCallbacks(data, statusError(501), true);
        return;
    }
    setLocationURL(*location);
    // Counted only now: while the initial request runs, its bytes already arrive in totalSent and
    // would be added twice.
    m_initialBodySent = m_initialBodyLength;
    if (!m_isPaused)
        uploadNextChunkWithOffset(0, false);
}

// Builds a new request for one chunk, or for a query, which has an empty body and ignores offset.
// The outcome comes back through chunkFinished, which calls this again after a 308.
void GTMHTTPUploadFetcher::uploadNextChunkWithOffset(quint64 offset, bool isQuery)
{
    const quint64 full = fullUploadLength();
    URLRequest chunkRequest;
    chunkRequest.url = m_locationURL;
    chunkRequest.httpMethod = "PUT";
    const QByteArray agent = request().value("User-Agent");
    if (!agent.isEmpty())
        chunkRequest.setValue(agent, "User-Agent");
    chunkRequest.setValue(m_uploadMIMEType.toUtf8(), "Content-Type");
    QByteArray body("");
    if (isQuery) {
        chunkRequest.setValue("bytes */" + QByteArray::number(full), "Content-Range");
        offset = 0;
    } else {
        const quint64 length = chunkLengthAt(offset, m_chunkSize, full);
        body = uploadSubdata(offset, length);
        if (body.isNull() && length > 0) {
            // The location is kept, since the failure is local and the upload can be taken up
            // there again.
            invokeFinalCallbacks({}, statusError(GTMHTTPFetcherErrors::kFileWriteFailed), false);
            return;
        }
        // For 3000000 bytes in chunks of 1048576, the second chunk is "bytes
        // 1048576-2097151/3000000" and the third "bytes 2097152-2999999/3000000"; the last
        // position is inclusive, hence the - 1.
        chunkRequest.setValue(QStringLiteral("bytes %1-%2/%3").arg(offset).arg(offset + length - 1).arg(full).toLatin1(),
                              "Content-Range");
    }
    m_currentOffset = offset;
    chunkRequest.redirectOn308 = false; // its 308 says how much arrived, and may move the upload

    auto chunk =
        m_uploadService ? m_uploadService->fetcherWithRequest(chunkRequest) : GTMHTTPFetcher::fetcherWithRequest(chunkRequest);
    chunk->setPostData(body);
    // Set after the service has configured the chunk, so this upload's own cookie method and
    // authorizer win over the service's.
    chunk->setCookieStorageMethod(cookieStorageMethod());
    chunk->setAuthorizer(authorizer());
    if (isRetryEnabled()) {
        chunk->setRetryEnabled(true);
        chunk->setMinRetryInterval(minRetryInterval());
        chunk->setMaxRetryInterval(maxRetryInterval());
    }
    if (!comment().isEmpty())
        chunk->setComment(QStringLiteral("%1 (%2)").arg(comment(), QString::fromLatin1(chunkRequest.value("Content-Range"))));
    std::weak_ptr<GTMHTTPUploadFetcher> weak = m_selfWhileUploading;
    // Weak, because the chunk would otherwise be held by blocks that it stores itself.
    std::weak_ptr<GTMHTTPFetcher> weakChunk = chunk;
    chunk->setRetryBlock([weak, weakChunk](bool suggested, const Error &error) {
        const auto self = weak.lock();
        const auto chunkFetcher = weakChunk.lock();
        return self && chunkFetcher && self->chunkShouldRetry(chunkFetcher, suggested, error);
    });
    chunk->setSentDataBlock([weak](qint64 now, qint64 total, qint64) {
        if (const auto self = weak.lock())
            self->reportProgress(now, total);
    });
    // Must precede the begin call: chunkFinished ignores a chunk that is not the current one, even
    // if it completes during that call.
    m_chunkFetcher = chunk;
    const bool began =
        chunk->beginFetchWithCompletionHandler([weak, weakChunk](const QByteArray &data, const std::optional<Error> &error) {
            const auto self = weak.lock();
            const auto chunkFetcher = weakChunk.lock();
            if (self && chunkFetcher)
                self->chunkFinished(chunkFetcher, data, error);
        });
    // The second test avoids a second ending when a callback during the begin call has already
    // cleared or replaced the chunk.
    if (!began && m_chunkFetcher == chunk) {
        Error error;
        error.domain = GTMHTTPFetcherErrors::domain();
        error.code = -3;
        invokeFinalCallbacks({}, error, true);
    }
}

// A 308 is the protocol's "go on", never a failure to retry; a retried chunk
// asks first how much arrived.
bool GTMHTTPUploadFetcher::chunkShouldRetry(const std::shared_ptr<GTMHTTPFetcher> &chunk, bool suggested, const Error &error)
{
    if (error.domain == GTMHTTPFetcherErrors::statusDomain() && error.code == 308)
        return false;
    if (!suggested)
        return false;
    // Turns the same fetcher's next attempt into a query. If a chunk starting at 1048576 broke off
    // and the server holds 1572864 bytes, the answer "bytes=0-1572863" makes the next chunk start
    // at 1572864.
    chunk->setPostData(QByteArray(""));
    chunk->mutableRequest().setValue("bytes */" + QByteArray::number(fullUploadLength()), "Content-Range");
    m_currentOffset = 0;
    return true;
}

void GTMHTTPUploadFetcher::chunkFinished(const std::shared_ptr<GTMHTTPFetcher> &chunk, const QByteArray &data,
                                         const std::optional<Error> &error)
{
    // A chunk that was paused, stopped or replaced may still report; its result must not move the
    // upload.
    if (chunk != m_chunkFetcher)
        return;
    m_lastStatusCode = chunk->statusCode();
    if (error && error->domain == GTMHTTPFetcherErrors::statusDomain() && error->code == 308) {
        const quint64 full = fullUploadLength();
        const Resume resume = resumeFromReply(chunk->response().value_or(URLResponse()), m_locationURL, full);
        // Stored even while paused, so that the query sent on resuming goes to the new location.
        setLocationURL(resume.location);
        m_chunkFetcher.reset();
        // A server that holds the whole body and still says "go on" is asked
        // for its status, not sent an empty range.
        if (!m_isPaused)
            uploadNextChunkWithOffset(resume.offset, full > 0 && resume.offset == full);
        return;
    }
    if (error) {
        // The location survives a failed chunk, so a caller can read it and continue with
        // uploadFetcherWithLocation; after success it is cleared, as nothing is left to resume.
        invokeFinalCallbacks(data, error, false);
        return;
    }
    invokeFinalCallbacks(data, std::nullopt, true);
}

// The initial request's own body (an entry's XML) counts towards the progress too.
void GTMHTTPUploadFetcher::setSentDataBlock(SentDataBlock block)
{
    m_callerSentDataBlock = std::move(block);
    if (!m_callerSentDataBlock) {
        GTMHTTPFetcher::setSentDataBlock(nullptr);
        return;
    }
    GTMHTTPFetcher::setSentDataBlock([this](qint64 now, qint64 total, qint64) { reportProgress(now, total); });
}

// With an initial body of 400 bytes, a chunk at 1048576 that has sent 1000 reports 1049976 sent;
// for an upload of 3000000 the expected total is 3000400.
void GTMHTTPUploadFetcher::reportProgress(qint64 bytesSent, qint64 totalSent)
{
    if (m_callerSentDataBlock)
        m_callerSentDataBlock(bytesSent, totalSent + qint64(m_initialBodySent + m_currentOffset),
                              qint64(m_initialBodyLength + fullUploadLength()));
}

void GTMHTTPUploadFetcher::invokeFinalCallbacks(const QByteArray &data, const std::optional<Error> &error,
                                                bool invalidateLocation)
{
    // The handler may drop the caller's last pointer and m_selfWhileUploading is reset below; this
    // copy keeps the object valid until the method returns.
    auto keep = m_selfWhileUploading;
    if (invalidateLocation)
        setLocationURL({});
    m_chunkFetcher.reset();
    // Taken out before the call, so that a handler which stops the fetcher, or a later ending,
    // cannot cause a second call.
    CompletionHandler handler = std::move(m_finalHandler);
    m_finalHandler = nullptr;
    if (handler)
        handler(data, error);
    // Released after the handler, which also frees whatever the blocks captured, possibly this
    // fetcher itself.
    m_locationChangeBlock = nullptr;
    m_callerSentDataBlock = nullptr;
    m_selfWhileUploading.reset();
}

// Stops the current chunk but not the initial request; when that one finishes, its location is
// stored and the flag holds back the first chunk.
void GTMHTTPUploadFetcher::pauseFetching()
{
    m_isPaused = true;
    // The member is emptied before the chunk stops, so a callback from the stopped chunk no longer
    // matches it.
    if (const auto chunk = std::exchange(m_chunkFetcher, nullptr))
        chunk->stopFetching();
}

void GTMHTTPUploadFetcher::resumeFetching()
{
    if (!m_isPaused)
        return;
    m_isPaused = false;
    // How much of the interrupted chunk arrived is unknown, so the server is asked before more
    // bytes are sent.
    uploadNextChunkWithOffset(0, true);
}

void GTMHTTPUploadFetcher::stopFetching()
{
    if (const auto chunk = std::exchange(m_chunkFetcher, nullptr))
        chunk->stopFetching();
    m_finalHandler = nullptr;
    m_callerSentDataBlock = nullptr;
    GTMHTTPFetcher::stopFetching();
    // Stays last, since this may release the final reference to the object.
    m_selfWhileUploading.reset();
}

// A paused upload has no chunk fetcher, so it counts as fetching only while the initial request
// runs.
bool GTMHTTPUploadFetcher::isFetching() const
{
    return (m_chunkFetcher && m_chunkFetcher->isFetching()) || GTMHTTPFetcher::isFetching();
}

std::shared_ptr<GTMHTTPFetcher> GTMHTTPUploadFetcher::activeFetcher()
{
    return m_chunkFetcher ? m_chunkFetcher : shared_from_this();
}

// The stored status is -1 until the initial request or a chunk has finished; until then the base
// class answers.
int GTMHTTPUploadFetcher::statusCode() const { return m_lastStatusCode >= 0 ? m_lastStatusCode : GTMHTTPFetcher::statusCode(); }

} // namespace tw
