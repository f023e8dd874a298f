#pragma once
// One running Tidewren per application home. The first process listens on
// a socket only its user can reach, in $XDG_RUNTIME_DIR (else the home's
// private tmp/), named after the application home; a later launch sends its
// URLs there, waits for the answer and ends, and the running one opens them.
//
// The exchange: the URLs as UTF-8 lines, an empty line, then "OK\n" back.
// At most kMaxURLs lines of at most kMaxLineBytes each; a sender that says
// more, or stays silent for kReadTimeoutMs, is cut off and nothing is opened.
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace tw {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxURLs = 64;
    static constexpr int kMaxLineBytes = 8192;
    static constexpr int kReadTimeoutMs = 5000;

    explicit SingleInstance(const QString &home, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's path for the application home.
    static QString socketPath(const QString &home);
    // Becomes the running instance; false when another one answers.
    bool listen();
    // Hands the URLs to the running instance; true once it answered.
    static bool forward(const QString &home, const QStringList &urls, int timeoutMs = 10000);

    // The URLs of the command line's operands (CommandLine): files (relative
    // paths made absolute) as file URLs, everything with a scheme as it
    // stands; lines with control characters are left out.
    static QStringList urlsFromArguments(const QStringList &arguments, const QString &workingDirectory);

Q_SIGNALS:
    void urlsReceived(const QStringList &urls);

private:
    void accept();
    void read(QLocalSocket *socket);

    QString m_path;
    QLocalServer *m_server = nullptr;
};

} // namespace tw
