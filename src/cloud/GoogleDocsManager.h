#pragma once
// The one process-wide owner of the document-list service: the service
// (response cache, next links followed, retries on), its authorizer read
// from the keychain, and the ticket of the one list fetch in progress. It
// also names the export's paper sizes and reads an entry's document kind.
//
// The OAuth 2 client id and secret are settings (GTMOAuth2Settings.h).
// Main thread only; sharedManager() is safe from any thread.
#include "gdata/GDataServiceBase.h"
#include "gdata/GDataServiceGoogleDocs.h"

#include <QString>

#include <memory>

namespace tw {

class GDataEntryBase;
class GTMFetcherAuthorizationProtocol;
class GTMOAuth2Authentication;

// The keychain item that keeps the sign-in.
inline const QString kGoogleDocsKeychainItemName = QStringLiteral("GoogleDocsManager: Google Buzz");

class GoogleDocsManager {
public:
    // Made on the first call, never destroyed.
    static GoogleDocsManager &sharedManager();

    GoogleDocsManager(const GoogleDocsManager &) = delete;
    GoogleDocsManager &operator=(const GoogleDocsManager &) = delete;

    // The application's OAuth 2 client, from the settings.
    static QString clientID();
    static QString clientSecret();

    // Made on first use; signed by the stored sign-in when there is one.
    std::shared_ptr<GDataServiceGoogleDocs> docsService();
    void setDocsService(std::shared_ptr<GDataServiceGoogleDocs> service);

    GDataServiceBase::Ticket docsServiceTicket() const { return m_ticket; }
    // A ticket other than the held one cancels the held one first; the
    // same ticket again changes nothing.
    void setDocsServiceTicket(GDataServiceBase::Ticket ticket);
    // Cancels the held ticket, which stays held.
    void cencelTicket();

    void setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer);
    // Whether the keychain holds a sign-in with a user e-mail (read afresh).
    bool isLinked() const;
    // Cancels and drops the ticket, removes the keychain item and takes the
    // authorizer off the service.
    void unLink();
    void clearCheches();

    // "Letter" (0) to "B5" (10); a null string for any other type.
    static QString paperNameFromType(int type);
    // The label of the entry's first kind category; null when it has none.
    static QString dockKindOfDockbase(const GDataEntryBase &entry);
    // The kind, "unknown" when none; a starred document gives "★, <kind>".
    static QString categoryOfDocument(const GDataEntryBase &entry);

private:
    GoogleDocsManager() = default;
    // A sign-in for the keychain item and the client, filled from the item
    // when one exists.
    static std::shared_ptr<GTMOAuth2Authentication> keyChainAuthentication();

    std::shared_ptr<GDataServiceGoogleDocs> m_service;
    GDataServiceBase::Ticket m_ticket;
};

} // namespace tw
