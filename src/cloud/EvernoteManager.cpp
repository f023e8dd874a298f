/*
 * Signs a user in to the notes service and runs its calls on a worker thread, answering by
 * notifications. A request wraps its work in a job; enqueue hands it the shared State and a post
 * function, and Worker runs it. Jobs reach the service through State::connect, which opens a
 * session when there is none, and State::callNoteStore, which renews a refused one. Network calls
 * run inside guarded, so failures travel as plain codes. The main thread and the jobs share State
 * under its mutex, which is released during network calls.
 */
#include "cloud/EvernoteManager.h"

#include "evernote/EDAMServices.h"
#include "evernote/THTTPClient.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ThreadCheck.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/KeyChainUtility.h"
#include "platform/net/URLConnection.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

namespace tw {

namespace EvernoteSettings {
namespace {

// Reads one setting. The defaults are registered before the first read, and the static initialiser
// runs once even when the main thread and the worker arrive together.
QString setting(const char *key)
{
    static const bool registered = [] {
        UserDefaults::standard().registerDefaults(QVariantMap{
            {QString::fromLatin1(kServiceHostKey), QStringLiteral("www.evernote.com")},
            {QString::fromLatin1(kConsumerKeyKey), QStringLiteral("tidew7")},
            {QString::fromLatin1(kConsumerSecretKey), QStringLiteral("0a4ae15e6f029f45")},
        });
        return true;
    }();
    (void)registered;
    return UserDefaults::standard().stringForKey(QString::fromLatin1(key));
}

} // namespace

QString serviceHost() { return setting(kServiceHostKey); }
QString consumerKey() { return setting(kConsumerKeyKey); }
QString consumerSecret() { return setting(kConsumerSecretKey); }

} // namespace EvernoteSettings

// Both codes mean the user has to enter something again. An expired token (9) is not among them,
// since the stored password can still renew it.
bool EvernoteCode::isWrongUserOrPassword(int code) { return code == DataRequired || code == InvalidAuth; }

namespace {

const QString kUserNameKey = QStringLiteral("EvernoteManager_UserDefault_UserNameKey");

// The user name is part of the key, so the password can be found only once the name is known.
QString keyChainIdentifier(const QString &userName) { return QStringLiteral("EvernoteManager_KeyChainPassKey_") + userName; }

QUrl serviceUrl(const QString &path)
{
    return QUrl(QStringLiteral("https://") + EvernoteSettings::serviceHost() + path, QUrl::StrictMode);
}

// The note store's user agent: product, version, system name, device, system version.
QString noteStoreUserAgent()
{
    // The three values are filled in by one arg call, so a percent sign inside one of them is not
    // taken for a placeholder. For example "ios", "arm64" and "17.2" give
    // "oKarun/4.4;ios(arm64)/17.2".
    return QStringLiteral("oKarun/4.4;%1(%2)/%3")
        .arg(QSysInfo::productType(), QSysInfo::currentCpuArchitecture(), QSysInfo::productVersion());
}

// A shard id goes into the note store's path as it is, so it may hold only
// characters that cannot change the path.
bool isPathSafeShard(const QString &shard)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // An empty id fails too, as the pattern asks for at least one character; one of 65 characters
    // is too long.
    return plain.match(shard).hasMatch();
}

// An unset code, or one set to 0, becomes Failure, because 0 would read as Success to the callers.
// A set code of 9 stays 9.
template <class E> int codeOf(const E &e)
{
    return e.errorCodeIsSet() && e.errorCode() != 0 ? int(e.errorCode()) : EvernoteCode::Failure;
}

int logged(const char *type, int code)
{
    qCWarning(lcEvernote, "exception is [%s] [%d]", type, code);
    return code;
}

// Runs call and turns what it raises into a code.
int guarded(const std::function<void()> &call)
{
    using namespace apache::thrift;
    // The worker's loop has no handler of its own, and an exception leaving a thread ends the
    // program, so calls that may throw belong in here. The std::exception handler must stay last,
    // or it would take the more specific types before their own handlers.
    try {
        call();
        return EvernoteCode::Success;
    } catch (const EDAMUserException &e) {
        return logged("EDAMUserException", codeOf(e));
    } catch (const EDAMSystemException &e) {
        return logged("EDAMSystemException", codeOf(e));
    } catch (const EDAMNotFoundException &) {
        return logged("EDAMNotFoundException", EvernoteCode::Failure);
    } catch (const transport::TTransportException &) {
        return logged("TTransportException", EvernoteCode::Failure);
    } catch (const protocol::TProtocolException &) {
        return logged("TProtocolException", EvernoteCode::Failure);
    } catch (const TApplicationException &) {
        return logged("TApplicationException", EvernoteCode::Failure);
    } catch (const std::exception &) {
        return logged("exception", EvernoteCode::Failure);
    }
}

// The codes for which a new sign-in may help; callNoteStore returns other codes without a second
// try.
bool isTokenRefused(int code) { return code == EvernoteCode::AuthExpired || code == EvernoteCode::InvalidAuth; }

template <class Client> std::shared_ptr<Client> makeClient(const QUrl &url, THTTPClient::Options options)
{
    return std::make_shared<Client>(makeBinaryProtocol(std::make_shared<THTTPClient>(url, std::move(options))));
}

} // namespace

