#pragma once
// One user's sign-in to the notes service and the three note-store calls the
// screens need: list the notebooks, find the notes of a notebook, fetch one
// note (its content only, never its attachments).
//
// Threads. The manager is made, used and destroyed on the main thread. Every
// request runs on the manager's one worker thread, in the order asked, so
// the single note-store client never serves two calls at once. Each answer
// is a notification posted on the main thread (queued, never waited for)
// with this manager as its sender and copies of the records in its user
// information; the worker keeps no reference to them. Destroying the manager
// drops the requests not yet started and the answer of the running one,
// without waiting for it: that one ends on its own, and its thread is
// joined then, or at the latest when the application ends.
//
// Connecting: version check, authentication, then a note-store client for
// the user's shard. The user, token, shard, address and client take effect
// together once every step has passed; a reply without a user or without a
// shard id that can stand in a URL path fails the connect. After a success
// the user name goes to the settings and the password to the keyring, never
// to the settings. A note-store call whose token the service refuses as
// expired or invalid forgets the token, connects again and is tried once
// more.
//
// Codes: 0 success; -1 protocol version refused; the service exception's
// error code when it is set and not 0; 1 for every other failure. Log lines
// name the exception's type and code only.
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tw {

class EDAMNote;
class EDAMNotebook;
class EDAMNoteFilter;
class EDAMNoteList;
class EDAMUser;

// Configuration of the service, read from the settings store; the
// registered defaults are placeholders to be replaced by issued values.
namespace EvernoteSettings {
inline constexpr const char *kServiceHostKey = "EvernoteServiceHost"; // host[:port]
inline constexpr const char *kConsumerKeyKey = "EvernoteConsumerKey";
inline constexpr const char *kConsumerSecretKey = "EvernoteConsumerSecret";
QString serviceHost();
QString consumerKey();
QString consumerSecret();
} // namespace EvernoteSettings

// Notification names and user-information keys.
inline constexpr const char *kEvernoteAuthenticationDidEnd = "EvernoteManagerAuthenticationDidEndNotification";
inline constexpr const char *kEvernoteListNoteBookFetchDidEnd = "EvernoteManagerListNoteBookFetchDidEndNotification";
inline constexpr const char *kEvernoteFindNotesDidEnd = "EvernoteManagerFindNotesDidEndNotification";
inline constexpr const char *kEvernoteGetNoteDidEnd = "EvernoteManagerGetNoteDidEndNotification";
inline constexpr const char *kEvernoteErrorCodeKey = "EvernoteManagerErrorCodeKey";
inline constexpr const char *kEvernoteListNoteBookKey = "EvernoteManagerListNoteBookKey"; // EvernoteNotebooks
inline constexpr const char *kEvernoteNoteListKey = "EvernoteManagerEDAMNoteListBookKey"; // shared_ptr<EDAMNoteList>
inline constexpr const char *kEvernoteNoteKey = "EvernoteManagerEDAMNoteBookKey"; // shared_ptr<EDAMNote>
// The guid a get-note answer belongs to, present in every such answer.
inline constexpr const char *kEvernoteNoteGuidKey = "EvernoteManagerNoteGuidKey";

using EvernoteNotebooks = QList<std::shared_ptr<EDAMNotebook>>;

// The codes a call can end with, as far as the manager tells them apart.
namespace EvernoteCode {
inline constexpr int Success = 0;
inline constexpr int VersionRefused = -1;
inline constexpr int Failure = 1; // transport, protocol, or an exception without a code
// The service's own codes that concern the sign-in.
inline constexpr int DataRequired = 5; // user name or password missing
inline constexpr int InvalidAuth = 8; // user name or password wrong; token not valid
inline constexpr int AuthExpired = 9; // token expired
// Whether a sign-in ended with that code because of the user name or password.
bool isWrongUserOrPassword(int code);
} // namespace EvernoteCode

class EvernoteManager {
public:
    // Not connected; user name and password from the stored sign-in, if any.
    EvernoteManager();
    ~EvernoteManager();
    EvernoteManager(const EvernoteManager &) = delete;
    EvernoteManager &operator=(const EvernoteManager &) = delete;

    QString userName() const;
    void setUserName(const QString &userName);
    QString password() const;
    void setPassword(const QString &password);

    // The state of the last successful connect.
    QString authToken() const;
    QString shardId() const;
    QUrl noteStoreUri() const;
    std::shared_ptr<const EDAMUser> user() const;
    bool isConnected() const;

    // Forgets the stored sign-in (settings and keyring), the user name, the
    // password and the connection.
    void disConnect();

    // Each posts its notification once done (see the header's top).
    void connectRequest();
    void listNotebooksFetchRequest();
    void findNotesRequest(const std::shared_ptr<EDAMNoteFilter> &filter);
    void getNoteRequest(const QString &guid);

private:
    struct State;
    class Worker;

    // Queues job on the worker; post() inside it reaches the main thread.
    using Post = std::function<void(const char *name, const QVariantMap &userInfo)>;
    void enqueue(std::function<void(State &, const Post &)> job);

    // What the worker uses, shared with its jobs so that a job still
    // running when the manager goes can end safely.
    std::shared_ptr<State> m_state;
    std::unique_ptr<QObject> m_context; // answers queued to the main thread die with it
    std::unique_ptr<Worker> m_worker;
};

} // namespace tw

Q_DECLARE_METATYPE(tw::EvernoteNotebooks)
Q_DECLARE_METATYPE(std::shared_ptr<tw::EDAMNoteList>)
Q_DECLARE_METATYPE(std::shared_ptr<tw::EDAMNote>)
