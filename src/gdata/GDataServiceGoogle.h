#pragma once
// The provider's services: signed fetches and the create, read, update,
// delete and batch operations on feeds and entries.
//
// A request is signed by the authorizer (OAuth 2, the road this program
// takes), or by the token of a password sign-in ("GoogleLogin auth="), or by
// a stored AuthSub token. With an account name set and no token yet, a fetch
// waits for one sign-in (fetches started meanwhile wait for the same one)
// and runs when its token arrives; the token is held in memory only. A fetch
// signed with a token that the server then refuses (401, 403) signs in once
// more, when the credentials have not changed since its ticket was made.
#include "gdata/GDataDocs.h"
#include "gdata/GDataQuery.h"
#include "gdata/GDataServiceBase.h"

#include <QDateTime>

namespace tw {

class GDataServiceGoogle : public GDataServiceBase {
public:
    using AuthenticationHandler = std::function<void(const Ticket &ticket, const std::optional<Error> &error)>;
    static constexpr int kEmptyCredentials = -1; // in the service error domain

    // Fetches, each signed; the ticket, or null when nothing was started.
    Ticket fetchFeedWithURL(const QUrl &url, CompletionHandler handler); // class by the reply
    Ticket fetchFeedWithURL(const QUrl &url, const GDataClass *feedClass, const QString &etag, CompletionHandler handler);
    Ticket fetchFeedWithQuery(const GDataQuery &query, const GDataClass *feedClass, CompletionHandler handler);
    Ticket fetchEntryWithURL(const QUrl &url, const GDataClass *entryClass, const QString &etag, CompletionHandler handler);
    // POST to the feed; the reply is the stored entry.
    Ticket fetchEntryByInsertingEntry(const std::shared_ptr<GDataEntryBase> &entry, const QUrl &feedURL,
                                      CompletionHandler handler);
    // PUT (PATCH with a field selection) to the edit link or the URL given,
    // with the entry's ETag as "If-Match". An entry parsed with its unknown
    // elements dropped would lose them: refused (null).
    Ticket fetchEntryByUpdatingEntry(const std::shared_ptr<GDataEntryBase> &entry, CompletionHandler handler);
    Ticket fetchEntryByUpdatingEntry(const std::shared_ptr<GDataEntryBase> &entry, const QUrl &entryURL,
                                     CompletionHandler handler);
    // DELETE of the edit link with the entry's ETag; an empty reply succeeds.
    Ticket deleteEntry(const std::shared_ptr<GDataEntryBase> &entry, CompletionHandler handler);
    Ticket deleteResourceURL(const QUrl &url, const QString &etag, CompletionHandler handler);
    Ticket fetchFeedWithBatchFeed(const std::shared_ptr<GDataFeedBase> &batchFeed, const QUrl &batchURL,
                                  CompletionHandler handler);
    // Access-control lists; an entry without namespaces is given the ACL
    // namespaces before it is sent.
    Ticket fetchACLFeedWithURL(const QUrl &url, CompletionHandler handler) { return fetchFeedWithURL(url, std::move(handler)); }
    Ticket fetchACLEntryByInsertingEntry(const std::shared_ptr<GDataEntryACL> &entry, const QUrl &feedURL,
                                         CompletionHandler handler);
    Ticket fetchACLEntryByUpdatingEntry(const std::shared_ptr<GDataEntryACL> &entry, CompletionHandler handler);
    Ticket fetchACLEntryByUpdatingEntry(const std::shared_ptr<GDataEntryACL> &entry, const QUrl &entryURL,
                                        CompletionHandler handler);
    Ticket deleteACLEntry(const std::shared_ptr<GDataEntryACL> &entry, CompletionHandler handler)
    {
        return deleteEntry(entry, std::move(handler));
    }
    // A password sign-in without a fetch: (ticket, error or none).
    Ticket authenticate(AuthenticationHandler handler);