// The sign-in and the connection, shared by the manager and its worker's
// jobs; every field under the mutex.
struct EvernoteManager::State {
    // What one sign-in yields. It is filled in as a local value and then moved into State whole,
    // so readers never see a token beside another sign-in's shard or client.
    struct Session {
        QString authToken;
        QString shardId;
        QUrl noteStoreUri;
        std::shared_ptr<EDAMUser> user;
        std::shared_ptr<EDAMNoteStoreClient> noteStore;
    };

    static Session authenticate(const QString &userName, const QString &password, bool *versionAccepted);
    int connect();
    int callNoteStore(const std::function<void(EDAMNoteStoreClient &, const QString &)> &call);
    void forgetSession(const QString &token);

    mutable std::mutex mutex;
    // The name and password the next connect will use. They can differ from those that opened the
    // current session.
    QString userName;
    QString password;
    Session session;
};

// The session of a successful authentication; one without a note store
// when the answer lacks what the note store's address needs.
EvernoteManager::State::Session EvernoteManager::State::authenticate(const QString &userName, const QString &password,
                                                                     bool *versionAccepted)
{
    // The user store client lives only for this sign-in, while the note store client is kept in
    // the session. Nothing here touches State, so no lock is held while the server is awaited.
    const auto userStore =
        makeClient<EDAMUserStoreClient>(serviceUrl(QStringLiteral("/edam/user")), THTTPClient::optionsFromSettings());
    *versionAccepted = userStore->checkVersion(QStringLiteral("oKarun"), EDAMUserStoreConstants::EDAM_VERSION_MAJOR(),
                                               EDAMUserStoreConstants::EDAM_VERSION_MINOR());
    // The flag lets connect tell this empty session, reported as VersionRefused, from one caused
    // by an incomplete answer, reported as Failure.
    if (!*versionAccepted)
        return {};
    const auto result =
        userStore->authenticate(userName, password, EvernoteSettings::consumerKey(), EvernoteSettings::consumerSecret());
    // The order matters: the result and its user are tested for null before the shard id is read
    // through them.
    if (!result || result->authenticationToken().isEmpty() || !result->user() || !isPathSafeShard(result->user()->shardId()))
        return {};
    Session session;
    session.user = result->user();
    session.authToken = result->authenticationToken();
    session.shardId = session.user->shardId();
    session.noteStoreUri = serviceUrl(QStringLiteral("/edam/note/") + session.shardId);
    // Options are read afresh, as the user agent set here is for the note store client only.
    THTTPClient::Options options = THTTPClient::optionsFromSettings();
    options.userAgent = noteStoreUserAgent();
    session.noteStore = makeClient<EDAMNoteStoreClient>(session.noteStoreUri, std::move(options));
    return session;
}

namespace {

// Removes the keychain entry and the stored name. An empty name means there was no sign-in, and
// nothing is touched.
void removeStoredSignIn(const QString &userName)
{
    if (userName.isEmpty())
        return;
    KeyChainUtility::removeFromKeyChain(keyChainIdentifier(userName));
    UserDefaults &defaults = UserDefaults::standard();
    defaults.removeObjectForKey(kUserNameKey);
    defaults.synchronize();
}

// Stores what the constructor reads back at the next start: the name from the settings, then the
// password under the key made from that name. Called only after the service has accepted the pair.
void storeSignIn(const QString &userName, const QString &password)
{
    if (userName.isEmpty() || password.isEmpty())
        return;
    KeyChainUtility::appendPassword(password, keyChainIdentifier(userName));
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(userName, kUserNameKey);
    defaults.synchronize();
}

} // namespace

