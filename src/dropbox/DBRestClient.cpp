/*
 * Turns file operations on a Dropbox account into signed HTTP requests and reports the outcome to
 * a delegate. An operation builds a URLRequest from the user's credentials, start() wraps it in a
 * DBRequest, and the client stores that in a plain set or in a map keyed by path, since a request
 * without an owner ends silently. When the request ends, detach() takes it out of its collection
 * and the handler chosen at the start passes on the result or error. Errors first go through the
 * authorization check, during which the client may be destroyed. Handlers call the delegate last,
 * so it may delete the client there.
 */
#include "dropbox/DBRestClient.h"

#include "platform/core/NotificationCenter.h"
#include "platform/json/DBJson.h"
#include "dropbox/DBLog.h"
#include "dropbox/DropboxSettings.h"
#include "dropbox/MPURLEscaping.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>

namespace tw {
namespace {

// Set by DBRestClientDelegate::notImplemented() and read by callFirstImplemented() right after the
// call it made. It is per thread, so clients on different threads do not disturb one another.
thread_local bool t_notImplemented = false;

// Calls each alternative in turn until one is implemented.
template <typename... Calls> void callFirstImplemented(Calls &&...calls)
{
    (void)((t_notImplemented = false, calls(), t_notImplemented) && ...);
    // The last alternative may have left the flag set. An outer callFirstImplemented() whose
    // callback led here reads the flag next and would wrongly go on to its own next alternative.
    t_notImplemented = false;
}

// The value for the "locale" parameter. It is worked out once per process, so a change of the
// system language shows only after a restart.
QString bestLanguage()
{
    static const QString language = [] {
        // Just the first preferred language is looked up, and by its exact name: with "fr-CA"
        // preferred and only a "fr" folder in the resources, the answer is "en".
        const QStringList preferred = QLocale::system().uiLanguages();
        if (!preferred.isEmpty() && QDir(QStringLiteral(":/strings/") + preferred.first()).exists())
            return preferred.first();
        return QStringLiteral("en");
    }();
    return language;
}

// Builds an error in the same domain that checkForAuthenticationFailure() compares with, so a 401
// made here counts as an authorization failure too.
Error serviceError(long long code, const QVariantMap &userInfo)
{
    Error error;
    error.domain = DropboxSettings::errorDomain();
    error.code = code;
    error.userInfo = userInfo;
    return error;
}

// Keeps the order of the reply and makes one entry per array item; an empty array gives an empty
// list.
std::vector<DBMetadata> metadataList(const JsonValue &array)
{
    std::vector<DBMetadata> list;
    list.reserve(array.toArray().size());
    for (const JsonValue &item : array.toArray())
        list.emplace_back(item.toObject());
    return list;
}

// Reads back what the operation stored when it started the request. A key that was left out, such
// as an empty "size", comes back as an empty string.
QString info(const DBRequest &request, const char *key) { return request.userInfo().value(QString::fromLatin1(key)).toString(); }

} // namespace

// Tells callFirstImplemented() that the method just called did not handle the event, so the next
// alternative is tried.
void DBRestClientDelegate::notImplemented() { t_notImplemented = true; }

// Picks the first linked user. With no linked user the id is empty, the client is still created,
// and requests fail later if the session has no credentials for that id.
std::unique_ptr<DBRestClient> DBRestClient::create(std::shared_ptr<DBSession> session)
{
    // Must come before userIds() is called on the session; the other overload logs the problem and
    // returns null.
    if (!session)
        return create(nullptr, QString());
    const QStringList ids = session->userIds();
    const QString userId = ids.isEmpty() ? QString() : ids.first();
    return create(std::move(session), userId);
}

std::unique_ptr<DBRestClient> DBRestClient::create(std::shared_ptr<DBSession> session, const QString &userId)
{
    // The constructor reads the root through the session, so a null one has to be turned away
    // here. Callers must be ready for a null client.
    if (!session) {
        dbLogError(QStringLiteral("DropboxSDK: cannot initialize a DBRestClient with a nil session"));
        return nullptr;
    }
    return std::unique_ptr<DBRestClient>(new DBRestClient(std::move(session), userId));
}

// The root is read through the member because the parameter has already been moved from. This
// needs m_session to be declared before m_root in the class, as members are initialised in
// declaration order.
DBRestClient::DBRestClient(std::shared_ptr<DBSession> session, const QString &userId)
    : m_session(std::move(session)), m_userId(userId), m_root(m_session->root())
{
}

DBRestClient::~DBRestClient()
{
    // Goes first: it clears the QPointers held by metadata parses in progress and by
    // checkForAuthenticationFailure(), which is how they learn that the client is gone.
    m_context.reset();
    // The callbacks of the requests hold a plain pointer to this client. Cancelling guarantees
    // that they are not called later, even if something else still shares ownership of a request.
    for (const auto &r : m_requests)
        r->cancel();
    for (const auto &r : m_loadRequests)
        r->cancel();
    for (const auto &r : m_imageLoadRequests)
        r->cancel();
    for (const auto &r : m_uploadRequests)
        r->cancel();
}

// Counts what is still stored. A request whose handler is running has already been detached and is
// not included, nor is a metadata body that is still being parsed.
int DBRestClient::requestCount() const
{
    return int(m_requests.size()) + int(m_loadRequests.size() + m_imageLoadRequests.size() + m_uploadRequests.size());
}

// Chooses by the last four characters, ignoring case: "/a.png" and "/b.GIF" ask for PNG, while
// "/c.jpeg" ends in "JPEG" without a dot and falls through to JPEG. The name needs at least one
// character before the extension, so ".png" alone also gives JPEG.
QString DBRestClient::thumbnailFormat(const QString &path)
{
    if (path.size() >= 5) {
        const QString last = path.right(4).toUpper();
        if (last == QLatin1String(".PNG") || last == QLatin1String(".GIF"))
            return QStringLiteral("PNG");
    }
    return QStringLiteral("JPEG");
}

QString DBRestClient::userAgent()
{
    // Built once, so the application's name and version must be set before the first request.
    // Spaces are removed from the name: "My App" with version 2.0 starts the string with
    // "MyApp/2.0".
    static const QString agent = QStringLiteral("%1/%2 OfficialDropboxIosSdk/%3")
                                     .arg(QCoreApplication::applicationName().remove(u' '),
                                          QCoreApplication::applicationVersion(), QLatin1String(kDBSDKVersion));
    return agent;
}

// Builds a signed request for everything except uploads. Yields nothing when the session has no
// credentials for the user, which start() turns into a failed request.
std::optional<URLRequest> DBRestClient::requestWithHost(const QString &host, const QString &path, const StringPairs &params,
                                                        const QString &method) const
{
    const auto store = m_session->credentialStoreForUserId(m_userId);
    if (!store)
        return std::nullopt;
    // The one arg() call fills all markers in a single pass, so "%20" in the escaped path is not
    // taken for a marker. StrictMode keeps Qt from repairing a path that is already escaped.
    const QUrl url(QStringLiteral("%1://%2/%3%4")
                       .arg(QLatin1String(kDBProtocol), host, QLatin1String(kDBAPIVersion), escapeDropboxPath(path)),
                   QUrl::StrictMode);
    // A "locale" in params replaces the default value in place instead of being appended, so the
    // signed parameters do not hold the default beside the caller's own.
    StringPairs all = {{QStringLiteral("locale"), bestLanguage()}};
    for (const auto &pair : params) {
        if (pair.first == QLatin1String("locale"))
            all.first().second = pair.second;
        else
            all.append(pair);
    }
    MPOAuthURLRequest oauth(url, store->oauthParameters());
    oauth.addParameters(MPURLRequestParameter::parametersFromDictionary(all));
    oauth.setHTTPMethod(method);
    // Signing comes after the parameters and the method are set, because an OAuth signature covers
    // both; changing either afterwards would invalidate it. The timeout and User-Agent are not
    // covered and can follow.
    URLRequest request = oauth.urlRequestSignedWithSecret(store->signingKey(), store->signatureMethod());
    request.timeoutMs = 20000;
    request.setValue(userAgent().toUtf8(), "User-Agent");
    return request;
}

// Wraps a request so that its end reaches the handler. The result is not null even without
// credentials. The caller must store it in a collection at once, because a DBRequest that loses
// its last owner is destroyed and calls nobody.
std::shared_ptr<DBRequest> DBRestClient::start(const std::optional<URLRequest> &request,
                                               void (DBRestClient::*handler)(DBRequest &), const QVariantMap &userInfo)
{
    // The owner returned by detach() keeps the request alive until the handler has returned,
    // although no collection holds it any more.
    auto callback = [this, handler](DBRequest &r) {
        // The request leaves its collection before the delegate hears of it,
        // so a delegate may start, cancel or destroy anything in its callback.
        const std::shared_ptr<DBRequest> owner = detach(r);
        (this->*handler)(r);
    };
    // The failure arrives on a later turn of the event loop, so the caller has time to store the
    // request and sees the same order of events as for one that was sent. Code 401 makes the
    // handlers report it as an authorization failure.
    if (!request) {
        QVariantMap info = userInfo;
        info.insert(QStringLiteral("error"), QStringLiteral("The user is not linked"));
        dbLogWarning(QStringLiteral("DropboxSDK: no credentials for user %@"), {m_userId});
        auto refused = std::make_shared<DBRequest>(serviceError(401, info), std::move(callback));
        // The request gets the original map, without the "error" text, because the handlers read
        // their paths from it.
        refused->setUserInfo(userInfo);
        return refused;
    }
    auto dbRequest = std::make_shared<DBRequest>(*request, std::move(callback));
    dbRequest->setUserInfo(userInfo);
    return dbRequest;
}

// Removes a finished request from whichever collection holds it and hands over ownership. Requests
// are compared by address, and the result is null when none of the collections holds it.
std::shared_ptr<DBRequest> DBRestClient::detach(DBRequest &request)
{
    std::shared_ptr<DBRequest> owner;
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it)
        if (it->get() == &request) {
            // Copied before the erase, which could otherwise drop the last reference and destroy
            // the request while its callback is running.
            owner = *it;
            m_requests.erase(it);
            return owner;
        }
    // Only this request's own entry: a newer request under the same key stays.
    for (auto *map : {&m_loadRequests, &m_imageLoadRequests, &m_uploadRequests})
        for (auto it = map->begin(); it != map->end(); ++it)
            if (it->get() == &request) {
                owner = *it;
                map->erase(it);
                return owner;
            }
    return owner;
}

