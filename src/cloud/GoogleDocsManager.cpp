/*
 * Holds the Google Docs service object, its sign-in and the request ticket in progress, and names
 * paper sizes and document kinds for display. The service is made on first use and takes its
 * authorizer from the keychain if a sign-in is stored there. Linking is judged by the keychain
 * entry, so unLink has to clear both that entry and the service's authorizer. The manager does no
 * locking of its own.
 */
#include "cloud/GoogleDocsManager.h"

#include "cloud/CloudLogging.h"
#include "gdata/GDataConfig.h"
#include "gdata/GDataDocs.h"
#include "gdata/GDataEntryBase.h"
#include "gdata/GTMOAuth2Authentication.h"
#include "gdata/GTMOAuth2Keychain.h"
#include "gdata/GTMOAuth2Settings.h"

#include <array>

namespace tw {

namespace {

// The position is the paper type: 0 is Letter, 7 is A4, 10 is B5. Reordering the names changes
// what existing type numbers mean.
constexpr std::array<const char *, 11> kPaperNames = {"Letter", "Tabloid", "Legal", "Statement", "Executive", "Folio",
                                                      "A3",     "A4",      "A5",    "B4",        "B5"};

} // namespace

GoogleDocsManager &GoogleDocsManager::sharedManager()
{
    static GoogleDocsManager *const instance = new GoogleDocsManager;
    return *instance;
}

QString GoogleDocsManager::clientID() { return GTMOAuth2Settings::clientID(); }
QString GoogleDocsManager::clientSecret() { return GTMOAuth2Settings::clientSecret(); }

std::shared_ptr<GTMOAuth2Authentication> GoogleDocsManager::keyChainAuthentication()
{
    return GTMOAuth2Keychain::authForGoogleFromKeychainForName(kGoogleDocsKeychainItemName, clientID(), clientSecret());
}

std::shared_ptr<GDataServiceGoogleDocs> GoogleDocsManager::docsService()
{
    if (m_service)
        return m_service;
    m_service = GDataServiceGoogleDocs::create();
    m_service->setShouldCacheResponseData(true);
    m_service->setServiceShouldFollowNextLinks(true);
    m_service->setIsServiceRetryEnabled(true);
    const auto auth = keyChainAuthentication();
    // An authentication without an e-mail address counts as not signed in, the same test as in
    // isLinked.
    if (!auth->userEmail().isEmpty())
        m_service->setAuthorizer(auth);
    return m_service;
}

void GoogleDocsManager::setDocsService(std::shared_ptr<GDataServiceGoogleDocs> service) { m_service = std::move(service); }

void GoogleDocsManager::setDocsServiceTicket(GDataServiceBase::Ticket ticket)
{
    // Setting the same ticket again must not cancel it; a different one, or null, first cancels
    // the ticket held.
    if (ticket == m_ticket)
        return;
    cencelTicket();
    m_ticket = std::move(ticket);
}

void GoogleDocsManager::cencelTicket()
{
    if (m_ticket)
        m_ticket->cancelTicket();
}

void GoogleDocsManager::setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer)
{
    docsService()->setAuthorizer(std::move(authorizer));
}

bool GoogleDocsManager::isLinked() const { return !keyChainAuthentication()->userEmail().isEmpty(); }

// Cancels the running request before its authorization is taken away. m_service is tested directly
// because docsService would create a service just to clear it.
void GoogleDocsManager::unLink()
{
    setDocsServiceTicket(nullptr);
    GTMOAuth2Keychain::removeAuthFromKeychainForName(kGoogleDocsKeychainItemName);
    if (m_service)
        m_service->setAuthorizer(nullptr);
}

void GoogleDocsManager::clearCheches() { docsService()->clearResponseDataCache(); }

QString GoogleDocsManager::paperNameFromType(int type)
{
    // Both ends are checked before the cast to an unsigned index; -1 and 11 give a null string.
    if (type < 0 || type >= int(kPaperNames.size()))
        return {};
    return QString::fromLatin1(kPaperNames[std::size_t(type)]);
}

QString GoogleDocsManager::dockKindOfDockbase(const GDataEntryBase &entry)
{
    // Only the first category of the kind scheme counts; an entry without one gives a null string,
    // which categoryOfDocument turns into "unknown".
    const auto kinds = GDataCategory::categoriesWithScheme(gdataconfig::kindScheme(), entry.categories());
    return kinds.isEmpty() ? QString() : kinds.first()->label();
}

QString GoogleDocsManager::categoryOfDocument(const GDataEntryBase &entry)
{
    QString kind = dockKindOfDockbase(entry);
    if (kind.isNull())
        kind = QStringLiteral("unknown");
    // The star is known only to document entries, so for other entry types the cast gives null and
    // the plain kind is returned.
    const auto *document = dynamic_cast<const GDataEntryDocBase *>(&entry);
    if (!document || !document->isStarred())
        return kind;
    qCInfo(lcCloud) << "docKind =" << kind;
    // U+2605 is a star sign: a starred entry of kind "document" reads as the star, a comma and
    // "document".
    return QStringLiteral("%1, %2").arg(QChar(0x2605), kind);
}

} // namespace tw
