#pragma once
// Lists one folder of a WebDAV server: a PROPFIND of depth 1 over the one
// HTTP path (URLConnection), its reply parsed as it arrives. The answer comes
// later, once, on the calling thread's event loop; nothing waits for it.
// Destroying the controller mid-listing stops the request and drops the
// answer. Sign-in as DAVSignIn says; certificates are always verified, and a
// failure begins with the host and a colon ("127.0.0.1: The server's listing
// is cut short"). A 207 reply whose body is no DAV multistatus (a login or
// proxy page) is a failure, not an empty folder.
#include "platform/core/Error.h"
#include "platform/net/URLConnection.h"
#include "webdav/DAVPropfindXMLParser.h"
#include "webdav/DAVSignIn.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tw {

struct DAVListing {
    QList<DAVRecord> records; // in document order, the folder's own entry among them
    std::optional<Error> error;
    bool ok() const { return !error; }
};

class DAVAccessController : public URLConnectionDelegate {
public:
    // The domain of the listing's own failures: the code is the HTTP status
    // of a reply other than a multi-status, or 0 for a reply that is no listing.
    static QString errorDomain() { return QStringLiteral("com.vorlendix.dav.access.controller"); }

    DAVAccessController();
    ~DAVAccessController() override;

    // The account whose sign-in the listing may use (see DAVSignIn).
    void setNetworkStrageSupportModel(NetworkStrageAccount account) { m_signIn.setAccount(std::move(account)); }
    const NetworkStrageAccount &networkStrageSupportModel() const { return m_signIn.account(); }
    // Asks the user for a sign-in the account cannot give.
    void setSignInPrompt(DAVSignInPrompt prompt) { m_signIn.setPrompt(std::move(prompt)); }

    // Starts listing the folder at url (a "/" is added to its path); a
    // listing still running is stopped first. Returns false, and never calls
    // done, when url is empty or not a URL.
    bool directoryContentsAtPath(const QString &url, std::function<void(const DAVListing &)> done);
    // Also while the user is asked for a sign-in.
    bool isListing() const { return m_done != nullptr; }

    // Whether the record is the listed folder itself: its href's decoded
    // path is the requested one.
    static bool isSelfEntry(const DAVRecord &record, const QUrl &folder);
    // Whether an entry may stand in the folder: its last path segment,
    // decoded, is a plain name (not empty, ".", "..", and no "/", "\" or NUL).
    static bool isPlainEntry(const DAVRecord &record);

private:
    void didReceiveResponse(URLConnection &, const URLResponse &response) override;
    void didReceiveData(URLConnection &, const QByteArray &data) override;
    void didFinishLoading(URLConnection &) override;
    void didFailWithError(URLConnection &, const Error &error) override;
    std::optional<URLCredential> didReceiveAuthenticationChallenge(URLConnection &,
                                                                   const URLAuthenticationChallenge &challenge) override;
    void startRequest();
    void end(DAVListing listing);

    DAVSignIn m_signIn;
    DAVPropfindXMLParser m_parser;
    std::unique_ptr<URLConnection> m_connection;
    std::function<void(const DAVListing &)> m_done;
    QUrl m_folder;
};

} // namespace tw