// Tells the session's delegate about a 401 of the service domain. False means that the client was
// destroyed during that call, and the handler must then return without touching any member. Other
// errors, and requests without one, give true.
bool DBRestClient::checkForAuthenticationFailure(const DBRequest &request)
{
    if (request.error() && request.error()->code == 401 && request.error()->domain == DropboxSettings::errorDomain()) {
        // m_context dies with the client, so a QPointer to it on the stack can still be asked
        // after the call, when members may no longer be read.
        const QPointer<QObject> alive = m_context.get();
        if (DBSessionDelegate *d = m_session->delegate())
            d->sessionDidReceiveAuthorizationFailure(*m_session, m_userId);
        return !alive.isNull();
    }
    return true;
}

// ---- metadata

void DBRestClient::loadMetadata(const QString &path) { loadMetadataWithParams(path, {}); }

// With a hash the service can answer 304, which requestDidLoadMetadata() reports as unchanged. An
// empty hash is not sent, which makes this a plain load.
void DBRestClient::loadMetadataWithHash(const QString &path, const QString &hash)
{
    loadMetadataWithParams(path, hash.isEmpty() ? StringPairs() : StringPairs{{QStringLiteral("hash"), hash}});
}

// An empty rev is left out of the request, so the call then equals loadMetadata().
void DBRestClient::loadMetadataAtRev(const QString &path, const QString &rev)
{
    loadMetadataWithParams(path, rev.isEmpty() ? StringPairs() : StringPairs{{QStringLiteral("rev"), rev}});
}

