#pragma once
// Helpers shared by the tests: source and build folders, fixtures, and
// test peers started from tests/peers/ and stopped by their process id.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace tw::test {

QString sourceDir(); // the repository root
QString buildDir(); // the CMake build folder
// A program built for the tests, from its path in the build folder (a name
// defined by tw_built_program in CMake).
QString builtProgram(const char *relative);
QString fixture(const QString &relative); // tests/fixtures/<relative>
inline QString u8(const char *s) { return QString::fromUtf8(s); } // a table's UTF-8 literal
QString tidewrenHome(); // this process's private application home
// A file of the certificate authority made once per test process by
// tests/peers/test-ca.sh: ca.pem, server.pem/.key (127.0.0.1), other.pem/.key.
QString testCertificateAuthority(const QString &file);

// Writes bytes to path, making its folders; a failure fails the test.
void writeFile(const QString &path, const QByteArray &bytes);
// The bytes of path; empty when it cannot be read.
QByteArray readFile(const QString &path);

// The objects of a file holding one JSON object a line (a peer's request
// log), oldest first; with pathPrefix, those whose "path" begins with it.
QList<QJsonObject> jsonLines(const QString &path, const QString &pathPrefix = {});

// Waiting. A test waits for the event it needs with a limit fitted to what
// it waits for, generous for a machine loaded many times over (tens of
// times what an idle machine takes; three times more in a sanitizer's
// build), so that a failure costs its own wait, not the program's time,
// and says what it waited for and how long. No wait goes past the test
// program's own time limit: waitLimitMs().
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TW_TEST_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TW_TEST_SANITIZED
#endif
#ifdef TW_TEST_SANITIZED
inline constexpr int kSlowBuild = 3;
#else
inline constexpr int kSlowBuild = 1;
#endif
// What a person sees come: a screen, a control ready for a tap, the end of
// an animation, a dialog, a window's frame (idle: a second or less).
inline constexpr int kScreenWaitMs = 120'000 * kSlowBuild;
// Work a test sets going: a job printed and read back, a page loaded, a
// program run to its end, a peer started or answering (idle: seconds).
inline constexpr int kWorkWaitMs = 300'000 * kSlowBuild;
// A program asked to end, or to start (idle: well under a second).
inline constexpr int kEndWaitMs = 60'000 * kSlowBuild;

// The time until the test program's limit under ctest draws near
// (TW_TIME_LIMIT seconds, which tw_test sets beside ctest's TIMEOUT; an
// hour by hand), early enough for the test to fail with its own message
// and the program to end before ctest kills it; 0 once it has come.
int timeLeftMs();
// limitMs, or the time left when that is less: what every wait waits at most.
int waitLimitMs(int limitMs);
// The limits as a wait that does not cap them itself takes them (QTest::qWaitFor, a future's).
inline int screenWaitMs() { return waitLimitMs(kScreenWaitMs); }
inline int workWaitMs() { return waitLimitMs(kWorkWaitMs); }
// Where in a test a wait was asked for. std::source_location would do, but
// clang 14 (the sanitizer build's) cannot make one with libstdc++ 12.
struct SourcePlace {
    const char *file;
    unsigned line;
    static constexpr SourcePlace current(const char *file = __builtin_FILE(), unsigned line = __builtin_LINE())
    {
        return {file, line};
    }
};
// A span as a failure gives it: "12.5 s".
std::string seconds(qint64 ms);
// Says on the output that a wait at where gave up after waitedMs, for the
// failure that follows.
void sayGaveUp(int waitedMs, const SourcePlace &where);
// Checks done every few milliseconds without running an event loop (for work
// on threads of its own) until it holds or limitMs has passed; answers whether
// it held.
bool pollUntil(const std::function<bool()> &done, int limitMs = kWorkWaitMs, SourcePlace where = SourcePlace::current());
// Runs the thread's event loop (and step, when given, before each turn of it)
// until done holds or limitMs has passed; answers whether done held when it
// was last asked, so a state that came and went again still counts.
bool runEventsUntil(const std::function<bool()> &done, int limitMs = kWorkWaitMs, const std::function<void()> &step = {});

// Runs a program to its end; returns its exit code (-1 when it could not
// start, or was stopped at timeoutMs).
int run(const QString &program, const QStringList &args, QByteArray *output = nullptr, int timeoutMs = kWorkWaitMs);
// The same, with input written to the program's standard input.
int runWithInput(const QString &program, const QStringList &args, const QByteArray &input, QByteArray *output = nullptr,
                 int timeoutMs = kWorkWaitMs);

// Whether the process runs; one that ended and waits for its parent to
// reap it (a zombie) counts as gone.
bool processRunning(long long pid);

// A real server started by tests/peers/<script>: the script prints the
// server's process id on its first line of output (and may print more lines,
// such as a port, which lines() gives). The destructor stops it by that id.
// The script runs in a session of its own; one that has not ended within
// startLimitMs is stopped with everything it started (its session, and the
// servers it put in sessions of their own), and the peer is not started.
class Peer {
public:
    // The scripts wait as long as their server takes to come up; the limit
    // only stops one that hangs.
    explicit Peer(const QString &script, const QStringList &args = {}, int startLimitMs = kWorkWaitMs);
    ~Peer();
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    bool started() const { return m_pid > 0; }
    long long pid() const { return m_pid; }
    const QStringList &lines() const { return m_lines; }
    // The text after "NAME=" on the first such line; null when none.
    QString value(const QString &name) const;
    const QString &error() const { return m_error; }

private:
    long long m_pid = 0;
    QStringList m_lines;
    QString m_error;
};

} // namespace tw::test
