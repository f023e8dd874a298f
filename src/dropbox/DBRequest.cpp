/*
 * Carries one HTTP request from start to its callback, collecting the reply in memory or in a
 * download file. The constructor starts the connection at once, or queues a failure if it was
 * given an error. The connection then reports the response, the data and the end, and each ending
 * passes through finish(), which calls a callback at most once. cancel() ends the request without
 * a callback. Both set m_ended, which keeps a second ending from reporting again. Callbacks may
 * destroy the request, so they are called as the last step.
 */
#include "dropbox/DBRequest.h"

#include "platform/json/DBJson.h"
#include "dropbox/DBLog.h"
#include "dropbox/DropboxSettings.h"

#include <QFileInfo>

#include <atomic>

namespace tw {
namespace {

std::atomic<DBNetworkRequestDelegate *> g_networkDelegate{nullptr};

void networkStarted()
{
    // The pointer is loaded once, so the test and the call see the same delegate even if another
    // thread replaces it in between.
    if (DBNetworkRequestDelegate *d = g_networkDelegate)
        d->networkRequestStarted();
}

void networkStopped()
{
    if (DBNetworkRequestDelegate *d = g_networkDelegate)
        d->networkRequestStopped();
}

} // namespace

DBRequest::DBRequest(const URLRequest &request, Callback callback) : m_request(request), m_callback(std::move(callback))
{
    m_connection = std::make_unique<URLConnection>(m_request, this);
    networkStarted();
}

// Uses no network. The failure is queued, so the callback runs from the event loop after the
// constructor has returned, when the caller can already hold the request.
DBRequest::DBRequest(const Error &error, Callback callback)
    : m_callback(std::move(callback)), m_refusal(std::make_unique<QObject>())
{
    networkStarted();
    // Destroying the request destroys the receiver and drops the queued call.
    QMetaObject::invokeMethod(
        m_refusal.get(), [this, error] { failWith(error); }, Qt::QueuedConnection);
}

DBRequest::~DBRequest()
{
    // The connection stops with no further calls; an unfinished download's
    // temporary file goes with the DownloadFile.
    m_connection.reset();
}

void DBRequest::setNetworkRequestDelegate(DBNetworkRequestDelegate *delegate) { g_networkDelegate = delegate; }

std::optional<JsonValue> DBRequest::resultJSON() const { return JSONValue(m_resultData); }

std::optional<JsonValue> DBRequest::parseResponseAsType(JsonValue::Kind kind)
{
    // An earlier error is kept as the reason rather than replaced by a complaint about the JSON.
    if (m_error)
        return std::nullopt;
    std::optional<JsonValue> json = resultJSON();
    if (json && json->kind() == kind)
        return json;
    // Covers both text that is not JSON and JSON of another kind, so a callback can look at the
    // error after getting nothing back.
    setError(serviceError(DBErrorUnexpectedJSON));
    return std::nullopt;
}

void DBRequest::cancel()
{
    // Makes a repeated cancel, or one after the end, do nothing, so the delegate is not told twice
    // that the request stopped.
    if (m_ended)
        return;
    m_ended = true;
    m_connection.reset();
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    networkStopped();
}

void DBRequest::setError(const Error &error)
{
    m_error = error;
    // 304 is HTTP's Not Modified, an ordinary answer to a conditional request, so it is kept as
    // the error but not logged.
    if (error.code == 304 && error.domain == DropboxSettings::errorDomain())
        return;
    const QString detail = error.userInfo.contains(QStringLiteral("error"))
        ? error.userInfo.value(QStringLiteral("error")).toString()
        : error.description();
    dbLogWarning(QStringLiteral("DropboxSDK: error making request to %@ - %@"), {m_request.url.path(), detail});
}

Error DBRequest::serviceError(long long code, QVariantMap userInfo) const
{
    Error error;
    error.domain = DropboxSettings::errorDomain();
    error.code = code;
    // Given details replace the request's own, so callers that add some start from a copy of
    // m_userInfo.
    error.userInfo = userInfo.isEmpty() ? m_userInfo : userInfo;
    return error;
}

qint64 DBRequest::responseBodySize() const
{
    // A missing or unreadable length converts to 0 and falls through to the metadata. A result of
    // 0 means the size is unknown, and callers then skip progress and the size check.
    const qint64 length = m_response.header("Content-Length").toLongLong();
    if (length > 0)
        return length;
    if (m_metadataJSON)
        return m_metadataJSON->toObject().value(u"bytes").int64Value();
    return 0;
}

void DBRequest::didReceiveResponse(URLConnection &, const URLResponse &response)
{
    m_response = response;
    const QByteArray metadata = response.header("X-Dropbox-Metadata");
    if (!metadata.isEmpty() && metadata.size() <= kDBMaxMetadataHeader)
        m_metadataJSON = JSONValue(metadata);
    // Only a 200 reply goes to the file. Other bodies stay in memory, where didFinishLoading reads
    // the error details from them.
    if (m_resultFilename.isEmpty() || response.statusCode != 200)
        return;
    m_file = std::make_unique<DownloadFile>(m_resultFilename);
    if (!m_file->open()) {
        dbLogError(QStringLiteral("DBRequest#connection:didReceiveData: Error creating file at path: %@"), {m_resultFilename});
        m_file.reset();
        failWith(serviceError(DBErrorWritingDownload));
    }
}

void DBRequest::didReceiveData(URLConnection &, const QByteArray &data)
{
    if (m_file) {
        if (m_file->write(data) != data.size()) {
            failWith(serviceError(DBErrorWritingDownload));
            return;
        }
    } else {
        // Tested before appending, so the buffer does not grow past the limit. Data written to a
        // file is not limited here.
        if (m_resultData.size() + data.size() > kDBMaxInMemoryReply) {
            QVariantMap info = m_userInfo;
            info.insert(QStringLiteral("error"), QStringLiteral("Reply too large"));
            failWith(serviceError(DBErrorUnexpectedJSON, info));
            return;
        }
        m_resultData += data;
    }
    m_bytesDownloaded += data.size();
    const qint64 total = responseBodySize();
    if (total > 0) {
        // 250 bytes of 1000 give 0.25.
        m_downloadProgressValue = float(double(m_bytesDownloaded) / double(total));
        if (m_downloadProgress)
            m_downloadProgress(*this);
    }
}

void DBRequest::didFinishLoading(URLConnection &)
{
    if (m_response.statusCode == 200 && m_file) {
        const qint64 expected = responseBodySize();
        // With 1000 bytes expected and 900 in the file, the download is dropped before commit()
        // and reported as a size mismatch.
        if (expected != 0 && expected != m_file->size()) {
            m_file->cancelWriting();
            m_file.reset();
            setError(serviceError(DBErrorSizeMismatch));
        } else if (!m_file->commit()) {
            dbLogError(QStringLiteral("DBRequest#connectionDidFinishLoading: error moving temp file to desired location: %@"),
                       {m_file->errorString()});
            Error error = serviceError(DBErrorWritingDownload);
            error.localizedDescription = m_file->errorString();
            m_file.reset();
            setError(error);
        } else {
            m_file.reset();
        }
    } else if (m_response.statusCode != 200) {
        QVariantMap info = m_userInfo;
        if (!m_resultData.isEmpty()) {
            DBJsonParser parser;
            const std::optional<JsonValue> body = parser.fragmentWithUtf8(m_resultData);
            if (body && body->isObject()) {
                // Members of the reply replace details of the same name, so an "error" member
                // becomes the text that setError logs.
                for (const auto &member : body->toObject().members())
                    info.insert(member.first, jsonToVariant(member.second));
            }
        }
        setError(serviceError(m_response.statusCode, info));
    }
    finish();
}

void DBRequest::didFailWithError(URLConnection &, const Error &error)
{
    Error failure = error;
    failure.userInfo = m_userInfo;
    m_bytesDownloaded = 0;
    m_downloadProgressValue = m_uploadProgressValue = 0;
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    setError(failure);
    finish();
}

void DBRequest::didSendBodyData(URLConnection &, qint64 written, qint64 expected)
{
    m_uploadProgressValue = float(double(written) / double(expected));
    if (m_uploadProgress)
        m_uploadProgress(*this);
}

void DBRequest::failWith(const Error &error)
{
    // The connection goes first so that no more data arrives while the file is being dropped. The
    // error must be set before finish(), which chooses the callback by it.
    m_connection.reset();
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    setError(error);
    finish();
}

void DBRequest::finish()
{
    if (m_ended)
        return;
    // Set before the callback runs, so a cancel() from inside it returns at once.
    m_ended = true;
    m_connection.reset(); // safe inside the connection's own call: it touches nothing after it
    // A copy: the callback may destroy this request.
    Callback call = (m_error && m_failure) ? m_failure : m_callback;
    // Must come before the callback, after which this object may be gone. Without a failure
    // callback, m_callback gets errors too and has to check for them.
    networkStopped();
    if (call)
        call(*this);
}

} // namespace tw
