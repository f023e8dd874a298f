#pragma once
// Helpers shared by the tests: source and build folders, fixtures, and
// test peers started from tests/peers/ and stopped by their process id.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

// Waiting. A test waits for the event it needs, however long a loaded
// machine makes it, with no limit of its own: a wait gives up only when the
// test program's time limit under ctest draws near (TW_TIME_LIMIT seconds,
// which tw_test sets beside ctest's TIMEOUT), early enough for the test to
// fail with its own message and the program to end before ctest kills it.
// timeLeftMs() is what remains until then (0 once it has come); every wait
// of the test support uses it as its limit.
int timeLeftMs();
// Checks done every few milliseconds without running an event loop (for work
// on threads of its own) until it holds or limitMs has passed; answers whether
// it held.
bool pollUntil(const std::function<bool()> &done, int limitMs = timeLeftMs());

// Runs a program to its end; returns its exit code (-1 when it could not
// start, or was stopped at timeoutMs).
int run(const QString &program, const QStringList &args, QByteArray *output = nullptr, int timeoutMs = timeLeftMs());
// The same, with input written to the program's standard input.
int runWithInput(const QString &program, const QStringList &args, const QByteArray &input, QByteArray *output = nullptr,
                 int timeoutMs = timeLeftMs());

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
    explicit Peer(const QString &script, const QStringList &args = {}, int startLimitMs = timeLeftMs());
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