// The parameters are also copied into the user info, so that an error for an unreadable reply can
// still say which path, hash or rev was asked for.
void DBRestClient::loadMetadataWithParams(const QString &path, const StringPairs &params)
{
    QVariantMap userInfo{{QStringLiteral("path"), path}};
    for (const auto &pair : params)
        userInfo.insert(pair.first, pair.second);
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/metadata") + pathInRoot(path), params),
               &DBRestClient::requestDidLoadMetadata, userInfo));
}

void DBRestClient::requestDidLoadMetadata(DBRequest &request)
{
    // Tested before the error, so an unchanged folder is reported as such whether or not the
    // request also carries an error.
    if (request.statusCode() == 304) {
        if (m_delegate)
            m_delegate->restClientMetadataUnchangedAtPath(this, info(request, "path"));
    } else if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientLoadMetadataFailedWithError(this, *request.error());
    } else {
        // The parse gets its own copy of the body and reaches back only
        // while the client lives.
        const QPointer<QObject> context = m_context.get();
        // Parsing a large listing here would block the thread that serves the requests. The task
        // captures copies because the request may be destroyed as soon as this handler returns.
        QThreadPool::globalInstance()->start([this, body = request.resultData(), userInfo = request.userInfo(), context] {
            std::optional<DBMetadata> metadata;
            // Valid JSON of another kind, such as an array, leaves metadata empty and ends in
            // parseMetadataFailed(), just like a broken body.
            if (std::optional<JsonValue> json = JSONValue(body); json && json->isObject())
                metadata.emplace(json->toObject());
            dispatchToMain(context, [this, metadata = std::move(metadata), userInfo] {
                if (metadata)
                    didParseMetadata(*metadata);
                else
                    parseMetadataFailed(userInfo);
            });
        });
    }
}