// Opens a session unless one is held. The credentials are copied under the lock and the network is
// used without it, so the accessors on the main thread do not wait for the server.
int EvernoteManager::State::connect()
{
    QString name;
    QString secret;
    {
        std::lock_guard lock(mutex);
        // A held token counts as connected without asking the service; should it have expired,
        // callNoteStore finds out from the refusal.
        if (!session.authToken.isEmpty())
            return EvernoteCode::Success;
        name = userName;
        secret = password;
    }
    if (name.isEmpty() || secret.isEmpty())
        return EvernoteCode::Success;
    Session fresh;
    bool versionAccepted = true;
    const int code = guarded([&] { fresh = authenticate(name, secret, &versionAccepted); });
    if (code != EvernoteCode::Success)
        return code;
    if (!versionAccepted) {
        qCWarning(lcEvernote, "Version check error happen...");
        return EvernoteCode::VersionRefused;
    }
    // The client is the last thing authenticate sets, so its presence shows that the whole session
    // is filled in.
    if (!fresh.noteStore) {
        qCWarning(lcEvernote, "authentication answered without a token, a user or a usable shard id");
        return EvernoteCode::Failure;
    }
    {
        std::lock_guard lock(mutex);
        session = std::move(fresh);
    }
    // Uses the copies that were just accepted, not the fields, which the main thread may have
    // changed during the sign-in.
    storeSignIn(name, secret);
    return EvernoteCode::Success;
}

// Runs call with the current client and token. A token the service refuses
// is forgotten, the manager connects again and call runs once more.
int EvernoteManager::State::callNoteStore(const std::function<void(EDAMNoteStoreClient &, const QString &)> &call)
{
    for (int attempt = 0;; ++attempt) {
        std::shared_ptr<EDAMNoteStoreClient> store;
        QString token;
        {
            // Client and token are taken under one lock so that they belong to the same session;
            // the shared pointer keeps the client alive if disConnect clears the session during
            // the call.
            std::lock_guard lock(mutex);
            store = session.noteStore;
            token = session.authToken;
        }
        // Also reached after a renewal: connect returns Success without a session when the name or
        // password is empty, and the missing client then ends the call with Failure.
        if (!store)
            return EvernoteCode::Failure;
        const int code = guarded([&] { call(*store, token); });
        // The second attempt's code is final, so a service that keeps refusing cannot cause a
        // loop. Codes 9 then 0 return 0; 9 then 9 return 9.
        if (attempt > 0 || !isTokenRefused(code))
            return code;
        forgetSession(token);
        if (const int again = connect(); again != EvernoteCode::Success)
            return again;
    }
}

void EvernoteManager::State::forgetSession(const QString &token)
{
    std::lock_guard lock(mutex);
    // Drops the session only if it still holds the refused token, so a different one is left
    // alone.
    if (session.authToken == token)
        session = Session();
}

// One thread that runs jobs in the order queued. Destroying it drops the
// jobs not yet started; a thread still running one is joined once the job
// has ended: at once when idle, else by the next worker destroyed or when
// the application ends.
class EvernoteManager::Worker {
public:
    // The thread captures its own reference to the control block, which therefore outlives the
    // Worker when a job is still running. m_control must stay declared before m_thread, since
    // members are initialised in that order.
    Worker() : m_control(std::make_shared<Control>()), m_thread([control = m_control] { run(*control); }) {}
    ~Worker()
    {
        {
            std::lock_guard lock(m_control->mutex);
            // Set under the mutex, so the thread cannot miss it between testing its condition and
            // going to sleep.
            m_control->stopping = true;
            m_control->jobs.clear();
        }
        m_control->wake.notify_one();
        retire(std::move(m_thread), m_control);
    }
    void enqueue(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_control->mutex);
            m_control->jobs.push_back(std::move(job));
        }
        m_control->wake.notify_one();
    }

