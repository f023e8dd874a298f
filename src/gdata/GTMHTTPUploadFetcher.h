#pragma once
// A resumable upload: an initial request announces the body
// ("X-Upload-Content-Length", "X-Upload-Content-Type") and gets an upload
// location; the body then goes there in PUT chunks, each with its byte range
// ("Content-Range: bytes first-last/total"); a 308 answer says how much the
// server holds ("Range: bytes=0-last") and the next chunk starts after it.
// A chunk whose connection failed is retried as a status query
// ("bytes */total"), so an interrupted upload goes on from what the server
// has. Sizes and offsets are 64-bit; a file body is read one chunk at a time.
// The completion handler is called once, when the whole upload has ended.
#include "gdata/GTMHTTPFetcher.h"

namespace tw {

class GTMHTTPUploadFetcher : public GTMHTTPFetcher {
public:
    using LocationChangeBlock = std::function<void(const QUrl &location)>;
    static constexpr quint64 kStandardChunkSize = 1048576;

    static std::shared_ptr<GTMHTTPUploadFetcher> uploadFetcherWithRequest(const URLRequest &request, const QByteArray &uploadData,
                                                                          const QString &uploadMIMEType, quint64 chunkSize,
                                                                          const std::shared_ptr<GTMHTTPFetcherService> &service);
    static std::shared_ptr<GTMHTTPUploadFetcher>
    uploadFetcherWithRequestFile(const URLRequest &request, const QString &uploadFilePath, const QString &uploadMIMEType,
                                 quint64 chunkSize, const std::shared_ptr<GTMHTTPFetcherService> &service);
    // Resumes at a known location: the upload begins with a status query.
    static std::shared_ptr<GTMHTTPUploadFetcher> uploadFetcherWithLocation(const QUrl &location, const QString &uploadFilePath,
                                                                           const QString &uploadMIMEType, quint64 chunkSize,
                                                                           const std::shared_ptr<GTMHTTPFetcherService> &service);

    bool beginFetchWithCompletionHandler(CompletionHandler handler) override;
    // Progress of the whole upload: bytes now, all sent so far, all to send.
    void setSentDataBlock(SentDataBlock block) override;
    void stopFetching() override;
    bool isFetching() const override;
    void pauseFetching();
    void resumeFetching();
    bool isPaused() const { return m_isPaused; }

    quint64 fullUploadLength() const;
    // Bytes [offset, offset + length) of the body; null when the file cannot be read.
    QByteArray uploadSubdata(quint64 offset, quint64 length) const;
    const QUrl &locationURL() const { return m_locationURL; }
    void setLocationURL(const QUrl &url);
    void setLocationChangeBlock(LocationChangeBlock block) { m_locationChangeBlock = std::move(block); }
    quint64 chunkSize() const { return m_chunkSize; }
    quint64 currentOffset() const { return m_currentOffset; }
    std::shared_ptr<GTMHTTPFetcher> chunkFetcher() const { return m_chunkFetcher; }
    std::shared_ptr<GTMHTTPFetcher> activeFetcher();
    int statusCode() const override;

    // The range of the next chunk at offset: chunkSize bytes, or the rest when
    // fewer than chunkSize + 2500 bytes would remain (a short tail rides along).
    static quint64 chunkLengthAt(quint64 offset, quint64 chunkSize, quint64 fullLength);

    // A "Location" of a reply resolved against base: none when it is empty,
    // no http or https URL with a host, or leaves https for http.
    static std::optional<QUrl> locationFromReply(const QUrl &base, QByteArrayView location);
    // What a 308 answer to a chunk says: the offset of the next chunk, after
    // "Range: bytes=first-last" (0 when the field is missing, malformed or
    // names bytes past the body), and where the upload goes on (its
    // "Location" as locationFromReply reads it, else the location as it was).
    struct Resume {
        quint64 offset = 0;
        QUrl location;
    };
    static Resume resumeFromReply(const URLResponse &reply, const QUrl &location, quint64 fullLength);

protected:
    explicit GTMHTTPUploadFetcher(const URLRequest &request) : GTMHTTPFetcher(request) {}
    bool shouldReleaseCallbacksUponCompletion() const override { return false; }

private:
    static std::shared_ptr<GTMHTTPUploadFetcher> make(const URLRequest &request,
                                                      const std::shared_ptr<GTMHTTPFetcherService> &service);
    void setUploadValues(const QUrl &location, const QByteArray &data, const QString &filePath, const QString &mimeType,
                         quint64 chunkSize);
    void initialRequestFinished(const QByteArray &data, const std::optional<Error> &error);
    void uploadNextChunkWithOffset(quint64 offset, bool isQuery);
    void chunkFinished(const std::shared_ptr<GTMHTTPFetcher> &chunk, const QByteArray &data, const std::optional<Error> &error);
    bool chunkShouldRetry(const std::shared_ptr<GTMHTTPFetcher> &chunk, bool suggested, const Error &error);
    void reportProgress(qint64 bytesSent, qint64 totalSent);
    void invokeFinalCallbacks(const QByteArray &data, const std::optional<Error> &error, bool invalidateLocation);

    std::shared_ptr<GTMHTTPFetcher> m_chunkFetcher;
    CompletionHandler m_finalHandler;
    SentDataBlock m_callerSentDataBlock;
    quint64 m_initialBodyLength = 0;
    quint64 m_initialBodySent = 0;
    QUrl m_locationURL;
    LocationChangeBlock m_locationChangeBlock;
    QByteArray m_uploadData;
    QString m_uploadFilePath;
    QString m_uploadMIMEType;
    quint64 m_chunkSize = kStandardChunkSize;
    bool m_isPaused = false;
    bool m_isRestartedUpload = false;
    quint64 m_currentOffset = 0;
    int m_lastStatusCode = -1;
    std::shared_ptr<GTMHTTPFetcherService> m_uploadService;
    std::shared_ptr<GTMHTTPUploadFetcher> m_selfWhileUploading;
};

} // namespace tw
