/*
 * Carries a fetch from URL to completion handler. fetchObject builds the request and starts a
 * fetcher, objectFetcherFinished takes the reply and has its XML parsed on a thread pool, and
 * handleParsedObject gathers the pages of a feed before finish reports the outcome. The ticket
 * holds the state shared by these steps: the fetchers, the cancel flag, the accumulated feed and
 * whether the callback has run. Callbacks hold the service only weakly, so a service that is gone
 * drops the reply without calling the handler.
 */
#include "gdata/GDataServiceBase.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataServerError.h"
#include "gdata/GTMHTTPUploadFetcher.h"
#include "platform/core/ThreadHandOff.h"
#include "platform/core/NotificationCenter.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QRunnable>
#include <QUrlQuery>

namespace tw {

namespace {

// Builds an error in this service's own domain; the code alone tells the cases apart, as no
// description is set.
Error serviceError(int code)
{
    Error error;
    error.domain = GDataServiceBase::serviceErrorDomain();
    error.code = code;
    return error;
}

bool sameText(const QByteArray &a, const char *b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// XOR with the same byte both masks and unmasks: 0x61 becomes 0xF4, and 0xF4 becomes 0x61 again.
// setUserCredentialsWithUsername() and password() must therefore use the same constant.
constexpr char kPasswordMask = char(0x95);

// Whether a reply's root element can be read as the class: a feed class
// only from an Atom "feed", an entry class only from an Atom "entry" (a
// portal's XHTML page, an RSS channel or an error document is no empty
// document list).
bool rootFitsClass(const GDataXMLElement &root, const GDataClass &cls)
{
    const bool atom = root.URI() == gdataconfig::atomNamespace();
    if (cls.isKindOf(GDataClasses::GDataFeedBase()))
        return atom && root.localName() == u"feed";
    if (cls.isKindOf(GDataClasses::GDataEntryBase()))
        return atom && root.localName() == u"entry";
    // A class derived from neither base puts no condition on the root element.
    return true;
}

// The reply as an object of the class given, or of the class its root
// element names; null (with the parser's error when there is one) otherwise.
// Only a feed drops its unknown elements when asked to.
GDataObjectPtr objectWithXMLData(const QByteArray &data, const GDataClass *cls, const QString &version, bool feedsIgnoreUnknowns,
                                 Error *error)
{
    const GDataXMLDocument document = GDataXMLDocument::fromData(data, error);
    if (document.isNull())
        return nullptr;
    const GDataXMLElement root = document.rootElement();
    if (!cls)
        cls = GDataObject::objectClassForXMLElement(GDataClasses::GDataFeedBase(), root);
    // These cases return null without filling in the error themselves. The parse job sees an empty
    // error domain and reports kNoObject instead.
    if (!cls || !rootFitsClass(root, *cls))
        return nullptr;
    const bool ignoreUnknowns = feedsIgnoreUnknowns && cls->isKindOf(GDataClasses::GDataFeedBase());
    GDataObjectPtr object = GDataObject::objectWithXMLElement(*cls, root, nullptr, version, {}, ignoreUnknowns);
    if (!object)
        return nullptr;
    object->clearExtensionDeclarationsCache();
    // Storing the document as a property keeps it reachable from the object for as long as the
    // object holds that property.
    object->setProperty(QVariant::fromValue(document), QStringLiteral("_XMLDocument"));
    return object;
}

} // namespace

QString GDataServiceBase::serviceErrorDomain()
{
    return gdataconfig::errorDomainPrefix() + QStringLiteral(".GDataServiceDomain");
}

GDataServiceBase::GDataServiceBase() { m_fetcherService->setShouldRememberETags(true); }

// Drops parse jobs that are still queued. A job already running finds the weak service pointer
// expired when its result comes back, and returns without calling the handler.
GDataServiceBase::~GDataServiceBase() { m_parsePool->clear(); }

// shared_from_this() requires that a shared_ptr already owns the service; on a service created on
// the stack it would throw.
GDataServiceBase::Ticket GDataServiceBase::makeTicket() { return GDataServiceTicketBase::ticketForService(shared_from_this()); }

QString GDataServiceBase::serviceVersion() const
{
    return m_serviceVersion.isEmpty() ? defaultServiceVersion() : m_serviceVersion;
}

// An empty or "MyCompany-" placeholder agent falls back to the application's identifier, and if
// that is empty too the result is empty and requestForURL sends no User-Agent. An agent "Demo/2"
// becomes "Demo/2 GData-ObjectiveC/1.12", followed by the system version and "(gzip)".
QString GDataServiceBase::requestUserAgent() const
{
    QString agent = m_userAgent;
    if (agent.isEmpty() || agent.startsWith(QStringLiteral("MyCompany-")))
        agent = GTMHTTPFetcher::applicationIdentifierString();
    if (agent.isEmpty())
        return {};
    // An agent that already names the library is returned as it is, so the suffix is not added
    // twice.
    if (agent.contains(QStringLiteral("GData-ObjectiveC"), Qt::CaseInsensitive))
        return agent;
    return QStringLiteral("%1 GData-ObjectiveC/%2.%3 %4 (gzip)")
        .arg(agent)
        .arg(1)
        .arg(12)
        .arg(GTMHTTPFetcher::systemVersionString());
}

void GDataServiceBase::setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer)
{
    // An authorizer replaces a user name and password, so both are wiped here. The null user name
    // does not trigger clearHistory() in that method; the cache is cleared below, and only when
    // the authorizer really changes. Passing a null authorizer leaves the stored credentials
    // alone.
    if (authorizer)
        setUserCredentialsWithUsername({}, {});
    if (authorizer != m_fetcherService->authorizer()) {
        clearResponseDataCache();
        m_fetcherService->setAuthorizer(std::move(authorizer));
    }
}

// The default may itself be the marker, so it is resolved on reading as well as in the setter. A
// result of 0 turns chunked uploads off in fetcherForPostedObject.
quint32 GDataServiceBase::serviceUploadChunkSize() const
{
    const quint32 size = m_uploadChunkSize.value_or(defaultServiceUploadChunkSize());
    return size == kStandardUploadChunkSizeMarker ? quint32(GTMHTTPUploadFetcher::kStandardChunkSize) : size;
}

void GDataServiceBase::setServiceUploadChunkSize(quint32 size)
{
    m_uploadChunkSize = size == kStandardUploadChunkSizeMarker ? quint32(GTMHTTPUploadFetcher::kStandardChunkSize) : size;
}

void GDataServiceBase::setUserCredentialsWithUsername(const QString &username, const QString &password)
{
    // History gathered under one user must not serve another. A null name, which means the
    // credentials are being removed, or the same name again leaves it in place.
    if (!username.isNull() && username != m_username)
        m_fetcherService->clearHistory();
    m_username = username;
    // Overwrites the old masked bytes before the buffer is replaced.
    m_maskedPassword.fill(0);
    m_maskedPassword = password.toUtf8();
    for (char &c : m_maskedPassword)
        c ^= kPasswordMask;
}

QString GDataServiceBase::password() const
{
    // Works on a copy: the non-const loop detaches it, so the member stays masked. The plain bytes
    // are zeroed once the string has been made from them.
    QByteArray bytes = m_maskedPassword;
    for (char &c : bytes)
        c ^= kPasswordMask;
    const QString password = QString::fromUtf8(bytes);
    bytes.fill(0);
    return password;
}

URLRequest GDataServiceBase::requestForURL(const QUrl &url, const QString &etag, const QByteArray &httpMethod,
                                           const GDataServiceTicketBase *) const
{
    URLRequest request;
    request.url = url;
    request.timeoutMs = 60000;
    const QString agent = requestUserAgent();
    if (!agent.isEmpty())
        request.setValue(agent.toUtf8(), "User-Agent");
    const QString version = serviceVersion();
    const QString query = url.query(QUrl::FullyEncoded);
    // A version in the URL's own query wins over the header. Both "v=3&alt=atom" and
    // "alt=atom&v=3" suppress the header, while "rev=3" does not, because "v=" must start the
    // query or follow an "&".
    if (!version.isEmpty() && !query.contains(QStringLiteral("&v=")) && !query.startsWith(QStringLiteral("v=")))
        request.setValue(version.toUtf8(), "GData-Version");
    if (!httpMethod.isEmpty())
        request.httpMethod = httpMethod;
    // A read sends the ETag as If-None-Match, so an unchanged resource need not be sent again; a
    // change sends If-Match, so that it applies only to the version the caller saw. Weak tags,
    // which start with "W/", are left out there because If-Match compares strongly. Other methods,
    // such as POST, send no ETag.
    if (!etag.isEmpty()) {
        if (httpMethod.isEmpty() || sameText(httpMethod, "GET"))
            request.setValue(etag.toUtf8(), "If-None-Match");
        else if ((sameText(httpMethod, "PUT") || sameText(httpMethod, "DELETE") || sameText(httpMethod, "PATCH")) &&
                 !etag.startsWith(QStringLiteral("W/")))
            request.setValue(etag.toUtf8(), "If-Match");
    }
    return request;
}

URLRequest GDataServiceBase::objectRequestForURL(const QUrl &url, bool hasObject, const QString &etag,
                                                 const QByteArray &httpMethod, const GDataServiceTicketBase *ticket) const
{
    URLRequest request = requestForURL(url, etag, httpMethod, ticket);
    // Only a PATCH that carries an object gets the plain XML type. The other requests, including
    // those without a body, name the Atom type.
    const bool isPatch = hasObject && sameText(httpMethod, "PATCH");
    request.setValue("application/atom+xml, text/xml", "Accept");
    request.setValue(isPatch ? "application/xml; charset=utf-8" : "application/atom+xml; charset=utf-8", "Content-Type");
    request.setValue("no-cache", "Cache-Control");
    return request;
}

std::shared_ptr<GDataServiceBase::Fetch> GDataServiceBase::makeFetch(const QUrl &url, const GDataClass *objectClass,
                                                                     CompletionHandler handler)
{
    auto fetch = std::make_shared<Fetch>();
    fetch->url = url;
    fetch->objectClass = objectClass;
    fetch->handler = std::move(handler);
    return fetch;
}

// With a null feedClass the reply's root element picks the class. The null ticket makes
// fetchObject create one, and the returned ticket is null when the fetch did not start or had
// already finished.
GDataServiceBase::Ticket GDataServiceBase::fetchPublicFeedWithURL(const QUrl &url, const GDataClass *feedClass,
                                                                  CompletionHandler handler)
{
    return fetchObject(makeFetch(url, feedClass, std::move(handler)), nullptr);
}

GDataServiceBase::Ticket GDataServiceBase::fetchPublicEntryWithURL(const QUrl &url, const GDataClass *entryClass,
                                                                   CompletionHandler handler)
{
    return fetchObject(makeFetch(url, entryClass, std::move(handler)), nullptr);
}

std::shared_ptr<GDataServiceBase::Fetch> GDataServiceBase::makeBatchFetch(const std::shared_ptr<GDataFeedBase> &batchFeed,
                                                                          const QUrl &batchURL, CompletionHandler handler)
{
    // Prefixes the feed already declares are kept. The additions go into the caller's own feed
    // object, not into a copy.
    if (!batchFeed->namespaces().contains(QStringLiteral("gd")))
        batchFeed->addNamespaces(GDataEntryBase::baseGDataNamespaces());
    if (!batchFeed->namespaces().contains(QStringLiteral("batch")))
        batchFeed->addNamespaces(GDataEntryBase::batchNamespaces());
    auto fetch = makeFetch(batchURL, &batchFeed->gdataClass(), std::move(handler));
    fetch->objectToPost = batchFeed;
    // Makes fetchObject turn off the ticket's dropping of unknown elements, so the reply feed
    // keeps elements its class does not know.
    fetch->keepsUnknowns = true;
    return fetch;
}

GDataServiceBase::Ticket GDataServiceBase::fetchPublicFeedWithBatchFeed(const std::shared_ptr<GDataFeedBase> &batchFeed,
                                                                        const QUrl &batchURL, CompletionHandler handler)
{
    return fetchObject(makeBatchFetch(batchFeed, batchURL, std::move(handler)), nullptr);
}

GDataServiceBase::Ticket GDataServiceBase::fetchObject(const std::shared_ptr<Fetch> &fetch, const Ticket &givenTicket)
{
    const GDataObjectPtr &posted = fetch->objectToPost;
    const auto entry = std::dynamic_pointer_cast<GDataEntryBase>(posted);
    const QUrl uploadLocation = entry ? entry->uploadLocationURL() : QUrl();
    // An entry with a known upload location can go ahead without a URL. With neither, the call
    // returns null and the handler is not called.
    if (fetch->url.isEmpty() && uploadLocation.isEmpty())
        return nullptr;
    // A ticket is passed in when fetchNextFeed continues a paged feed, so all pages share one
    // ticket and its counters.
    const Ticket ticket = givenTicket ? givenTicket : makeTicket();
    if (fetch->keepsUnknowns)
        ticket->setShouldFeedsIgnoreUnknowns(false);
    // An ETag given with the fetch takes precedence; the posted object's own is used only when
    // none was given.
    QString etag = fetch->etag;
    if (posted && etag.isEmpty())
        if (const auto atom = std::dynamic_pointer_cast<GDataAtomBase>(posted))
            etag = atom->ETag();
    const URLRequest request = objectRequestForURL(fetch->url, bool(posted), etag, fetch->httpMethod, ticket.get());
    std::shared_ptr<GTMHTTPFetcher> fetcher;
    if (posted) {
        ticket->setPostedObject(posted);
        fetcher = fetcherForPostedObject(request, *posted, uploadLocation);
    } else {
        fetcher = m_fetcherService->fetcherWithRequest(request);
    }
    fetcher->setRetryEnabled(ticket->isRetryEnabled());
    // Zero or less leaves the fetcher's own retry interval in place.
    if (ticket->maxRetryInterval() > 0)
        fetcher->setMaxRetryInterval(ticket->maxRetryInterval());
    fetcher->setAuthorizer(ticket->authorizer());
    if (!m_username.isEmpty() && !m_maskedPassword.isEmpty())
        fetcher->setCredential(URLCredential{m_username, password(), {}, -1});
    ticket->setObjectFetcher(fetcher);
    ticket->setCurrentFetcher(fetcher);
    if (ticket->uploadProgressHandler())
        ticket->relayUploadProgress();
    // Must come before the fetch begins, since the outcome may arrive during the call that starts
    // it.
    ticket->recordCallbackThread();
    std::weak_ptr<GDataServiceBase> weakService = weak_from_this();
    // The fetcher holds the ticket until it calls back or stops (both drop
    // the handler), so a caller need not keep the ticket to hear the outcome.
    const bool started = fetcher->beginFetchWithCompletionHandler(
        [ticket, weakService, fetch](const QByteArray &data, const std::optional<Error> &error) {
            const auto service = weakService.lock();
            if (service && !ticket->isCancelled())
                service->objectFetcherFinished(fetch, ticket, data, error);
        });
    // Null covers two cases: the fetch did not start, or it finished inside the call above. In the
    // second case the handler has already run, so a null ticket does not prove that it was not
    // called.
    if (started && !ticket->hasCalledCallback())
        return ticket;
    ticket->setCurrentFetcher(nullptr);
    return nullptr;
}

// The body of a posted object: its XML document; an entry's media in one
// stream when not chunked; a resumable upload when chunked (the entry's XML
// opens it, or nothing when the media goes alone or a location is known).
std::shared_ptr<GTMHTTPFetcher> GDataServiceBase::fetcherForPostedObject(URLRequest request, const GDataObject &posted,
                                                                         const QUrl &uploadLocation)
{
    const auto *entry = dynamic_cast<const GDataEntryBase *>(&posted);
    const quint32 chunkSize = serviceUploadChunkSize();
    // When chunked is true, entry is not null; the dereferences further down rely on that.
    const bool chunked = chunkSize > 0 && entry && entry->hasUploadMedia();
    const bool dataOnly = posted.shouldUploadDataOnly() || !uploadLocation.isEmpty();
    QMap<QString, QString> headers;
    QByteArray body;
    GTMInputStreamFactory stream;
    quint64 length = 0;
    // Three bodies are possible. A chunked upload of media alone starts with an empty body and the
    // entry's content headers. Another chunked upload sends the XML first. An unchunked post uses
    // the generated stream, or the XML when the object offers none; the short circuit in the
    // second test keeps the stream from being generated for chunked uploads.
    if (chunked && dataOnly) {
        body = QByteArray("");
        headers = entry->contentHeaders();
    } else if (chunked || !posted.generateContentInputStream(&stream, &length, &headers)) {
        body = posted.XMLDocument().XMLData();
        if (entry && !entry->uploadSlug().isEmpty())
            headers.insert(QStringLiteral("Slug"), entry->uploadSlug());
    }
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setValue(it.value().toUtf8(), it.key().toUtf8());
    // The length comes from the generator for a stream and from the bytes otherwise. For a chunked
    // upload it is thus the size of the opening body, not of the media.
    request.setValue(QByteArray::number(stream ? length : quint64(body.size())), "Content-Length");
    if (!chunked) {
        auto fetcher = m_fetcherService->fetcherWithRequest(request);
        if (stream)
            fetcher->setPostStream(stream);
        else
            fetcher->setPostData(body);
        return fetcher;
    }
    // A configured chunk size below the minimum is raised to it, so a small value still gives a
    // chunked upload.
    const quint64 size = std::max(chunkSize, kMinimumUploadChunkSize);
    const QString type = entry->uploadMIMEType();
    std::shared_ptr<GTMHTTPUploadFetcher> upload;
    // Media held in memory comes first. Otherwise the file is used, and with a known location the
    // upload goes there without the opening request.
    if (!entry->uploadData().isEmpty())
        upload = GTMHTTPUploadFetcher::uploadFetcherWithRequest(request, entry->uploadData(), type, size, m_fetcherService);
    else if (!uploadLocation.isEmpty())
        upload = GTMHTTPUploadFetcher::uploadFetcherWithLocation(uploadLocation, entry->uploadFilePath(), type, size,
                                                                 m_fetcherService);
    else
        upload =
            GTMHTTPUploadFetcher::uploadFetcherWithRequestFile(request, entry->uploadFilePath(), type, size, m_fetcherService);
    upload->setPostData(body);
    return upload;
}

void GDataServiceBase::objectFetcherFinished(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const QByteArray &data,
                                             const std::optional<Error> &error)
{
    if (error) {
        // A true result means the failure has been taken over, so nothing is reported here and the
        // handler stays in the fetch.
        if (deferFailedFetch(fetch, ticket, *error))
            return;
        Error failure = *error;
        const auto fetcher = ticket->objectFetcher();
        // The fetcher's error carries the response body under "data". It is turned into readable
        // text here, and the raw bytes are not passed on to the handler.
        const QByteArray body = error->userInfo.value(QStringLiteral("data")).toByteArray();
        const QByteArray contentType =
            fetcher && fetcher->response() ? fetcher->response()->header("Content-Type") : QByteArray();
        failure.userInfo = userInfoForErrorResponseData(body, contentType, error->userInfo);
        failure.userInfo.remove(QStringLiteral("data"));
        if (failure.userInfo.contains(QStringLiteral("error")))
            failure.localizedDescription = QStringLiteral("(%1)").arg(failure.userInfo.value(QStringLiteral("error")).toString());
        finish(fetch, ticket, nullptr, failure);
        return;
    }
    // Posted even when there is nothing to parse, because handleParsedObject posts the matching
    // stop notification on that path too.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kParsingStartedNotification), ticket.get());
    if (!fetch->expectsObject || data.isEmpty()) {
        handleParsedObject(fetch, ticket, nullptr, std::nullopt, data.isEmpty());
        return;
    }
    // The job: bytes, class and version copied; the cancel flag shared.
    const auto cancelled = ticket->beginParse();
    const GDataClass *objectClass = fetch->objectClass;
    const bool feedsIgnoreUnknowns = ticket->shouldFeedsIgnoreUnknowns();
    const auto fetcher = ticket->objectFetcher();
    const QString version =
        fetcher && fetcher->response() ? QString::fromLatin1(fetcher->response()->header("Gdata-Version")) : QString();
    // Taken on this thread before the job starts, so the job need not ask the ticket for it from
    // the pool.
    const QPointer<HandOffReceiver> receiver = ticket->callbackReceiver();
    std::weak_ptr<GDataServiceBase> weakService = weak_from_this();
    // The job carries the ticket back to its thread even when cancelled, so
    // that the ticket is never released on the pool's thread while that
    // thread's event loop runs.
    startHandOff(*m_parsePool, [=, keep = ticket]() mutable {
        GDataObjectPtr object;
        std::optional<Error> failure;
        // A job cancelled while queued skips the parsing but still makes the trip back, to release
        // the ticket on its own thread.
        if (!*cancelled) {
            Error parseError;
            object = objectWithXMLData(data, objectClass, version, feedsIgnoreUnknowns, &parseError);
            // A parser error is passed on as it is. Well-formed XML that does not fit the class
            // leaves the domain empty and becomes kNoObject.
            if (!object)
                failure = parseError.domain.isEmpty() ? serviceError(kNoObject) : parseError;
        }
        // The ticket is moved, not copied, so the pool's thread keeps no reference of its own;
        // this is why the outer lambda is mutable.
        postHandOff(receiver, [=, ticket = std::move(keep)] {
            const auto service = weakService.lock();
            // Checked again because the ticket may have been cancelled, or the service released,
            // between parsing and delivery.
            if (*cancelled || !service || ticket->isCancelled())
                return;
            ticket->endParse();
            service->handleParsedObject(fetch, ticket, object, failure, false);
        });
    });
}

void GDataServiceBase::handleParsedObject(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const GDataObjectPtr &object,
                                          const std::optional<Error> &parseError, bool emptyBody)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kParsingStoppedNotification), ticket.get());
    const bool isGet = !fetch->objectToPost && (fetch->httpMethod.isEmpty() || sameText(fetch->httpMethod, "GET"));
    // Without an object, a fetch fails if it is a GET that expected one or if the reply had a
    // body. An empty reply to a DELETE therefore succeeds with a null object.
    if (parseError || (!object && ((fetch->expectsObject && isGet) || !emptyBody))) {
        // A GET answered with nothing is a failure, not an empty success.
        finish(fetch, ticket, nullptr, parseError ? *parseError : serviceError(kNoObject));
        return;
    }
    const auto feed = std::dynamic_pointer_cast<GDataFeedBase>(object);
    GDataObjectPtr result = object;
    if (feed && ticket->shouldFollowNextLinks()) {
        ticket->accumulateFeed(feed);
        const auto next = feed->nextLink();
        const auto gathered = ticket->accumulatedFeed();
        if (next && !next->href().isEmpty()) {
            // The counter is tested before fetchNextFeed raises it. With a limit of 2, counts 0, 1
            // and 2 still fetch another page and 3 stops.
            if (ticket->nextLinksFollowedCounter() < kMaxNextLinksFollowed + 1) {
                // On success the handler waits for the later pages. If the next page could not
                // start and nothing has been reported, control falls through and the pages
                // gathered so far are delivered.
                if (fetchNextFeed(fetch, ticket, QUrl(next->href())))
                    return;
                if (ticket->hasCalledCallback())
                    return; // the next page failed at once and has reported
            }
            // Cut at the limit: the gathered feed keeps the "next" link of its last page.
            if (gathered != feed) {
                // Points the gathered feed at the first page not fetched, so a caller can continue
                // from there.
                if (const auto own = gathered->nextLink())
                    own->setHref(next->href());
            }
        } else if (const auto own = gathered->nextLink()) {
            // The last page has no "next", so one left in the gathered feed from an earlier page
            // would point at entries already included.
            gathered->removeLink(*own);
        }
        result = gathered;
    }
    finish(fetch, ticket, result, std::nullopt);
}

