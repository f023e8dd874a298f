#pragma once
// What the browser and the file viewer ask of the screen that opened them
// (the home menu), so that their library needs nothing of the shell's.
#include "webdav/DAVSignIn.h"
#include "webdav/QMDownloadControllerBase.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace tw {

class View;

class WebBrowserHost {
public:
    using LoginAnswer = std::function<void(bool logIn, const QString &user, const QString &password)>;
    using PasswordAnswer = std::function<void(bool ok, const QString &password)>;

    virtual ~WebBrowserHost() = default;
    // Prints the page on screen: its address, its title, the engine view
    // that shows it, and the browser's view to lay a busy panel over.
    virtual void printActionWeb(const QString &url, const QString &title, QObject *webView, View *browserView) = 0;
    // Prints the file the viewer shows: its address, its title, the engine
    // view that shows it, the opening password of an encrypted PDF ("" otherwise)
    // and, for a downloaded file, its handle, which each print job of it
    // holds until it ends.
    virtual void printActionWebDAV(const QString &url, const QString &title, QObject *webView, const QString &password,
                                   std::shared_ptr<DownloadedFile> file = nullptr) = 0;
    // Asks the person for a login to realm at host in the application's
    // text-entry alert, its name field filled with user; answer comes later,
    // once, on the main thread.
    virtual void askForWebLogin(const QString &host, const QString &realm, const QString &user, LoginAnswer answer) = 0;
    // Asks for one password (a hidden field) in the same alert, titled and
    // worded as given; answer comes later, once, on the main thread.
    virtual void askForPassword(const QString &title, const QString &message, PasswordAnswer answer) = 0;

    // The WebDAV clients' sign-in prompt: the login alert above, naming the
    // host (with its port, when the address gives one) and the realm that
    // ask. Cancel, or a host already gone, answers none.
    DAVSignInPrompt davSignInPrompt()
    {
        const QPointer<QObject> alive = dynamic_cast<QObject *>(this);
        return [this, alive](const URLAuthenticationChallenge &challenge, const QString &userName,
                             std::function<void(std::optional<URLCredential>)> answer) {
            if (!alive) {
                answer(std::nullopt);
                return;
            }
            const int port = challenge.url.port();
            const QString host = port < 0 ? challenge.url.host() : QStringLiteral("%1:%2").arg(challenge.url.host()).arg(port);
            askForWebLogin(host, challenge.realm, userName, [answer](bool logIn, const QString &user, const QString &password) {
                answer(logIn ? std::optional<URLCredential>(URLCredential{user, password, {}, -1}) : std::nullopt);
            });
        };
    }
};

} // namespace tw