// The delegate is read at delivery, so one that was replaced or cleared during the parse is
// respected.
void DBRestClient::didParseMetadata(const DBMetadata &metadata)
{
    if (m_delegate)
        m_delegate->restClientLoadedMetadata(this, metadata);
}

// The request is gone by now, so the error is built from the saved user info. The HTTP exchange
// itself succeeded, which is why no authorization check is made.
void DBRestClient::parseMetadataFailed(const QVariantMap &userInfo)
{
    dbLogWarning(QStringLiteral("DropboxSDK: error parsing metadata"));
    if (m_delegate)
        m_delegate->restClientLoadMetadataFailedWithError(this, serviceError(DBErrorUnexpectedJSON, userInfo));
}

// ---- files

void DBRestClient::loadFile(const QString &path, const QString &destinationPath)
{
    loadFileAtRev(path, QString(), destinationPath);
}

// Downloads are keyed by path without the rev. Asking for rev "2" of "/a.txt" while rev "1" is
// loading therefore stops the first, and cancelFileLoad("/a.txt") stops whichever is running.
void DBRestClient::loadFileAtRev(const QString &path, const QString &rev, const QString &destinationPath)
{
    StringPairs params;
    QVariantMap userInfo{{QStringLiteral("path"), path}, {QStringLiteral("destinationPath"), destinationPath}};
    if (!rev.isEmpty()) {
        params.append({QStringLiteral("rev"), rev});
        userInfo.insert(QStringLiteral("rev"), rev);
    }
    auto request = start(requestWithHost(DropboxSettings::contentHost(), QStringLiteral("/files") + pathInRoot(path), params),
                         &DBRestClient::requestDidLoadFile, userInfo);
    // Has to be set before the response arrives, because that is when the request decides between
    // a file and memory.
    request->setResultFilename(destinationPath);
    request->setDownloadProgressCallback([this](DBRequest &r) { requestLoadProgress(r); });
    // A second download of the same path replaces the first, which stops.
    if (auto previous = m_loadRequests.take(path))
        previous->cancel();
    // Stored after the old entry was taken out. The replaced request was cancelled, so the
    // delegate hears nothing of it.
    m_loadRequests.insert(path, request);
}

// Silent: the delegate gets neither a result nor an error. A path with no running download gives a
// null pointer and nothing happens.
void DBRestClient::cancelFileLoad(const QString &path)
{
    if (auto request = m_loadRequests.take(path))
        request->cancel();
}

// Identifies the download by its destination file, not by its remote path.
void DBRestClient::requestLoadProgress(DBRequest &request)
{
    if (m_delegate)
        m_delegate->restClientLoadProgress(this, request.downloadProgress(), request.resultFilename());
}

void DBRestClient::requestDidLoadFile(DBRequest &request)
{
    const QString path = info(request, "path");
    if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientLoadFileFailedWithError(this, *request.error());
    } else if (m_delegate) {
        const QString destination = request.resultFilename();
        const QString contentType = QString::fromLatin1(request.response().header("Content-Type"));
        const QString eTag = QString::fromLatin1(request.response().header("Etag"));
        // Without a metadata header the delegate still gets a metadata object, built from a
        // default JSON value.
        const DBMetadata metadata(request.xDropboxMetadataJSON().value_or(JsonValue()).toObject());
        // A local copy, so that all alternatives go to the same delegate.
        DBRestClientDelegate *d = m_delegate;
        // The order sets the priority. If the first two calls end in notImplemented() and the
        // third does not, the delegate gets the content type and the ETag variant is not called.
        callFirstImplemented([&] { d->restClientLoadedFile(this, destination); },
                             [&] { d->restClientLoadedFileContentTypeMetadata(this, destination, contentType, metadata); },
                             [&] { d->restClientLoadedFileContentType(this, destination, contentType); },
                             [&] { d->restClientLoadedFileContentTypeETag(this, destination, contentType, eTag); });
    }
}