private:
    struct Control {
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
        // True from the moment a job is taken until the loop comes round again; isIdle reads it to
        // decide whether a join would be short.
        bool busy = false;
    };
    struct Retired {
        std::thread thread;
        std::shared_ptr<Control> control;
    };

    static void run(Control &control)
    {
        for (;;) {
            // Declared inside the loop, so the finished job and all it captured are destroyed
            // before busy turns false.
            std::function<void()> job;
            {
                std::unique_lock lock(control.mutex);
                control.busy = false;
                // The condition is tested before sleeping and after each wake-up, which covers
                // jobs queued earlier and wake-ups without cause.
                control.wake.wait(lock, [&control] { return control.stopping || !control.jobs.empty(); });
                if (control.stopping)
                    return;
                job = std::move(control.jobs.front());
                control.jobs.pop_front();
                control.busy = true;
            }
            // Runs without the lock, so that enqueue and the destructor are not held up by a slow
            // job.
            job();
        }
    }

    static std::mutex &retiredMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Threads that were still busy when their Worker went. The list has to be emptied before the
    // program's statics are destroyed, because destroying a joinable std::thread ends the program.
    static std::vector<Retired> &retired()
    {
        static std::vector<Retired> threads;
        return threads;
    }
    static bool isIdle(const Control &control)
    {
        std::lock_guard lock(control.mutex);
        return !control.busy;
    }
    // Joins the threads whose job has ended (all of them when waiting).
    static void joinRetired(bool waiting)
    {
        // Threads are moved out under the lock and joined after it is released, so a slow join
        // does not block others who need the list.
        std::vector<Retired> ending;
        {
            std::lock_guard lock(retiredMutex());
            auto &all = retired();
            for (auto it = all.begin(); it != all.end();) {
                if (waiting || isIdle(*it->control)) {
                    ending.push_back(std::move(*it));
                    it = all.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (Retired &r : ending)
            r.thread.join();
    }
    static void retire(std::thread thread, std::shared_ptr<Control> control)
    {
        // An idle thread has been told to stop and has no jobs left, so joining it is short.
        // Without an application object the join happens here too, as the clean-up routine that
        // would do it later belongs to the application.
        if (isIdle(*control) || !QCoreApplication::instance()) {
            thread.join();
        } else {
            std::lock_guard lock(retiredMutex());
            static const bool registered = [] {
                // The calls a job waits on fail first, so that the
                // application's end waits for no server.
                qAddPostRoutine([] {
                    URLConnection::endSynchronousCalls();
                    joinRetired(true);
                });
                return true;
            }();
            (void)registered;
            retired().push_back({std::move(thread), std::move(control)});
        }
        // Also collects threads retired earlier whose jobs have ended since, so they do not pile
        // up until the application ends.
        joinRetired(false);
    }

    std::shared_ptr<Control> m_control;
    std::thread m_thread;
};

EvernoteManager::EvernoteManager()
    : m_state(std::make_shared<State>()), m_context(std::make_unique<QObject>()), m_worker(std::make_unique<Worker>())
{
    TW_ASSERT_MAIN_THREAD();
    const QString stored = UserDefaults::standard().stringForKey(kUserNameKey);
    if (stored.isEmpty())
        return;
    // No lock is needed yet: the worker's thread is running, but it gets to see State only through
    // a queued job.
    m_state->userName = stored;
    m_state->password = KeyChainUtility::password(keyChainIdentifier(stored));
}

EvernoteManager::~EvernoteManager()
{
    TW_ASSERT_MAIN_THREAD();
    // The worker goes before the context and the state. A job still running holds its own
    // reference to State, so it does not depend on the manager's.
    m_worker.reset();
}

// Returns a copy taken under the lock. Two accessors called in a row may see different states if
// the worker finishes a connect between them.
QString EvernoteManager::userName() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->userName;
}

// Leaves the current session alone. While a token is held connect returns at once, so the new name
// is used only after that session has been dropped.
void EvernoteManager::setUserName(const QString &userName)
{
    std::lock_guard lock(m_state->mutex);
    m_state->userName = userName;
}

QString EvernoteManager::password() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->password;
}

void EvernoteManager::setPassword(const QString &password)
{
    std::lock_guard lock(m_state->mutex);
    m_state->password = password;
}

QString EvernoteManager::authToken() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->session.authToken;
}

QString EvernoteManager::shardId() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->session.shardId;
}

QUrl EvernoteManager::noteStoreUri() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->session.noteStoreUri;
}

// The returned pointer keeps the record alive after the session has been replaced or cleared.
std::shared_ptr<const EDAMUser> EvernoteManager::user() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->session.user;
}

bool EvernoteManager::isConnected() const { return !authToken().isEmpty(); }

// The connection goes at once; a connect already running when this is
// called may still store its sign-in, so the worker forgets both again
// after it.
void EvernoteManager::disConnect()
{
    TW_ASSERT_MAIN_THREAD();
    QString userName;
    {
        std::lock_guard lock(m_state->mutex);
        userName = std::exchange(m_state->userName, QString());
        m_state->password = QString();
        m_state->session = State::Session();
    }
    // Done outside the lock, so keychain and settings access does not hold up the worker.
    removeStoredSignIn(userName);
    enqueue([userName](State &state, const Post &) {
        QString now;
        {
            std::lock_guard lock(state.mutex);
            now = state.userName;
            // A name that is not empty means that a new sign-in was entered after disConnect.
            if (now.isEmpty())
                state.session = State::Session();
        }
        // If "ann" signs out and "ann" is entered again before this job runs, the stored sign-in
        // is hers again and stays. Any other name now in use leaves the old one to be removed.
        if (userName != now)
            removeStoredSignIn(userName);
    });
}

