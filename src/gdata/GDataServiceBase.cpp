#include "gdata/GDataServiceBase.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataServerError.h"
#include "platform/core/NotificationCenter.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QRunnable>
#include <QUrlQuery>

namespace tw {

struct GDataServiceBase::Fetch {
    QUrl url;
    const GDataClass *feedClass = nullptr;   // null: no feed expected back
    QByteArray httpMethod;
    QString etag;
    CompletionHandler handler;
};

namespace {

Error serviceError(int code)
{
    Error error;
    error.domain = GDataServiceBase::serviceErrorDomain();
    error.code = code;
    return error;
}

bool sameText(const QByteArray &a, const char *b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

QString GDataServiceBase::serviceErrorDomain()
{
    return gdataconfig::errorDomainPrefix() + QStringLiteral(".GDataServiceDomain");
}

GDataServiceBase::GDataServiceBase() { m_fetcherService->setShouldRememberETags(true); }

GDataServiceBase::~GDataServiceBase() { m_parsePool->clear(); }

GDataServiceBase::Ticket GDataServiceBase::makeTicket() { return GDataServiceTicketBase::ticketForService(shared_from_this()); }

QString GDataServiceBase::serviceVersion() const
{
    return m_serviceVersion.isEmpty() ? defaultServiceVersion() : m_serviceVersion;
}

QString GDataServiceBase::requestUserAgent() const
{
    QString agent = m_userAgent;
    if (agent.isEmpty() || agent.startsWith(QStringLiteral("MyCompany-")))
        agent = GTMHTTPFetcher::applicationIdentifierString();
    if (agent.isEmpty())
        return {};
    if (agent.contains(QStringLiteral("GData-ObjectiveC"), Qt::CaseInsensitive))
        return agent;
    return QStringLiteral("%1 GData-ObjectiveC/%2.%3 %4 (gzip)").arg(agent).arg(1).arg(12).arg(GTMHTTPFetcher::systemVersionString());
}

void GDataServiceBase::setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer)
{
    if (authorizer != m_fetcherService->authorizer()) {
        clearResponseDataCache();
        m_fetcherService->setAuthorizer(std::move(authorizer));
    }
}

URLRequest GDataServiceBase::requestForURL(const QUrl &url, const QString &etag, const QByteArray &httpMethod) const
{
    URLRequest request;
    request.url = url;
    request.timeoutMs = 60000;
    const QString agent = requestUserAgent();
    if (!agent.isEmpty())
        request.setValue(agent.toUtf8(), "User-Agent");
    const QString version = serviceVersion();
    const QString query = url.query(QUrl::FullyEncoded);
    if (!version.isEmpty() && !query.contains(QStringLiteral("&v=")) && !query.startsWith(QStringLiteral("v=")))
        request.setValue(version.toUtf8(), "GData-Version");
    if (!httpMethod.isEmpty())
        request.httpMethod = httpMethod;
    if (!etag.isEmpty()) {
        if (httpMethod.isEmpty() || sameText(httpMethod, "GET"))
            request.setValue(etag.toUtf8(), "If-None-Match");
        else if ((sameText(httpMethod, "PUT") || sameText(httpMethod, "DELETE") || sameText(httpMethod, "PATCH"))
                 && !etag.startsWith(QStringLiteral("W/")))
            request.setValue(etag.toUtf8(), "If-Match");
    }
    return request;
}

URLRequest GDataServiceBase::objectRequestForURL(const QUrl &url, bool hasObject, const QString &etag,
                                                 const QByteArray &httpMethod) const
{
    URLRequest request = requestForURL(url, etag, httpMethod);
    const bool isPatch = hasObject && sameText(httpMethod, "PATCH");
    request.setValue("application/atom+xml, text/xml", "Accept");
    request.setValue(isPatch ? "application/xml; charset=utf-8" : "application/atom+xml; charset=utf-8", "Content-Type");
    request.setValue("no-cache", "Cache-Control");
    return request;
}

GDataServiceBase::Ticket GDataServiceBase::fetchFeedWithURL(const QUrl &url, const GDataClass &feedClass,
                                                            CompletionHandler handler)
{
    auto fetch = std::make_shared<Fetch>();
    fetch->url = url;
    fetch->feedClass = &feedClass;
    fetch->handler = std::move(handler);
    return fetchObject(fetch, nullptr);
}

GDataServiceBase::Ticket GDataServiceBase::fetchWithURL(const QUrl &url, const QByteArray &httpMethod,
                                                        const QString &etag, CompletionHandler handler)
{
    auto fetch = std::make_shared<Fetch>();
    fetch->url = url;
    fetch->httpMethod = httpMethod;
    fetch->etag = etag;
    fetch->handler = std::move(handler);
    return fetchObject(fetch, nullptr);
}

GDataServiceBase::Ticket GDataServiceBase::fetchObject(const std::shared_ptr<Fetch> &fetch, const Ticket &givenTicket)
{
    if (fetch->url.isEmpty())
        return nullptr;
    const Ticket ticket = givenTicket ? givenTicket : makeTicket();
    const URLRequest request = objectRequestForURL(fetch->url, false, fetch->etag, fetch->httpMethod);
    auto fetcher = m_fetcherService->fetcherWithRequest(request);
    fetcher->setRetryEnabled(ticket->isRetryEnabled());
    if (ticket->maxRetryInterval() > 0)
        fetcher->setMaxRetryInterval(ticket->maxRetryInterval());
    fetcher->setAuthorizer(ticket->authorizer());
    ticket->setObjectFetcher(fetcher);
    ticket->setCurrentFetcher(fetcher);
    ticket->recordCallbackThread();
    std::weak_ptr<GDataServiceTicketBase> weakTicket = ticket;
    std::weak_ptr<GDataServiceBase> weakService = weak_from_this();
    const bool started = fetcher->beginFetchWithCompletionHandler(
        [weakTicket, weakService, fetch](const QByteArray &data, const std::optional<Error> &error) {
            const auto ticket = weakTicket.lock();
            const auto service = weakService.lock();
            if (ticket && service && !ticket->isCancelled())
                service->objectFetcherFinished(fetch, ticket, data, error);
        });
    if (started && !ticket->hasCalledCallback())
        return ticket;
    ticket->setCurrentFetcher(nullptr);
    return nullptr;
}

void GDataServiceBase::objectFetcherFinished(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket,
                                             const QByteArray &data, const std::optional<Error> &error)
{
    if (error) {
        Error failure = *error;
        const auto fetcher = ticket->objectFetcher();
        const QByteArray body = error->userInfo.value(QStringLiteral("data")).toByteArray();
        const QByteArray contentType = fetcher && fetcher->response() ? fetcher->response()->header("Content-Type") : QByteArray();
        failure.userInfo = userInfoForErrorResponseData(body, contentType, error->userInfo);
        failure.userInfo.remove(QStringLiteral("data"));
        if (failure.userInfo.contains(QStringLiteral("error")))
            failure.localizedDescription = QStringLiteral("(%1)").arg(failure.userInfo.value(QStringLiteral("error")).toString());
        finish(fetch, ticket, nullptr, failure);
        return;
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kParsingStartedNotification), ticket.get());
    if (!fetch->feedClass || data.isEmpty()) {
        handleParsedObject(fetch, ticket, nullptr, std::nullopt, data.isEmpty());
        return;
    }
    // The job: bytes, class and version copied; the cancel flag shared.
    const auto cancelled = ticket->beginParse();
    const GDataClass *feedClass = fetch->feedClass;
    const auto fetcher = ticket->objectFetcher();
    const QString version = fetcher && fetcher->response() ? QString::fromLatin1(fetcher->response()->header("Gdata-Version")) : QString();
    QThread *thread = ticket->callbackThread();
    std::weak_ptr<GDataServiceTicketBase> weakTicket = ticket;
    std::weak_ptr<GDataServiceBase> weakService = weak_from_this();
    m_parsePool->start([=] {
        if (*cancelled)
            return;
        Error parseError;
        std::shared_ptr<GDataFeedBase> feed = GDataFeedBase::feedWithXMLData(data, *feedClass, version, &parseError);
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread);
        if (*cancelled || !dispatcher)
            return;
        std::optional<Error> failure;
        if (!feed)
            failure = parseError.domain.isEmpty() ? serviceError(kNoObject) : parseError;
        QMetaObject::invokeMethod(dispatcher, [=] {
            const auto ticket = weakTicket.lock();
            const auto service = weakService.lock();
            if (*cancelled || !ticket || !service || ticket->isCancelled())
                return;
            ticket->endParse();
            service->handleParsedObject(fetch, ticket, feed, failure, false);
        }, Qt::QueuedConnection);
    });
}