    // Credentials. A changed name or password clears the tokens, the
    // response cache and a pending sign-in, and dates the change.
    void setUserCredentialsWithUsername(const QString &username, const QString &password) override;
    void setCaptchaToken(const QString &token, const QString &answer);
    const QString &authToken() const { return m_authToken; }
    void setAuthToken(const QString &token) { m_authToken = token; }
    const QString &authSubToken() const { return m_authSubToken; }
    void setAuthSubToken(const QString &token) { m_authSubToken = token; }
    QString serviceID() const { return m_serviceID.isEmpty() ? defaultServiceID() : m_serviceID; }
    void setServiceID(const QString &serviceID) { m_serviceID = serviceID; }
    virtual QString defaultServiceID() const { return {}; }
    QString accountType() const;
    void setAccountType(const QString &type) { m_accountType = type; }
    QString signInDomain() const;
    void setSignInDomain(const QString &domain) { m_signInDomain = domain; }
    bool shouldUseMethodOverrideHeader() const { return m_shouldUseMethodOverrideHeader; }
    void setShouldUseMethodOverrideHeader(bool use) { m_shouldUseMethodOverrideHeader = use; }
    std::shared_ptr<GTMHTTPFetcher> pendingAuthFetcher() const;
    const QDateTime &credentialDate() const { return m_credentialDate; }
    // The namespaces an entry without any is given before it is posted.
    virtual QMap<QString, QString> standardServiceNamespaces() const { return GDataEntryBase::baseGDataNamespaces(); }

    // The error of a refused sign-in: the reply's keys, "error" from
    // "Error", the failure reason from "Info", and "CaptchaFullUrl" (a
    // relative "CaptchaUrl" made absolute on the sign-in domain).
    static Error errorForAuthFetcherStatus(int status, const QByteArray &data, const QString &signInDomain);
    static QString authenticationError(const QVariantMap &userInfo);
    static QString authenticationInfo(const QVariantMap &userInfo);
    static QString captchaToken(const QVariantMap &userInfo);
    static QUrl captchaURL(const QVariantMap &userInfo);

    using GDataServiceBase::requestForURL;
    // The base request, the method override, and "Authorization" from the
    // ticket's sign-in token (else the service's) or the AuthSub token.
    URLRequest requestForURL(const QUrl &url, const QString &etag, const QByteArray &httpMethod,
                             const GDataServiceTicketBase *ticket) const override;

    // The ticket no longer waits for its sign-in (stopped when none else does).
    void stopAuthenticationForTicket(GDataServiceTicket &ticket);

protected:
    GDataServiceGoogle() = default;
    Ticket makeTicket() override;
    bool deferFailedFetch(const std::shared_ptr<Fetch> &fetch, const Ticket &ticket, const Error &error) override;

private:
    struct Waiting {
        std::shared_ptr<Fetch> fetch;
        std::shared_ptr<GDataServiceTicket> ticket;
    };
    struct SignIn {
        std::shared_ptr<GTMHTTPFetcher> fetcher;
        QList<Waiting> waiting;
    };
    Ticket fetchAuthenticatedObject(const std::shared_ptr<Fetch> &fetch);
    Ticket updateEntry(const std::shared_ptr<GDataEntryBase> &entry, const QUrl &url, CompletionHandler handler);
    bool deferUntilSignedIn(const std::shared_ptr<Fetch> &fetch, const std::shared_ptr<GDataServiceTicket> &ticket);
    std::shared_ptr<GTMHTTPFetcher> makeAuthFetcher(bool retryEnabled, double maxRetryInterval);
    void signInFinished(const std::shared_ptr<SignIn> &signIn, const QByteArray &data, const std::optional<Error> &error);
    void signInFailed(const std::shared_ptr<SignIn> &signIn, Error error, const QByteArray &data);
    QString tokenFromReply(const QByteArray &data) const;
    void forgetSignIn(const std::shared_ptr<SignIn> &signIn);

    QString m_captchaToken, m_captchaAnswer;
    QString m_authToken, m_authSubToken;
    QString m_accountType, m_signInDomain, m_serviceID;
    std::shared_ptr<SignIn> m_pendingSignIn;
    QList<std::shared_ptr<SignIn>> m_signIns; // every sign-in in flight, the pending one too
    QDateTime m_credentialDate;
    bool m_shouldUseMethodOverrideHeader = false;
};

} // namespace tw