// ---- thumbnails

void DBRestClient::loadThumbnail(const QString &path, const QString &size, const QString &destinationPath)
{
    StringPairs params{{QStringLiteral("format"), thumbnailFormat(path)}};
    QVariantMap userInfo{
        {QStringLiteral("root"), m_root}, {QStringLiteral("path"), path}, {QStringLiteral("destinationPath"), destinationPath}};
    // An empty size is left out of both the request and the user info, which leaves the choice to
    // the service.
    if (!size.isEmpty()) {
        params.append({QStringLiteral("size"), size});
        userInfo.insert(QStringLiteral("size"), size);
    }
    auto request =
        start(requestWithHost(DropboxSettings::contentHost(), QStringLiteral("/thumbnails") + pathInRoot(path), params),
              &DBRestClient::requestDidLoadThumbnail, userInfo);
    request->setResultFilename(destinationPath);
    // The size is part of the key, so "/a.jpg##small" and "/a.jpg##large" load side by side, while
    // a second request for the same size replaces the first. With an empty size the key is
    // "/a.jpg##".
    const QString key = path + QStringLiteral("##") + size;
    if (auto previous = m_imageLoadRequests.take(key))
        previous->cancel();
    m_imageLoadRequests.insert(key, request);
}

// Needs the same size text that was given to loadThumbnail(); otherwise the key differs and the
// load goes on.
void DBRestClient::cancelThumbnailLoad(const QString &path, const QString &size)
{
    if (auto request = m_imageLoadRequests.take(path + QStringLiteral("##") + size))
        request->cancel();
}

void DBRestClient::requestDidLoadThumbnail(DBRequest &request)
{
    const QString key = info(request, "path") + QStringLiteral("##") + info(request, "size");
    if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientLoadThumbnailFailedWithError(this, *request.error());
    } else if (m_delegate) {
        const QString destination = request.resultFilename();
        const DBMetadata metadata(request.xDropboxMetadataJSON().value_or(JsonValue()).toObject());
        DBRestClientDelegate *d = m_delegate;
        // The variant with metadata is tried first here, unlike for files, where the plain one
        // leads.
        callFirstImplemented([&] { d->restClientLoadedThumbnailMetadata(this, destination, metadata); },
                             [&] { d->restClientLoadedThumbnail(this, destination); });
    }
}

// ---- uploads

void DBRestClient::uploadFile(const QString &filename, const QString &toPath, const QString &sourcePath)
{
    // Sends neither "overwrite" nor "parent_rev", so the service's defaults decide what happens to
    // an existing file.
    uploadFileParams(filename, toPath, sourcePath, {});
}

// Asks the service not to overwrite. The parent rev is added when there is one, naming the
// revision that the upload is based on.
void DBRestClient::uploadFileWithParentRev(const QString &filename, const QString &toPath, const QString &parentRev,
                                           const QString &sourcePath)
{
    StringPairs params{{QStringLiteral("overwrite"), QStringLiteral("false")}};
    if (!parentRev.isEmpty())
        params.append({QStringLiteral("parent_rev"), parentRev});
    uploadFileParams(filename, toPath, sourcePath, params);
}