// Wraps the job with what it needs to outlive the manager: a reference to State and a guarded
// pointer to the context. The manager's address is passed along only to name the sender and is not
// dereferenced here.
void EvernoteManager::enqueue(std::function<void(State &, const Post &)> job)
{
    TW_ASSERT_MAIN_THREAD();
    const QPointer<QObject> context(m_context.get());
    const void *sender = this;
    const Post post = [context, sender](const char *name, const QVariantMap &userInfo) {
        dispatchToMain(context, [name = QString::fromLatin1(name), sender, userInfo] {
            NotificationCenter::defaultCenter().post(name, sender, {}, userInfo);
        });
    };
    m_worker->enqueue([job = std::move(job), state = m_state, post] { job(*state, post); });
}

namespace {

QVariantMap codeInfo(int code) { return {{QString::fromLatin1(kEvernoteErrorCodeKey), code}}; }

} // namespace

void EvernoteManager::connectRequest()
{
    // The code goes out whether or not the connect succeeded, so receivers compare it with
    // Success.
    enqueue([](State &state, const Post &post) { post(kEvernoteAuthenticationDidEnd, codeInfo(state.connect())); });
}

void EvernoteManager::listNotebooksFetchRequest()
{
    enqueue([](State &state, const Post &post) {
        if (state.connect() != EvernoteCode::Success) {
            // A failed connect is answered with empty user information, so a receiver must be
            // ready to find neither a list nor a code.
            post(kEvernoteListNoteBookFetchDidEnd, {});
            return;
        }
        EDAMList<std::shared_ptr<EDAMNotebook>> notebooks;
        const int code = state.callNoteStore(
            [&](EDAMNoteStoreClient &store, const QString &token) { notebooks = store.listNotebooks(token); });
        if (code != EvernoteCode::Success) {
            post(kEvernoteListNoteBookFetchDidEnd, codeInfo(code));
            return;
        }
        // A successful answer without a list becomes an empty one, so the list key is present
        // after each success.
        const EvernoteNotebooks list = notebooks.value_or(EvernoteNotebooks());
        post(kEvernoteListNoteBookFetchDidEnd, {{QString::fromLatin1(kEvernoteListNoteBookKey), QVariant::fromValue(list)}});
    });
}

void EvernoteManager::findNotesRequest(const std::shared_ptr<EDAMNoteFilter> &filter)
{
    // Copied on the calling thread, so later changes to the caller's filter do not reach the
    // queued job. A null filter becomes a default one.
    auto copy = filter ? std::make_shared<EDAMNoteFilter>(*filter) : std::make_shared<EDAMNoteFilter>();
    enqueue([filter = std::move(copy)](State &state, const Post &post) {
        std::shared_ptr<EDAMNoteList> list;
        const int code = state.callNoteStore(
            [&](EDAMNoteStoreClient &store, const QString &token) { list = store.findNotes(token, filter, 0, 100); });
        // The list decides, not the code: a call that ends with 0 but gives no list is answered
        // with the code 0.
        if (list)
            post(kEvernoteFindNotesDidEnd, {{QString::fromLatin1(kEvernoteNoteListKey), QVariant::fromValue(list)}});
        else
            post(kEvernoteFindNotesDidEnd, codeInfo(code));
    });
}

void EvernoteManager::getNoteRequest(const QString &guid)
{
    enqueue([guid](State &state, const Post &post) {
        std::shared_ptr<EDAMNote> note;
        int code = state.connect();
        if (code == EvernoteCode::Success) {
            code = state.callNoteStore([&](EDAMNoteStoreClient &store, const QString &token) {
                // Of the four flags only the first, which asks for the note's content, is on.
                note = store.getNote(token, guid, true, false, false, false);
            });
        }
        QVariantMap info{{QString::fromLatin1(kEvernoteNoteGuidKey), guid}};
        if (note)
            info.insert(QString::fromLatin1(kEvernoteNoteKey), QVariant::fromValue(note));
        else
            info.insert(QString::fromLatin1(kEvernoteErrorCodeKey), code);
        post(kEvernoteGetNoteDidEnd, info);
    });
}

} // namespace tw
