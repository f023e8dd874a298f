#pragma once
// What the browser and the file viewer ask of the screen that opened them
// (the home menu), so that their library needs nothing of the shell's.
#include <QObject>
#include <QString>
#include <functional>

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
    // view that shows it, and the opening password of an encrypted PDF ("" otherwise).
    virtual void printActionWebDAV(const QString &url, const QString &title, QObject *webView,
                                   const QString &password) = 0;
    // Asks the person for a login to realm at host in the application's
    // text-entry alert; answer comes later, once, on the main thread.
    virtual void askForWebLogin(const QString &host, const QString &realm, LoginAnswer answer) = 0;
    // Asks for one password (a hidden field) in the same alert, titled and
    // worded as given; answer comes later, once, on the main thread.
    virtual void askForPassword(const QString &title, const QString &message, PasswordAnswer answer) = 0;
};

} // namespace tw