bool GDataServiceBase::fetchNextFeed(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const QUrl &next)
{
    ticket->setNextLinksFollowedCounter(ticket->nextLinksFollowedCounter() + 1);
    // A copy leaves the handler in the original fetch too, which handleParsedObject needs if this
    // page does not start.
    auto nextFetch = std::make_shared<Fetch>(*fetch);
    nextFetch->url = next;
    // The ETag belonged to the previous URL; sent with this one it would be compared against
    // another resource.
    nextFetch->etag.clear();
    // Later pages are read as the class of the accumulated feed, even when the first page's class
    // was chosen from its root element.
    nextFetch->objectClass = &ticket->accumulatedFeed()->gdataClass();
    // fetchObject returns null unless the fetch is under way, so equality with the ticket means
    // the next page is pending.
    return fetchObject(nextFetch, ticket) == ticket;
}

void GDataServiceBase::finish(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket,
                              const std::shared_ptr<GDataObject> &object, const std::optional<Error> &error)
{
    if (ticket->hasCalledCallback())
        return;
    // The handler is taken out of the fetch before it runs, so a nested finish() on the same fetch
    // cannot call it again, and whatever it captured is released when this method returns.
    CompletionHandler handler = std::move(fetch->handler);
    fetch->handler = nullptr;
    if (handler)
        handler(ticket, object, error);
    // The outcome is stored only after the handler has returned, so a handler must use its
    // arguments and not the ticket's fetchedObject() or fetchError().
    if (error)
        ticket->setFetchError(error);
    else
        ticket->setFetchedObject(object);
    if (const auto fetcher = ticket->objectFetcher())
        fetcher->properties().clear();
    // Set last: waitForTicket() stops on this flag and then reads the stored outcome, which must
    // be in place by then.
    ticket->setHasCalledCallback(true);
    ticket->setCurrentFetcher(nullptr);
}