void GDataServiceBase::handleParsedObject(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket,
                                          const std::shared_ptr<GDataFeedBase> &feed,
                                          const std::optional<Error> &parseError, bool emptyBody)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kParsingStoppedNotification), ticket.get());
    if (parseError || (!feed && (fetch->feedClass || !emptyBody))) {
        // A feed GET answered with nothing is a failure, not an empty success.
        finish(fetch, ticket, nullptr, parseError ? *parseError : serviceError(kNoObject));
        return;
    }
    std::shared_ptr<GDataObject> result = feed;
    if (feed && ticket->shouldFollowNextLinks()) {
        ticket->accumulateFeed(feed);
        const auto next = feed->nextLink();
        const auto gathered = ticket->accumulatedFeed();
        if (next && !next->href().isEmpty()) {
            if (ticket->nextLinksFollowedCounter() < kMaxNextLinksFollowed + 1) {
                if (fetchNextFeed(fetch, ticket, QUrl(next->href())))
                    return;
                if (ticket->hasCalledCallback())
                    return;   // the next page failed at once and has reported
            }
            // Cut at the limit: the gathered feed keeps the "next" link of its last page.
            if (gathered != feed) {
                if (const auto own = gathered->nextLink())
                    own->setHref(next->href());
            }
        } else if (const auto own = gathered->nextLink()) {
            gathered->removeLink(*own);
        }
        result = gathered;
    }
    finish(fetch, ticket, result, std::nullopt);
}

