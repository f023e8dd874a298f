/*
 * Runs one PROPFIND at a time and turns the streamed reply into a single answer.
 * directoryContentsAtPath() keeps the folder and the callback, then startRequest() opens the
 * connection, which feeds the parser. Success, a wrong status, a parse error, a transfer error and
 * a cancelled sign-in all leave through end(). While a sign-in is being asked for, the callback
 * stays in place, and startRequest() runs again for the same folder.
 */
#include "webdav/DAVAccessController.h"

#include "webdav/DAVRequestXMLManager.h"
#include "webdav/QMDownloadControllerBase.h"
#include "webdav/WebDAVLogging.h"

namespace tw {

namespace {

Error listingError(long long code, const QString &description)
{
    Error error;
    error.domain = DAVAccessController::errorDomain();
    error.code = code;
    error.localizedDescription = description;
    return error;
}

} // namespace

DAVAccessController::DAVAccessController() = default;

DAVAccessController::~DAVAccessController() = default;

bool DAVAccessController::directoryContentsAtPath(const QString &urlString, std::function<void(const DAVListing &)> done)
{
    if (urlString.isEmpty())
        return false;
    // The slash makes relative hrefs resolve inside the folder: against "/dav/docs" the href
    // "a.txt" would give "/dav/a.txt".
    const QUrl url(urlString.endsWith(u'/') ? urlString : urlString + u'/', QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    m_connection.reset();
    m_folder = url;
    m_done = std::move(done);
    // Reset here and not in startRequest(), which also runs again after the user has typed a
    // sign-in.
    m_signIn.reset();
    startRequest();
    return true;
}

void DAVAccessController::startRequest()
{
    m_parser.clearData();
    URLRequest request;
    request.url = m_folder;
    request.httpMethod = "PROPFIND";
    request.headers = {{"Depth", "1"}, {"Content-Type", "application/xml"}};
    request.body = DAVRequestXMLManager::propfindRequestXML();
    request.handleCookies = false;
    qCDebug(lcWebDAV) << "listing" << m_folder.toString(QUrl::RemoveUserInfo);
    m_connection = std::make_unique<URLConnection>(request, this);
}

void DAVAccessController::didReceiveResponse(URLConnection &, const URLResponse &response)
{
    if (response.statusCode == 207)
        return;
    const QString text = QStringLiteral("The server answered the listing with HTTP status %1").arg(response.statusCode);
    end({{}, DAVSignIn::naming(listingError(response.statusCode, text), response.url)});
}

void DAVAccessController::didReceiveData(URLConnection &, const QByteArray &data) { m_parser.push(data); }

void DAVAccessController::didFinishLoading(URLConnection &connection)
{
    // Must come before didError(): a cut reply shows itself only when the parser is told that the
    // input has ended.
    m_parser.finish();
    if (m_parser.didError()) {
        end({{}, DAVSignIn::naming(listingError(0, m_parser.errorMessage()), connection.originalRequest().url)});
        return;
    }
    DAVListing listing;
    for (const DAVRecord &record : m_parser.directoryDataArray()) {
        // The folder's own entry is tested first because its name may fail the second test: the
        // path "/" has an empty last segment.
        if (isSelfEntry(record, m_folder) || isPlainEntry(record))
            listing.records.append(record);
        else
            qCWarning(lcWebDAV) << "entry with no plain name left out:" << record.filePath;
    }
    m_signIn.succeeded();
    end(std::move(listing));
}

void DAVAccessController::didFailWithError(URLConnection &connection, const Error &error)
{
    const Error named = DAVSignIn::naming(error, connection.originalRequest().url);
    // The URL is copied into the callback because the connection is released below while the
    // question is still open.
    const bool asking = m_signIn.askAfterFailure(error, [this, url = connection.originalRequest().url](bool typed) {
        if (typed)
            startRequest();
        else
            end({{}, DAVSignIn::naming(DAVSignIn::cancelled(), url)});
    });
    if (asking)
        m_connection.reset();
    else
        end({{}, named});
}

std::optional<URLCredential> DAVAccessController::didReceiveAuthenticationChallenge(URLConnection &,
                                                                                    const URLAuthenticationChallenge &challenge)
{
    return m_signIn.answer(challenge);
}

// The connection is released before the answer goes out: the answer may
// start the next listing or destroy this controller.
void DAVAccessController::end(DAVListing listing)
{
    m_connection.reset();
    m_parser.clearData();
    if (listing.error)
        qCWarning(lcWebDAV) << "listing failed:" << listing.error->description();
    // The callback is taken out and the member cleared before the call, so isListing() is already
    // false inside it and a listing it starts can store its own callback.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(listing);
}

bool DAVAccessController::isSelfEntry(const DAVRecord &record, const QUrl &folder)
{
    // Resolving lets an href be a full URL or a bare path. For the folder "/dav/My%20Docs/", the
    // href "/dav/My%20Docs" decodes and gains a slash, so both sides are "/dav/My Docs/".
    const QUrl href = folder.resolved(QUrl(record.filePath));
    QString path = href.path(QUrl::FullyDecoded);
    QString wanted = folder.path(QUrl::FullyDecoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    if (!wanted.endsWith(u'/'))
        wanted += u'/';
    return path == wanted;
}

bool DAVAccessController::isPlainEntry(const DAVRecord &record)
{
    // The segment is cut while still encoded, then decoded: "/dav/a%2Fb" gives the name "a/b",
    // which is refused, where decoding first would give "b".
    QString encoded = QUrl(record.filePath).path(QUrl::FullyEncoded);
    while (encoded.endsWith(u'/'))
        encoded.chop(1);
    const QString name = QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf(u'/') + 1).toUtf8());
    return QMDownloadControllerBase::isFileName(name);
}

} // namespace tw
