#pragma once
// One HTTP request of the REST client. The reply is collected in memory, or,
// when resultFilename is set and the status is 200, streamed into a private
// temporary file beside the destination that replaces the destination only
// after a complete download whose size matched; every failure leaves the old
// file and no temporary file. The request ends exactly once (finished or
// failed, both through the callback) unless it is cancelled or destroyed,
// which calls nobody. Everything runs on the thread that made the request.
#include "platform/json/DBJsonValue.h"
#include "dropbox/DownloadFile.h"
#include "platform/core/Error.h"
#include "platform/net/URLConnection.h"

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace tw {

// Receives a call when any request starts and when it stops.
class DBNetworkRequestDelegate {
public:
    virtual ~DBNetworkRequestDelegate() = default;
    virtual void networkRequestStarted() = 0;
    virtual void networkRequestStopped() = 0;
};

// Codes of the service error domain made by the client itself.
enum DBErrorCode : long long {
    DBErrorSizeMismatch = 1000,
    DBErrorUploadSourceMissing = 1001,
    DBErrorWritingDownload = 1002,
    DBErrorUploadSourceIsFolder = 1003,
    DBErrorUnexpectedJSON = 1004,
};

// Limits on what is read from the service.
inline constexpr qint64 kDBMaxInMemoryReply = 32 * 1024 * 1024; // metadata and other JSON bodies
inline constexpr qint64 kDBMaxMetadataHeader = 64 * 1024; // X-Dropbox-Metadata

class DBRequest : public URLConnectionDelegate {
public:
    using Callback = std::function<void(DBRequest &)>;

    // Starts the request at once.
    DBRequest(const URLRequest &request, Callback callback);
    // A request that is never sent: it fails with the error on the next turn
    // of this thread's event loop, as a refused request would.
    DBRequest(const Error &error, Callback callback);
    ~DBRequest() override;
    DBRequest(const DBRequest &) = delete;
    DBRequest &operator=(const DBRequest &) = delete;

    static void setNetworkRequestDelegate(DBNetworkRequestDelegate *delegate);

    void setFailureCallback(Callback callback) { m_failure = std::move(callback); }
    void setDownloadProgressCallback(Callback callback) { m_downloadProgress = std::move(callback); }
    void setUploadProgressCallback(Callback callback) { m_uploadProgress = std::move(callback); }
    void setUserInfo(const QVariantMap &userInfo) { m_userInfo = userInfo; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    // Set before the response arrives (right after construction).
    void setResultFilename(const QString &path) { m_resultFilename = path; }
    const QString &resultFilename() const { return m_resultFilename; }

    const URLRequest &request() const { return m_request; }
    const URLResponse &response() const { return m_response; }
    const std::optional<JsonValue> &xDropboxMetadataJSON() const { return m_metadataJSON; }
    int statusCode() const { return m_response.statusCode; }
    float downloadProgress() const { return m_downloadProgressValue; }
    float uploadProgress() const { return m_uploadProgressValue; }
    const QByteArray &resultData() const { return m_resultData; }
    QString resultString() const { return QString::fromUtf8(m_resultData); }
    std::optional<JsonValue> resultJSON() const;
    const std::optional<Error> &error() const { return m_error; }

    // The reply's JSON when it is of that kind (Object or Array); otherwise
    // sets error 1004 and yields nothing. Nothing when there is an error already.
    std::optional<JsonValue> parseResponseAsType(JsonValue::Kind kind);

    void cancel();
    void setError(const Error &error);

private:
    void didReceiveResponse(URLConnection &, const URLResponse &response) override;
    void didReceiveData(URLConnection &, const QByteArray &data) override;
    void didFinishLoading(URLConnection &) override;
    void didFailWithError(URLConnection &, const Error &error) override;
    void didSendBodyData(URLConnection &, qint64 written, qint64 expected) override;

    qint64 responseBodySize() const;
    bool downloadingToFile() const { return m_file != nullptr; }
    Error serviceError(long long code, QVariantMap userInfo = {}) const;
    void finish();
    void failWith(const Error &error);

    URLRequest m_request;
    Callback m_callback;
    Callback m_failure;
    Callback m_downloadProgress;
    Callback m_uploadProgress;
    QString m_resultFilename;
    QVariantMap m_userInfo;
    std::unique_ptr<URLConnection> m_connection;
    std::unique_ptr<QObject> m_refusal; // carries the queued failure of a request never sent
    std::unique_ptr<DownloadFile> m_file;
    URLResponse m_response;
    std::optional<JsonValue> m_metadataJSON;
    qint64 m_bytesDownloaded = 0;
    float m_downloadProgressValue = 0;
    float m_uploadProgressValue = 0;
    QByteArray m_resultData;
    std::optional<Error> m_error;
    bool m_ended = false;
};

} // namespace tw