bool GDataServiceBase::fetchNextFeed(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const QUrl &next)
{
    ticket->setNextLinksFollowedCounter(ticket->nextLinksFollowedCounter() + 1);
    auto nextFetch = std::make_shared<Fetch>(*fetch);
    nextFetch->url = next;
    nextFetch->etag.clear();
    return fetchObject(nextFetch, ticket) == ticket;
}

void GDataServiceBase::finish(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket,
                              const std::shared_ptr<GDataObject> &object, const std::optional<Error> &error)
{
    if (ticket->hasCalledCallback())
        return;
    CompletionHandler handler = std::move(fetch->handler);
    fetch->handler = nullptr;
    if (handler)
        handler(ticket, object, error);
    if (error)
        ticket->setFetchError(error);
    else
        ticket->setFetchedObject(object);
    if (const auto fetcher = ticket->objectFetcher())
        fetcher->properties().clear();
    ticket->setHasCalledCallback(true);
    ticket->setCurrentFetcher(nullptr);
}

bool GDataServiceBase::waitForTicket(const Ticket &ticket, double timeoutSeconds, std::shared_ptr<GDataObject> *object,
                                     std::optional<Error> *error)
{
    QDeadlineTimer deadline(qint64(timeoutSeconds * 1000));
    while (!ticket->hasCalledCallback() && !deadline.hasExpired())
        QEventLoop().processEvents(QEventLoop::AllEvents, 1);
    std::optional<Error> failure = ticket->fetchError();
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
    if (summary.isEmpty() && !info.contains(QStringLiteral("serverErrors")))
        summary = QString::fromUtf8(data);
    if (!summary.isEmpty())
        info.insert(QStringLiteral("error"), summary);
    return info;
}

} // namespace tw