bool GDataServiceBase::waitForTicket(const Ticket &ticket, double timeoutSeconds, std::shared_ptr<GDataObject> *object,
                                     std::optional<Error> *error)
{
    QDeadlineTimer deadline(qint64(timeoutSeconds * 1000));
    // Runs the calling thread's events in slices of up to 1 ms, so the completion handler and
    // unrelated events can run inside this call. A timeout of 2.5 seconds gives a deadline of 2500
    // ms.
    while (!ticket->hasCalledCallback() && !deadline.hasExpired())
        QEventLoop().processEvents(QEventLoop::AllEvents, 1);
    std::optional<Error> failure = ticket->fetchError();
    // Reached only when time ran out before the ticket reported. The fetch is not cancelled, so
    // its handler may still run later.
    if (!failure && !ticket->hasCalledCallback())
        failure = serviceError(kWaitTimedOut);
    if (object)
        *object = ticket->fetchedObject();
    if (error)
        *error = failure;
    return !failure;
}

QVariantMap GDataServiceBase::userInfoForErrorResponseData(const QByteArray &data, const QByteArray &contentType,
                                                           const QVariantMap &previous)
{
    QVariantMap info = previous;
    info.remove(QStringLiteral("data"));
    if (data.isEmpty())
        return info;
    QString summary;
    // A prefix test, so parameters such as "; charset=UTF-8" may follow the type.
    if (contentType.toLower().startsWith("application/vnd.google.gdata.error+xml")) {
        if (const auto group = GDataServerErrorGroup::groupWithData(data)) {
            QStringList texts;
            for (const GDataServerError &e : group->errors())
                texts << e.summary();
            info.insert(QStringLiteral("serverErrors"), texts);
            if (const auto main = group->mainError())
                summary = main->summary();
        }
    }
    // The body itself becomes the text when it is of another type, or is of the error type but
    // yields no group. When server errors were listed, the raw XML is not used.
    if (summary.isEmpty() && !info.contains(QStringLiteral("serverErrors")))
        summary = QString::fromUtf8(data);
    if (!summary.isEmpty())
        info.insert(QStringLiteral("error"), summary);
    return info;
}

} // namespace tw
