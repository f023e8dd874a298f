// The answers of a resumable upload's server: the input's first line is the
// body's length, the second a "Range" field, the third a "Location" field
// (of a 308 answer to a chunk, and of the answer that opened the upload).
// The next chunk never starts past the body, and the upload never moves to
// something that is not an http or https address, nor from https to http.
#include "FuzzSupport.h"
#include "gdata/GTMHTTPUploadFetcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines = tw::fuzz::bytes(data, size).split('\n');
    const quint64 full = lines.value(0).toULongLong();
    tw::URLResponse reply;
    reply.statusCode = 308;
    reply.headers = {{"Range", lines.value(1)}, {"Location", lines.value(2)}};
    for (const QUrl &current : {QUrl(QStringLiteral("https://docs.example.com/upload/session/1")),
                                QUrl(QStringLiteral("http://127.0.0.1:8080/upload?id=2"))}) {
        const auto resume = tw::GTMHTTPUploadFetcher::resumeFromReply(reply, current, full);
        tw::fuzz::check(resume.offset <= full);
        const bool secure = current.scheme() == QLatin1String("https");
        if (resume.location != current) {
            tw::fuzz::check(resume.location.isValid() && !resume.location.host().isEmpty());
            const QString scheme = resume.location.scheme().toLower();
            tw::fuzz::check(scheme == QLatin1String("https") || (!secure && scheme == QLatin1String("http")));
        }
        if (const auto opened = tw::GTMHTTPUploadFetcher::locationFromReply(current, lines.value(2)))
            tw::fuzz::check(opened->isValid() && (!secure || opened->scheme().toLower() == QLatin1String("https")));
    }
    return 0;
}