// Joins folder and name with one slash: "/docs" or "/docs/" with "a.txt" gives "/docs/a.txt", and
// an empty folder gives "/a.txt". The result is the key of the upload.
void DBRestClient::uploadFileParams(const QString &filename, const QString &toPath, const QString &sourcePath,
                                    const StringPairs &params)
{
    QString destination = toPath;
    if (!destination.endsWith(u'/'))
        destination += u'/';
    destination += filename;
    const QVariantMap userInfo{{QStringLiteral("sourcePath"), sourcePath}, {QStringLiteral("destinationPath"), destination}};
    const QFileInfo source(sourcePath);
    // A local failure is reported before this method returns, unlike missing credentials, which
    // are reported from the event loop. A delegate must expect the call while uploadFile() is
    // still on the stack.
    if (!source.exists() || source.isDir()) {
        const bool folder = source.isDir();
        dbLogWarning(QStringLiteral("DropboxSDK: %@ (%@)"),
                     {folder ? QStringLiteral("Unable to upload folders") : QStringLiteral("File does not exist"), sourcePath});
        if (m_delegate)
            m_delegate->restClientUploadFileFailedWithError(
                this, serviceError(folder ? DBErrorUploadSourceIsFolder : DBErrorUploadSourceMissing, userInfo));
        return;
    }
    auto dbRequest = start(uploadRequest(destination, source, params), &DBRestClient::requestDidUploadFile, userInfo);
    dbRequest->setUploadProgressCallback([this](DBRequest &r) { requestUploadProgress(r); });
    if (auto previous = m_uploadRequests.take(destination))
        previous->cancel();
    m_uploadRequests.insert(destination, dbRequest);
}

// The upload's parameters and signature go in the URL, the file is the body.
std::optional<URLRequest> DBRestClient::uploadRequest(const QString &destination, const QFileInfo &source,
                                                      const StringPairs &params) const
{
    // Without credentials no request is built, and start() reports the refusal.
    const auto store = m_session->credentialStoreForUserId(m_userId);
    if (!store)
        return std::nullopt;
    // No slash is put between the root and the destination, so the destination must begin with
    // one. As in requestWithHost(), a single arg() call keeps escapes in the path from being read
    // as markers.
    const QUrl url(QStringLiteral("%1://%2/%3/files_put/%4%5")
                       .arg(QLatin1String(kDBProtocol), DropboxSettings::contentHost(), QLatin1String(kDBAPIVersion), m_root,
                            escapeDropboxPath(destination)),
                   QUrl::StrictMode);
    std::vector<MPURLRequestParameter> parameters = store->oauthParameters();
    for (const MPURLRequestParameter &p : MPURLRequestParameter::parametersFromDictionary(params))
        parameters.push_back(p);
    // OAuth signs the parameters in sorted order, so the credentials' parameters and the caller's
    // are merged before sorting.
    std::sort(parameters.begin(), parameters.end());
    MPOAuthURLRequest oauth(url, parameters);
    oauth.setHTTPMethod(QStringLiteral("POST"));
    // The same string is signed and then placed in the URL, so what is sent cannot differ from
    // what was signed.
    const QString parameterString = MPURLRequestParameter::parameterStringForParameters(parameters);
    const MPURLRequestParameter signature =
        MPOAuthSignatureParameter::make(parameterString, store->signingKey(), oauth, store->signatureMethod());
    URLRequest request;
    request.httpMethod = "POST";
    // The signature is appended last because it cannot be part of the text it signs.
    request.url = QUrl(url.toString(QUrl::FullyEncoded) + u'?' + parameterString + u'&' + signature.URLEncodedParameterString(),
                       QUrl::TolerantMode);
    // The size comes from the same QFileInfo that uploadFileParams() checked.
    request.setValue(QByteArray::number(source.size()), "Content-Length");
    request.setValue("application/octet-stream", "Content-Type");
    request.bodyFile = source.filePath();
    return request;
}

// Expects the full remote path with the file name, such as "/docs/a.txt", not the folder passed to
// uploadFile().
void DBRestClient::cancelFileUpload(const QString &destinationPath)
{
    if (auto request = m_uploadRequests.take(destinationPath))
        request->cancel();
}

void DBRestClient::requestUploadProgress(DBRequest &request)
{
    if (m_delegate)
        m_delegate->restClientUploadProgress(this, request.uploadProgress(), info(request, "destinationPath"),
                                             info(request, "sourcePath"));
}

void DBRestClient::requestDidUploadFile(DBRequest &request)
{
    const QString destination = info(request, "destinationPath");
    // No value means that an error is set: either the one the request already had, or 1004 when
    // the body is not a JSON object. That is why the error can be dereferenced below without a
    // test.
    const std::optional<JsonValue> json = request.parseResponseAsType(JsonValue::Kind::Object);
    if (!json) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientUploadFileFailedWithError(this, *request.error());
    } else if (m_delegate) {
        const DBMetadata metadata(json->toObject());
        const QString source = info(request, "sourcePath");
        DBRestClientDelegate *d = m_delegate;
        callFirstImplemented([&] { d->restClientUploadedFileFromMetadata(this, destination, source, metadata); },
                             [&] { d->restClientUploadedFileFrom(this, destination, source); });
    }
}

