/*
 * Builds signed feed and entry requests, and holds back a fetch that needs a password sign-in
 * until its token arrives. The public calls fill a Fetch and hand it to fetchAuthenticatedObject,
 * which starts it at once or queues it with its ticket in a SignIn. When the sign-in ends, each
 * queued ticket gets the token and its fetch starts, or all of them end with the same error.
 * m_pendingSignIn is the one new fetches join, while m_signIns also keeps those begun for earlier
 * credentials. A fetch refused by the server can come back into this path through
 * deferFailedFetch.
 */
#include "gdata/GDataServiceGoogle.h"
#include "gdata/GDataLogging.h"

#include "gdata/GDataAuthenticationFetcher.h"
#include "gdata/GDataUtilities.h"

#include <QtGlobal>

namespace tw {

namespace {

// The domain counts as well as the code: errorForAuthFetcherStatus can report the same 403 in the
// service domain, and that is not a refused fetch.
bool isRefusal(const Error &error)
{
    return error.domain == GTMHTTPFetcherErrors::statusDomain() && (error.code == 401 || error.code == 403);
}

// The error callers report when makeAuthFetcher gives them no fetcher.
Error emptyCredentialsError()
{
    Error error;
    error.domain = GDataServiceBase::serviceErrorDomain();
    error.code = GDataServiceGoogle::kEmptyCredentials;
    error.userInfo.insert(QStringLiteral("error"), QStringLiteral("empty username/password"));
    return error;
}

// A sign-in reply without a token.
Error tokenMissingError()
{
    // The status domain is needed here: it makes the callers pass this error through
    // errorForAuthFetcherStatus, which adds the keys of the reply.
    Error error;
    error.domain = GTMHTTPFetcherErrors::statusDomain();
    error.code = 403;
    return error;
}

// A body that can't be read as a dictionary gives an empty map, so an error can still be built
// from it.
QVariantMap replyDictionary(const QByteArray &data)
{
    QVariantMap map;
    if (const auto dict = GDataUtilities::dictionaryWithResponseData(data))
        for (auto it = dict->begin(); it != dict->end(); ++it)
            map.insert(it.key(), it.value());
    return map;
}

} // namespace

// An override must still return a GDataServiceTicket, because fetchAuthenticatedObject and
// authenticate downcast the result without a check. The service itself must be owned by a
// shared_ptr.
GDataServiceBase::Ticket GDataServiceGoogle::makeTicket() { return GDataServiceTicket::ticketForService(shared_from_this()); }

// The default is chosen on reading, so setting an empty type goes back to it; signInDomain works
// the same way.
QString GDataServiceGoogle::accountType() const
{
    return m_accountType.isEmpty() ? QStringLiteral("HOSTED_OR_GOOGLE") : m_accountType;
}

QString GDataServiceGoogle::signInDomain() const
{
    return m_signInDomain.isEmpty() ? GDataAuthenticationFetcher::defaultSignInDomain() : m_signInDomain;
}

// Null also when the only sign-ins in flight belong to replaced credentials, since new fetches
// don't join those.
std::shared_ptr<GTMHTTPFetcher> GDataServiceGoogle::pendingAuthFetcher() const
{
    return m_pendingSignIn ? m_pendingSignIn->fetcher : nullptr;
}

void GDataServiceGoogle::setCaptchaToken(const QString &token, const QString &answer)
{
    m_captchaToken = token;
    m_captchaAnswer = answer;
}

void GDataServiceGoogle::setUserCredentialsWithUsername(const QString &username, const QString &password)
{
    // The comparison needs the old name and password, so the base class stores the new ones last.
    // Setting the same pair again keeps tokens, cache and pending sign-in.
    if (username != this->username() || password != this->password()) {
        m_authToken.clear();
        m_authSubToken.clear();
        clearResponseDataCache();
        // This only stops new fetches from joining. The old sign-in stays in m_signIns and still
        // serves the fetches waiting for it, but its token no longer becomes the service's.
        m_pendingSignIn.reset();
        // deferFailedFetch compares this date with the ticket's to see whether the credentials
        // changed in between.
        m_credentialDate = QDateTime::currentDateTimeUtc();
        // A name moves signing from the authorizer to sign-in tokens; clearing the name leaves the
        // authorizer in place.
        if (!username.isEmpty())
            fetcherService()->setAuthorizer(nullptr);
    }
    GDataServiceBase::setUserCredentialsWithUsername(username, password);
}

URLRequest GDataServiceGoogle::requestForURL(const QUrl &url, const QString &etag, const QByteArray &httpMethod,
                                             const GDataServiceTicketBase *ticket) const
{
    // The base must see the real method, because it picks the ETag header from it. With the
    // override on, a DELETE with a strong ETag first gets "If-Match", then becomes a POST whose
    // "X-HTTP-Method-Override" says DELETE.
    URLRequest request = GDataServiceBase::requestForURL(url, etag, httpMethod, ticket);
    if (m_shouldUseMethodOverrideHeader && !httpMethod.isEmpty() && httpMethod.compare("POST", Qt::CaseInsensitive) != 0) {
        request.setValue(httpMethod, "X-HTTP-Method-Override");
        request.httpMethod = "POST";
    }
    // For a GDataServiceTicket the ticket's token decides, even when it is empty; m_authToken is
    // used only without such a ticket. This lets a fetch go out with the token of its own sign-in
    // after the service's has changed. With no token of either kind, no "Authorization" is set
    // here.
    const auto *googleTicket = dynamic_cast<const GDataServiceTicket *>(ticket);
    const QString token = googleTicket ? googleTicket->authToken() : m_authToken;
    if (!token.isEmpty())
        request.setValue("GoogleLogin auth=" + token.toUtf8(), "Authorization");
    else if (!m_authSubToken.isEmpty())
        request.setValue("AuthSub token=" + m_authSubToken.toUtf8(), "Authorization");
    return request;
}

// Fetch operations

GDataServiceBase::Ticket GDataServiceGoogle::fetchFeedWithURL(const QUrl &url, CompletionHandler handler)
{
    return fetchAuthenticatedObject(makeFetch(url, nullptr, std::move(handler)));
}

GDataServiceBase::Ticket GDataServiceGoogle::fetchFeedWithURL(const QUrl &url, const GDataClass *feedClass, const QString &etag,
                                                              CompletionHandler handler)
{
    auto fetch = makeFetch(url, feedClass, std::move(handler));
    fetch->etag = etag;
    return fetchAuthenticatedObject(fetch);
}

GDataServiceBase::Ticket GDataServiceGoogle::fetchFeedWithQuery(const GDataQuery &query, const GDataClass *feedClass,
                                                                CompletionHandler handler)
{
    return fetchFeedWithURL(query.URL(), feedClass, {}, std::move(handler));
}

GDataServiceBase::Ticket GDataServiceGoogle::fetchEntryWithURL(const QUrl &url, const GDataClass *entryClass, const QString &etag,
                                                               CompletionHandler handler)
{
    // Entries and feeds take the same path; only the class given to the parser differs.
    return fetchFeedWithURL(url, entryClass, etag, std::move(handler));
}

GDataServiceBase::Ticket GDataServiceGoogle::fetchEntryByInsertingEntry(const std::shared_ptr<GDataEntryBase> &entry,
                                                                        const QUrl &feedURL, CompletionHandler handler)
{
    // This changes the caller's entry. An entry with even one namespace is left as it is.
    if (entry->namespaces().isEmpty())
        entry->addNamespaces(standardServiceNamespaces());
    // The reply is parsed as the class of the entry sent, so a subclass comes back as the same
    // subclass.
    auto fetch = makeFetch(feedURL, &entry->gdataClass(), std::move(handler));
    fetch->objectToPost = entry;
    fetch->etag = entry->ETag();
    fetch->httpMethod = "POST";
    return fetchAuthenticatedObject(fetch);
}

GDataServiceBase::Ticket GDataServiceGoogle::fetchEntryByUpdatingEntry(const std::shared_ptr<GDataEntryBase> &entry,
                                                                       CompletionHandler handler)
{
    const auto edit = entry->editLink();
    return updateEntry(entry, edit ? QUrl(edit->href()) : QUrl(), std::move(handler));
}

GDataServiceBase::Ticket GDataServiceGoogle::fetchEntryByUpdatingEntry(const std::shared_ptr<GDataEntryBase> &entry,
                                                                       const QUrl &entryURL, CompletionHandler handler)
{
    return updateEntry(entry, entryURL, std::move(handler));
}

GDataServiceBase::Ticket GDataServiceGoogle::updateEntry(const std::shared_ptr<GDataEntryBase> &entry, const QUrl &url,
                                                         CompletionHandler handler)
{
    // The field selection decides twice: it turns the PUT into a PATCH, and it lets an entry
    // through that ignores unknown elements, since a partial update doesn't replace the whole
    // entry. A refused update returns null without calling the handler.
    const bool hasFieldSelection = !entry->fieldSelection().isEmpty();
    if (entry->shouldIgnoreUnknowns() && !hasFieldSelection) {
        qCWarning(lcGData, "unsafe update of %s", qPrintable(entry->gdataClass().name));
        return nullptr;
    }
    if (entry->namespaces().isEmpty())
        entry->addNamespaces(standardServiceNamespaces());
    auto fetch = makeFetch(url, &entry->gdataClass(), std::move(handler));
    fetch->objectToPost = entry;
    fetch->etag = entry->ETag();
    fetch->httpMethod = hasFieldSelection ? "PATCH" : "PUT";
    return fetchAuthenticatedObject(fetch);
}

GDataServiceBase::Ticket GDataServiceGoogle::deleteEntry(const std::shared_ptr<GDataEntryBase> &entry, CompletionHandler handler)
{
    const auto edit = entry->editLink();
    // Without an edit link there is no URL to delete; the caller gets null and the handler isn't
    // called.
    if (!edit) {
        qCWarning(lcGData, "deleting uneditable entry: %s", qPrintable(entry->gdataClass().name));
        return nullptr;
    }
    const Ticket ticket = deleteResourceURL(QUrl(edit->href()), entry->ETag(), std::move(handler));
    // The entry is attached to the ticket and not to the fetch, where objectToPost would make it a
    // request body.
    if (ticket)
        ticket->setPostedObject(entry);
    return ticket;
}

GDataServiceBase::Ticket GDataServiceGoogle::deleteResourceURL(const QUrl &url, const QString &etag, CompletionHandler handler)
{
    if (url.isEmpty()) {
        qCWarning(lcGData, "deleting unspecified resource");
        return nullptr;
    }
    auto fetch = makeFetch(url, nullptr, std::move(handler));
    fetch->expectsObject = false;
    fetch->etag = etag;
    fetch->httpMethod = "DELETE";
    return fetchAuthenticatedObject(fetch);
}

GDataServiceBase::Ticket GDataServiceGoogle::fetchFeedWithBatchFeed(const std::shared_ptr<GDataFeedBase> &batchFeed,
                                                                    const QUrl &batchURL, CompletionHandler handler)
{
    return fetchAuthenticatedObject(makeBatchFetch(batchFeed, batchURL, std::move(handler)));
}

// Access-control lists

namespace {

// Must run before the general insert or update: those add the standard namespaces to an entry that
// has none, and leave it alone once the ACL ones are there. It returns the caller's own reference,
// not a copy.
const std::shared_ptr<GDataEntryACL> &withACLNamespaces(const std::shared_ptr<GDataEntryACL> &entry)
{
    if (entry->namespaces().isEmpty())
        entry->addNamespaces(GDataEntryACL::ACLNamespaces());
    return entry;
}

} // namespace

GDataServiceBase::Ticket GDataServiceGoogle::fetchACLEntryByInsertingEntry(const std::shared_ptr<GDataEntryACL> &entry,
                                                                           const QUrl &feedURL, CompletionHandler handler)
{
    return fetchEntryByInsertingEntry(withACLNamespaces(entry), feedURL, std::move(handler));
}

GDataServiceBase::Ticket GDataServiceGoogle::fetchACLEntryByUpdatingEntry(const std::shared_ptr<GDataEntryACL> &entry,
                                                                          CompletionHandler handler)
{
    return fetchEntryByUpdatingEntry(withACLNamespaces(entry), std::move(handler));
}

GDataServiceBase::Ticket GDataServiceGoogle::fetchACLEntryByUpdatingEntry(const std::shared_ptr<GDataEntryACL> &entry,
                                                                          const QUrl &entryURL, CompletionHandler handler)
{
    return fetchEntryByUpdatingEntry(withACLNamespaces(entry), entryURL, std::move(handler));
}

// Signing

GDataServiceBase::Ticket GDataServiceGoogle::fetchAuthenticatedObject(const std::shared_ptr<Fetch> &fetch)
{
    const auto ticket = std::static_pointer_cast<GDataServiceTicket>(makeTicket());
    // Without an account name the fetch starts directly and signedWithToken stays false, so a
    // refusal is reported without a sign-in.
    if (!username().isEmpty()) {
        // Null here means the ticket has already ended and its handler was called with the error.
        if (ticket->authToken().isEmpty() && m_authSubToken.isEmpty())
            return deferUntilSignedIn(fetch, ticket) ? ticket : nullptr;
        // Set for an AuthSub token too, so its refusal also leads to a password sign-in. A fetch
        // that had to wait above keeps the flag false: its token is fresh, and a refusal of it is
        // final.
        fetch->signedWithToken = true;
    }
    return fetchObject(fetch, ticket);
}

std::shared_ptr<GTMHTTPFetcher> GDataServiceGoogle::makeAuthFetcher(bool retryEnabled, double maxRetryInterval)
{
    // Only logged; the sign-in is still tried with the empty ID.
    if (serviceID().isEmpty())
        qCWarning(lcGData, "GDataServiceGoogle should have a serviceID");
    GDataAuthenticationFetcher::Parameters parameters;
    // Both halves are needed. They stay set and go with later sign-ins until setCaptchaToken
    // replaces them.
    if (!m_captchaToken.isEmpty() && !m_captchaAnswer.isEmpty())
        parameters = {{QStringLiteral("logintoken"), m_captchaToken}, {QStringLiteral("logincaptcha"), m_captchaAnswer}};
    const QString source = userAgent().isEmpty() ? GTMHTTPFetcher::applicationIdentifierString() : userAgent();
    auto fetcher = GDataAuthenticationFetcher::authTokenFetcherWithUsername(username(), password(), serviceID(), source,
                                                                            signInDomain(), accountType(), parameters);
    if (!fetcher)
        return nullptr;
    fetcher->setFetchHistory(fetcherService()->fetchHistory());
    fetcher->setRetryEnabled(retryEnabled);
    // Zero or less leaves the fetcher's own limit in place.
    if (maxRetryInterval > 0)
        fetcher->setMaxRetryInterval(maxRetryInterval);
    fetcher->setComment(QStringLiteral("API authentication"));
    return fetcher;
}

bool GDataServiceGoogle::deferUntilSignedIn(const std::shared_ptr<Fetch> &fetch,
                                            const std::shared_ptr<GDataServiceTicket> &ticket)
{
    // Joining keeps many fetches down to one sign-in. The shared fetcher keeps the retry settings
    // of the ticket that started it.
    if (m_pendingSignIn) {
        m_pendingSignIn->waiting.append({fetch, ticket});
        ticket->setAuthFetcher(m_pendingSignIn->fetcher);
        ticket->setCurrentFetcher(m_pendingSignIn->fetcher);
        return true;
    }
    const auto fetcher = makeAuthFetcher(ticket->isRetryEnabled(), ticket->maxRetryInterval());
    if (!fetcher) {
        finish(fetch, ticket, nullptr, emptyCredentialsError());
        return false;
    }
    auto signIn = std::make_shared<SignIn>();
    signIn->fetcher = fetcher;
    // The sign-in is fully registered before the fetch begins, so a completion that arrives during
    // the begin call finds its waiting fetch.
    signIn->waiting.append({fetch, ticket});
    m_signIns.append(signIn);
    m_pendingSignIn = signIn;
    ticket->setAuthFetcher(fetcher);
    ticket->setCurrentFetcher(fetcher);
    ticket->recordCallbackThread();
    // Held weakly so that a running sign-in doesn't keep the service alive; once the service is
    // gone the reply is ignored.
    std::weak_ptr<GDataServiceBase> weakService = weak_from_this();
    fetcher->beginFetchWithCompletionHandler([weakService, signIn](const QByteArray &data, const std::optional<Error> &error) {
        if (const auto service = std::static_pointer_cast<GDataServiceGoogle>(weakService.lock()))
            service->signInFinished(signIn, data, error);
    });
    // False when the sign-in failed during the call above and the ticket has already reported it.
    return !ticket->hasCalledCallback();
}

// An unreadable reply and one without "Auth" both give an empty string, which callers treat as a
// failed sign-in.
QString GDataServiceGoogle::tokenFromReply(const QByteArray &data) const
{
    const auto dict = GDataUtilities::dictionaryWithResponseData(data);
    return dict ? dict->value(QStringLiteral("Auth")) : QString();
}

void GDataServiceGoogle::forgetSignIn(const std::shared_ptr<SignIn> &signIn)
{
    m_signIns.removeOne(signIn);
    // A sign-in for old credentials may end while a newer one is pending, and must not clear it.
    if (m_pendingSignIn == signIn)
        m_pendingSignIn.reset();
}

void GDataServiceGoogle::signInFinished(const std::shared_ptr<SignIn> &signIn, const QByteArray &data,
                                        const std::optional<Error> &error)
{
    // Handlers run below may drop the last outside reference to the service.
    auto self = shared_from_this();
    if (error) {
        signInFailed(signIn, *error, error->userInfo.value(QStringLiteral("data")).toByteArray());
        return;
    }
    const QString token = tokenFromReply(data);
    // Only the sign-in for the current credentials may set the service's token; an older one
    // passes its token to its own tickets alone.
    if (m_pendingSignIn == signIn)
        m_authToken = token;
    if (token.isEmpty()) {
        signInFailed(signIn, tokenMissingError(), data);
        return;
    }
    // Forgotten before the loop, so a fetch started meanwhile can't join a sign-in that is over.
    // The list is moved out, so changes to it don't disturb the loop.
    forgetSignIn(signIn);
    for (const Waiting &waiting : std::exchange(signIn->waiting, {})) {
        waiting.ticket->setCurrentFetcher(nullptr);
        waiting.ticket->setAuthFetcher(nullptr);
        // Must come before fetchObject, because requestForURL reads the token from the ticket.
        waiting.ticket->setAuthToken(token);
        fetchObject(waiting.fetch, waiting.ticket);
    }
}

void GDataServiceGoogle::signInFailed(const std::shared_ptr<SignIn> &signIn, Error error, const QByteArray &data)
{
    auto self = shared_from_this();
    if (m_pendingSignIn == signIn)
        m_authToken.clear();
    forgetSignIn(signIn);
    // HTTP failures become service errors with the keys of the reply; others, such as a lost
    // connection, reach the handlers unchanged.
    if (error.domain == GTMHTTPFetcherErrors::statusDomain())
        error = errorForAuthFetcherStatus(int(error.code), data, signInDomain());
    for (const Waiting &waiting : std::exchange(signIn->waiting, {})) {
        waiting.ticket->setAuthFetcher(nullptr);
        finish(waiting.fetch, waiting.ticket, nullptr, error);
    }
}

bool GDataServiceGoogle::deferFailedFetch(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const Error &error)
{
    const auto googleTicket = std::dynamic_pointer_cast<GDataServiceTicket>(ticket);
    // False leaves the error to the base class, which reports it.
    if (!googleTicket || !fetch->signedWithToken || !isRefusal(error))
        return false;
    googleTicket->setAuthToken({});
    // Allows one new sign-in per fetch: after a first 401 the flag is false, so a second 401 stops
    // at the test above and is reported.
    fetch->signedWithToken = false;
    if (googleTicket->credentialDate() != m_credentialDate)
        return false;
    // The result can be ignored: if the sign-in couldn't start, finish has already reported that,
    // and true keeps the base class from reporting again.
    deferUntilSignedIn(fetch, googleTicket);
    return true;
}

GDataServiceBase::Ticket GDataServiceGoogle::authenticate(AuthenticationHandler handler)
{
    // This sign-in is never put in m_signIns, so fetches started meanwhile don't wait for it; they
    // begin their own if they need a token.
    auto fetcher = makeAuthFetcher(isServiceRetryEnabled(), serviceMaxRetryInterval());
    if (!fetcher) {
        handler(nullptr, emptyCredentialsError());
        return nullptr;
    }
    const auto ticket = std::static_pointer_cast<GDataServiceTicket>(makeTicket());
    ticket->setAuthFetcher(fetcher);
    std::weak_ptr<GDataServiceBase> weakService = weak_from_this();
    // The fetcher holds the ticket until it calls back (or the ticket is cancelled).
    const bool started = fetcher->beginFetchWithCompletionHandler(
        [weakService, ticket, handler](const QByteArray &data, const std::optional<Error> &fetchError) {
            const auto service = std::static_pointer_cast<GDataServiceGoogle>(weakService.lock());
            // A cancelled ticket gets no callback, and its token isn't stored.
            if (!service || ticket->isCancelled())
                return;
            std::optional<Error> error = fetchError;
            QByteArray reply = data;
            // A failed request leaves m_authToken as it was, while a reply without a token clears
            // it. That second case becomes a status 403, then a service error 403 carrying the
            // keys of the reply.
            if (error) {
                reply = error->userInfo.value(QStringLiteral("data")).toByteArray();
            } else {
                const QString token = service->tokenFromReply(data);
                service->m_authToken = token;
                ticket->setAuthToken(token);
                if (token.isEmpty())
                    error = tokenMissingError();
            }
            if (error && error->domain == GTMHTTPFetcherErrors::statusDomain())
                error = errorForAuthFetcherStatus(int(error->code), reply, service->signInDomain());
            ticket->setAuthFetcher(nullptr);
            // Set before the handler runs, so the handler already sees a finished ticket.
            ticket->setHasCalledCallback(true);
            handler(ticket, error);
        });
    return started ? ticket : nullptr;
}

void GDataServiceGoogle::stopAuthenticationForTicket(GDataServiceTicket &ticket)
{
    for (const auto &signIn : m_signIns) {
        const auto it = std::find_if(signIn->waiting.begin(), signIn->waiting.end(),
                                     [&](const Waiting &w) { return w.ticket.get() == &ticket; });
        if (it == signIn->waiting.end())
            continue;
        // Only this ticket leaves the queue; the sign-in goes on while others wait for it.
        signIn->waiting.erase(it);
        if (signIn->waiting.isEmpty()) {
            // signIn refers to an element of m_signIns that forgetSignIn removes, so a copy keeps
            // it alive for stopFetching. The return below ends the loop over the changed list.
            const auto keep = signIn;
            forgetSignIn(keep);
            keep->fetcher->stopFetching();
        }
        ticket.setAuthFetcher(nullptr);
        // Going on to the standalone case could stop a fetcher that other tickets still wait for.
        return;
    }
    // A standalone sign-in belongs to its ticket alone.
    if (const auto fetcher = ticket.authFetcher())
        fetcher->stopFetching();
    ticket.setAuthFetcher(nullptr);
}

// The sign-in reply

Error GDataServiceGoogle::errorForAuthFetcherStatus(int status, const QByteArray &data, const QString &signInDomain)
{
    QVariantMap info = replyDictionary(data);
    const QString captchaURL = info.value(QStringLiteral("CaptchaUrl")).toString();
    if (!captchaURL.isEmpty()) {
        // A relative "image?c=1" becomes "/accounts/image?c=1" on the sign-in domain. Both values
        // go into one arg call, so a percent sequence inside the URL isn't taken for a
        // placeholder.
        const bool absolute = captchaURL.startsWith(QStringLiteral("http:")) || captchaURL.startsWith(QStringLiteral("https:"));
        info.insert(QStringLiteral("CaptchaFullUrl"),
                    absolute ? captchaURL : QStringLiteral("https://%1/accounts/%2").arg(signInDomain, captchaURL));
    }
    info.remove(QStringLiteral("Auth")); // never part of an error
    info.remove(QStringLiteral("SID"));
    info.remove(QStringLiteral("LSID"));
    // Callers can look for "error" whichever way the sign-in failed, as emptyCredentialsError uses
    // the same key. One already in the reply is kept.
    if (info.contains(QStringLiteral("Error")) && !info.contains(QStringLiteral("error")))
        info.insert(QStringLiteral("error"), info.value(QStringLiteral("Error")));
    Error error;
    error.domain = serviceErrorDomain();
    error.code = status;
    error.userInfo = info;
    const QString reason = info.value(QStringLiteral("Info")).toString();
    if (!reason.isEmpty())
        error.userInfo.insert(QStringLiteral("NSLocalizedFailureReason"), reason);
    return error;
}

// This and the readers below take the user information made by errorForAuthFetcherStatus; a
// missing key gives an empty value.
QString GDataServiceGoogle::authenticationError(const QVariantMap &info)
{
    return info.value(QStringLiteral("Error")).toString();
}
QString GDataServiceGoogle::authenticationInfo(const QVariantMap &info) { return info.value(QStringLiteral("Info")).toString(); }
QString GDataServiceGoogle::captchaToken(const QVariantMap &info)
{
    return info.value(QStringLiteral("CaptchaToken")).toString();
}

// Reads the completed "CaptchaFullUrl", not the raw "CaptchaUrl", so a map that holds only the
// latter gives an empty URL.
QUrl GDataServiceGoogle::captchaURL(const QVariantMap &info)
{
    const QString url = info.value(QStringLiteral("CaptchaFullUrl")).toString();
    return url.isEmpty() ? QUrl() : QUrl(url);
}

} // namespace tw
