#pragma once
// The sign-in of one WebDAV request (a listing or a download), shared by
// both clients:
// - the account's stored name and password answer only the first challenge
//   of the account's own scheme, host and port;
// - any other challenge (a wrong stored password, no stored password, a
//   redirect to another server) is refused, and once the request has failed
//   the user is asked through the prompt, which is shown the challenge (its
//   host and realm); a typed answer goes only to the host and port that
//   asked, and the request starts again;
// - typed credentials are stored in the account only once the request has
//   succeeded, and only when they were typed for the account's own server.
// No challenge is kept past the call that brought it. Main thread only.
#include "platform/core/Error.h"
#include "platform/net/URLConnection.h"
#include "webdav/NetworkStrageSupportModel.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tw {

// Asks the user for a name and password: the screens' two-field alert, its
// name field filled with userName (the account's, for a challenge of the
// account's own server). The answer comes later, once, on the main thread:
// a credential (name and password; its host and port are filled in here),
// or none for Cancel.
using DAVSignInPrompt = std::function<void(const URLAuthenticationChallenge &, const QString &userName,
                                           std::function<void(std::optional<URLCredential>)>)>;

class DAVSignIn {
public:
    DAVSignIn();

    void setAccount(NetworkStrageAccount account) { m_account = std::move(account); }
    const NetworkStrageAccount &account() const { return m_account; }
    void setPrompt(DAVSignInPrompt prompt) { m_prompt = std::move(prompt); }

    // A new request: forgets what was typed and drops an answer still to come.
    void reset();
    // The answer to a connection's challenge.
    std::optional<URLCredential> answer(const URLAuthenticationChallenge &challenge);
    // After a failed connection: true when the failure was a refused
    // challenge and the user is being asked; then retry(true) runs with the
    // typed answer in place, or retry(false) after Cancel.
    bool askAfterFailure(const Error &failure, std::function<void(bool typed)> retry);
    // The request succeeded: stores what was typed for the account's server.
    void succeeded();

    // The failure of a request whose sign-in the user cancelled.
    static Error cancelled();
    // failure, its description naming the host it came from (for a TLS
    // failure, the host and the certificate's faults).
    static Error naming(const Error &failure, const QUrl &url);

private:
    NetworkStrageAccount m_account;
    DAVSignInPrompt m_prompt;
    std::optional<URLAuthenticationChallenge> m_refused; // the challenge to ask about
    std::optional<URLCredential> m_typed;
    bool m_typedAnswered = false;
    std::unique_ptr<QObject> m_context; // answers of the prompt go with it
};

} // namespace tw