// ---- other operations: kept in the plain set, answered once

void DBRestClient::loadRevisionsForFile(const QString &path, int limit)
{
    // The limit travels as text in the request but stays a number in the user info.
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/revisions") + pathInRoot(path),
                               {{QStringLiteral("rev_limit"), QString::number(limit)}}),
               &DBRestClient::requestDidLoadRevisions, {{QStringLiteral("path"), path}, {QStringLiteral("limit"), limit}}));
}

void DBRestClient::requestDidLoadRevisions(DBRequest &request)
{
    // Here the reply has to be an array; an object or a broken body is reported as a failure with
    // code 1004.
    const std::optional<JsonValue> json = request.parseResponseAsType(JsonValue::Kind::Array);
    if (!json) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientLoadRevisionsFailedWithError(this, *request.error());
    } else if (m_delegate) {
        m_delegate->restClientLoadedRevisions(this, metadataList(*json), info(request, "path"));
    }
}

void DBRestClient::restoreFile(const QString &path, const QString &rev)
{
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/restore") + pathInRoot(path),
                               {{QStringLiteral("rev"), rev}}),
               &DBRestClient::requestDidRestoreFile, {{QStringLiteral("path"), path}, {QStringLiteral("rev"), rev}}));
}

void DBRestClient::requestDidRestoreFile(DBRequest &request)
{
    // The body is needed for the metadata of the restored file, so a reply that is not an object
    // counts as a failure.
    const std::optional<JsonValue> json = request.parseResponseAsType(JsonValue::Kind::Object);
    if (!json) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientRestoreFileFailedWithError(this, *request.error());
    } else if (m_delegate) {
        m_delegate->restClientRestoredFile(this, DBMetadata(json->toObject()));
    }
}

void DBRestClient::moveFrom(const QString &fromPath, const QString &toPath)
{
    // Both paths are sent as parameters next to the root, so they are not passed through
    // pathInRoot() as in the calls that name the file in the URL.
    const StringPairs params{
        {QStringLiteral("root"), m_root}, {QStringLiteral("from_path"), fromPath}, {QStringLiteral("to_path"), toPath}};
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/fileops/move"), params, QStringLiteral("POST")),
               &DBRestClient::requestDidMovePath,
               {{QStringLiteral("root"), m_root}, {QStringLiteral("from_path"), fromPath}, {QStringLiteral("to_path"), toPath}}));
}

void DBRestClient::requestDidMovePath(DBRequest &request)
{
    // The body is not read: success depends on the request's error alone, and the paths reported
    // are those the caller gave.
    if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientMovePathFailedWithError(this, *request.error());
    } else if (m_delegate) {
        m_delegate->restClientMovedPath(this, info(request, "from_path"), info(request, "to_path"));
    }
}

void DBRestClient::copyFrom(const QString &fromPath, const QString &toPath)
{
    const StringPairs params{
        {QStringLiteral("root"), m_root}, {QStringLiteral("from_path"), fromPath}, {QStringLiteral("to_path"), toPath}};
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/fileops/copy"), params, QStringLiteral("POST")),
               &DBRestClient::requestDidCopyPath,
               {{QStringLiteral("root"), m_root}, {QStringLiteral("from_path"), fromPath}, {QStringLiteral("to_path"), toPath}}));
}

// Works like the move: the paths come from the user info, not from the reply.
void DBRestClient::requestDidCopyPath(DBRequest &request)
{
    if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientCopyPathFailedWithError(this, *request.error());
    } else if (m_delegate) {
        m_delegate->restClientCopiedPath(this, info(request, "from_path"), info(request, "to_path"));
    }
}

void DBRestClient::deletePath(const QString &path)
{
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/fileops/delete"),
                               {{QStringLiteral("root"), m_root}, {QStringLiteral("path"), path}}, QStringLiteral("POST")),
               &DBRestClient::requestDidDeletePath, {{QStringLiteral("root"), m_root}, {QStringLiteral("path"), path}}));
}

// The reply's body is ignored, and the delegate gets back the path that was passed to
// deletePath().
void DBRestClient::requestDidDeletePath(DBRequest &request)
{
    if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientDeletePathFailedWithError(this, *request.error());
    } else if (m_delegate) {
        m_delegate->restClientDeletedPath(this, info(request, "path"));
    }
}

void DBRestClient::createFolder(const QString &path)
{
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/fileops/create_folder"),
                               {{QStringLiteral("root"), m_root}, {QStringLiteral("path"), path}}, QStringLiteral("POST")),
               &DBRestClient::requestDidCreateDirectory, {{QStringLiteral("root"), m_root}, {QStringLiteral("path"), path}}));
}

void DBRestClient::requestDidCreateDirectory(DBRequest &request)
{
    if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientCreateFolderFailedWithError(this, *request.error());
    } else if (m_delegate) {
        // The body is not checked for its type: an unreadable one still counts as success and
        // gives metadata built from a default value.
        m_delegate->restClientCreatedFolder(this, DBMetadata(request.resultJSON().value_or(JsonValue()).toObject()));
    }
}

void DBRestClient::loadAccountInfo()
{
    // The root is kept in the user info but is not sent.
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/account/info"), {}),
               &DBRestClient::requestDidLoadAccountInfo, {{QStringLiteral("root"), m_root}}));
}

void DBRestClient::requestDidLoadAccountInfo(DBRequest &request)
{
    if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientLoadAccountInfoFailedWithError(this, *request.error());
    } else if (m_delegate) {
        // As for a created folder, success depends on the request's error and not on the shape of
        // the body.
        m_delegate->restClientLoadedAccountInfo(this, DBAccountInfo(request.resultJSON().value_or(JsonValue()).toObject()));
    }
}

// The keyword is sent under the name "query" but kept as "keyword", the name the result handler
// reads.
void DBRestClient::searchPath(const QString &path, const QString &keyword)
{
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/search") + pathInRoot(path),
                               {{QStringLiteral("query"), keyword}}),
               &DBRestClient::requestDidSearchPath, {{QStringLiteral("path"), path}, {QStringLiteral("keyword"), keyword}}));
}

void DBRestClient::requestDidSearchPath(DBRequest &request)
{
    if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientSearchFailedWithError(this, *request.error());
    } else if (m_delegate) {
        // Stays without a value when the reply is not an array, so the delegate can tell that
        // apart from a search without matches, which gives an empty list. Both arrive through the
        // success method.
        std::optional<std::vector<DBMetadata>> results;
        if (const std::optional<JsonValue> json = request.resultJSON(); json && json->isArray())
            results = metadataList(*json);
        m_delegate->restClientLoadedSearchResults(this, results, info(request, "path"), info(request, "keyword"));
    }
}

void DBRestClient::loadSharableLinkForFile(const QString &path)
{
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/shares") + pathInRoot(path), {}),
               &DBRestClient::requestDidLoadSharableLink, {{QStringLiteral("path"), path}}));
}

void DBRestClient::requestDidLoadSharableLink(DBRequest &request)
{
    if (request.error()) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientLoadSharableLinkFailedWithError(this, *request.error());
    } else if (m_delegate) {
        // The kind of the body is not checked here, so a reply that is not an object still goes to
        // the success method, with the link read from a default value.
        const QString url = request.resultJSON().value_or(JsonValue()).toObject().value(u"url").toString();
        m_delegate->restClientLoadedSharableLink(this, url, info(request, "path"));
    }
}

void DBRestClient::loadStreamableURLForFile(const QString &path)
{
    keep(start(requestWithHost(DropboxSettings::apiHost(), QStringLiteral("/media") + pathInRoot(path), {}),
               &DBRestClient::requestDidLoadStreamableURL, {{QStringLiteral("path"), path}}));
}

void DBRestClient::requestDidLoadStreamableURL(DBRequest &request)
{
    // Stricter than the sharable link: a reply that is not a JSON object is reported as a failure
    // with code 1004.
    const std::optional<JsonValue> json = request.parseResponseAsType(JsonValue::Kind::Object);
    if (!json) {
        if (!checkForAuthenticationFailure(request))
            return;
        if (m_delegate)
            m_delegate->restClientLoadStreamableURLFailedWithError(this, *request.error());
    } else if (m_delegate) {
        m_delegate->restClientLoadedStreamableURL(this, QUrl(json->toObject().value(u"url").toString()), info(request, "path"));
    }
}

} // namespace tw
